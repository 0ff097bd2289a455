/*
 * Takes a torrent from a waiting request to the download list, one window at a time.
 * show_add_torrent runs the frame: it opens the window for the next request, takes the answers of
 * pickers and the look-up, draws the body, carries out what the body asked for and ends with
 * add_torrent_after, which may close the window. The window's data lives in the dialog states, so
 * a pointer to it is good only until something closes the window; the steps find it again by name.
 * The body changes the dialog's fields directly, but leaves pickers, look-ups and closing to its
 * caller through the returned answer.
 */
#include "app/dialogs/add_torrent/add_torrent.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <utility>

#include "app/core/actions/pickers.hpp"
#include "app/core/debrid/debrid_transfers.hpp"
#include "app/core/desktop/clipboard.hpp"
#include "app/dialogs/existing_files/existing_files.hpp"
#include "app/dialogs/routine/util/utilities.hpp"
#include "app/host/fonts.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/profile_folder.hpp"
#include "app/winui/busy_spinner.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"
#include "torrent/names.hpp"

namespace tov::dialogs {
namespace {

namespace fs = std::filesystem;
using theme::Role;
using torrentdlg::Outcome;
using torrentdlg::TorrentDialog;
using winui::ButtonKind;
using winui::on_screen;

constexpr std::string_view k_file_picker = "torrent-file";
constexpr std::string_view k_folder_picker = "torrent-folder";

fs::path folder_of(const app::App& app, model::CategoryKind kind) {
  return model::category_folder(model::Category{kind}, app.downloads_dir, app.settings.category_dirs);
}

std::string files_text(std::uint64_t count) {
  return i18n::format_named(i18n::tr_plural(count, "{n} file", "{n} files"), {{"n", std::to_string(count)}});
}

// The non-padding files of the torrent and their bytes.
std::pair<std::uint64_t, std::uint64_t> real_files(const torrent::FetchedMetainfo& meta) {
  // Padding entries are filler that lets the next file start on a piece boundary, so they count
  // neither as files nor as bytes. Files of 700 and 500 bytes with a 324-byte pad between them
  // give {2, 1200}.
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
  for (const torrent::TorrentFileEntry& file : meta.files)
    if (!file.padding) {
      ++count;
      bytes += file.length;
    }
  return {count, bytes};
}

void start_lookup_in(app::App& app, TorrentDialog& dialog) {
  // Without a torrent context no look-up starts; the reason goes into the dialog's error, which
  // status_row shows in the frame's drawing.
  if (const torrents::TorrentContext* context = app::torrent_context(app))
    torrentdlg::start_lookup(dialog, *context);
  else
    dialog.error = std::string(i18n::tr("no data folder for torrents"));
}

// The line under the torrent field. A running look-up hides an error, and an error hides the
// torrent's description; with none of the three the line stays empty.
void status_row(ImDrawList& painter, const TorrentDialog& dialog, float x, float y) {
  const float right = x + 589;
  if (dialog.looking_up()) {
    // The spinner wants a centre point, so a 12 by 12 box is mapped to the screen and its middle
    // taken, which stays right when the window is mirrored.
    const winui::Rect centre = on_screen({x + 12, y + 40, x + 24, y + 52});
    winui::busy_spinner(painter, (centre.left + centre.right) / 2, (centre.top + centre.bottom) / 2, 6);
    std::string text;
    if (dialog.is_magnet) {
      // Without a start time the wait reads 0 s. The count is held at 0 or more before the cast
      // below, as a negative number would become a huge unsigned one.
      const auto seconds = dialog.lookup_started ? std::chrono::duration_cast<std::chrono::seconds>(
                                                       torrentdlg::Clock::now() - *dialog.lookup_started)
                                                       .count()
                                                 : 0;
      text = i18n::format_named(
          i18n::tr("Getting the file list from peers...  {n} s"),
          {{"n", i18n::format_count(static_cast<std::uint64_t>(std::max<long long>(seconds, 0)))}});
    } else {
      text = std::string(i18n::tr("Reading the torrent..."));
    }
    (void)winui::label_fit(painter, x + 31, y + 50, text, winui::colour(Role::text), right);
    return;
  }
  if (dialog.error) {
    (void)winui::label_fit_tip(painter, x + 11, y + 50, *dialog.error, winui::colour(Role::error), right,
                               "torrent-error");
    return;
  }
  if (!dialog.description)
    return;
  // Two or more real files show as a folder, otherwise the icon follows the extension of the
  // torrent's own name: "disc.iso" gives "iso". The test for an empty extension must stay, because
  // substr(1) on an empty string throws.
  const auto [count, bytes] = real_files(*dialog.description);
  const std::string extension = fs::path(dialog.description->name).extension().string();
  const winui::ItemIcon icon =
      count >= 2 ? winui::ItemIcon{winui::MenuImage{"folder"}}
                 : winui::ItemIcon{winui::FileType{extension.empty() ? std::string() : extension.substr(1)}};
  winui::icon(painter, icon, x + 11, y + 38);
  const std::string text = i18n::format_named(
      i18n::tr("{name}  ({files}, {size})"),
      {{"name", dialog.description->name}, {"files", files_text(count)}, {"size", size_text(bytes)}});
  (void)winui::label_fit_tip(painter, x + 31, y + 50, text, winui::colour(Role::text), right, "torrent-name");
}

} // namespace

// Draws the body and gathers its clicks in one pass. Whether a look-up runs and whether a torrent
// is described are read once at the top, so the controls of one frame agree with each other. Text,
// folder, checks and start_now are written to the dialog here; the rest goes back in the answer.
AddTorrentAnswer add_torrent_ui(TorrentDialog& dialog, float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(Role::text);
  const bool busy = dialog.looking_up();
  const bool described = dialog.description.has_value();
  AddTorrentAnswer answer;

  const std::string_view torrent_label = i18n::tr("Torrent");
  const std::string_view folder_label = i18n::tr("Save to");
  // Both fields start at the same x, past the wider of the two translated labels with 11 points
  // before it and 6 after, and never left of 70. A widest label of 45 gives 62, so 70 is used; one
  // of 60.4 gives 77.4, rounded up to 78.
  const float w = std::max(70.0F, std::ceil(std::max(winui::layout_text(winui::dialog_font(), torrent_label),
                                                     winui::layout_text(winui::dialog_font(), folder_label)) +
                                            11 + 6));
  winui::caption(painter, x + 11, y + 23, torrent_label, ink);
  const winui::EditResponse field =
      winui::text_field(on_screen({x + w, y + 9, x + 480, y + 30}), dialog.text, !busy, false);
  // Focus is given once in the dialog's life. Asked for in each frame, it would pull the keyboard
  // back from the other controls.
  if (!dialog.focus_given) {
    winui::focus_editor(field.id);
    dialog.focus_given = true;
  }
  const winui::Response file_button = winui::button(on_screen({x + 486, y + 9, x + 508, y + 30}), "...",
                                                    busy ? ButtonKind::disabled : ButtonKind::normal, false);
  // Read after the field has been handled, so what was typed in this frame counts. Text of white
  // space alone is empty.
  const bool text_empty = text::trim(dialog.text).empty();
  // One button serves as Look up and Stop, so it must stay usable during a look-up even if the
  // text is empty. It is the default button only while there is text and no torrent is described
  // yet.
  const ButtonKind look_kind = busy         ? ButtonKind::normal
                               : text_empty ? ButtonKind::disabled
                               : !described ? ButtonKind::default_
                                            : ButtonKind::normal;
  const winui::Response look =
      winui::button(on_screen({x + 514, y + 9, x + 589, y + 30}), busy ? "Stop" : "Look up", look_kind,
                    look_kind == ButtonKind::default_);

  status_row(painter, dialog, x, y);
  // The tree comes before the totals below, so a check toggled in it shows in the "Selected" line
  // in the same frame. Select all and Select none are applied after that line and show in the
  // next.
  torrent_file_tree_ui(dialog, x + 11, y + 58, x + 589, y + 320);

  const std::array<winui::ButtonEntry, 2> select_entries{{{"Select all", 90}, {"Select none", 90}}};
  const winui::ButtonPlaces select = winui::buttons_left(6, select_entries, 160);
  const ButtonKind select_kind = described ? ButtonKind::normal : ButtonKind::disabled;
  const winui::Response all = winui::button(
      on_screen({x + select[0].first, y + 328, x + select[0].first + select[0].second, y + 349}),
      "Select all", select_kind, false);
  const winui::Response none = winui::button(
      on_screen({x + select[1].first, y + 328, x + select[1].first + select[1].second, y + 349}),
      "Select none", select_kind, false);
  if (described) {
    const torrentdlg::SelectionTotals totals = torrentdlg::selection_totals(dialog);
    const std::string line =
        i18n::format_named(i18n::tr("Selected: {files}, {size}"),
                           {{"files", files_text(totals.files)}, {"size", size_text(totals.bytes)}});
    (void)winui::label_right(painter, x + 589, y + 343, line, ink,
                             x + select[1].first + select[1].second + 6);
  }

  winui::caption(painter, x + 11, y + 375, folder_label, ink);
  // Marks the folder as the user's own choice. look_up_in_window passes a folder to the debrid
  // account only when this is set.
  if (winui::text_field(on_screen({x + w, y + 361, x + 561, y + 382}), dialog.folder, true, false).changed)
    dialog.folder_edited = true;
  const winui::Response folder_button =
      winui::button(on_screen({x + 567, y + 361, x + 589, y + 382}), "...", ButtonKind::normal, false);
  // Shows where the files will land, resolving the typed folder against the profile first, so a
  // relative path is previewed as a full one.
  if (described) {
    const fs::path goes =
        torrent::content_folder(*dialog.description, model::resolve_against_profile(dialog.folder));
    const std::string line =
        i18n::format_named(i18n::tr("Files go to: {folder}"), {{"folder", path_line(goes.string())}});
    (void)winui::label_fit_tip(painter, x + w, y + 402, line, winui::colour(Role::text_muted), x + 589,
                               "torrent-goes");
  }

  const bool can = torrentdlg::can_add(dialog);
  const std::array<winui::ButtonEntry, 3> bottom_entries{
      {{"Download Now", 105}, {"Later", 91}, {"Cancel", 91}}};
  // The buttons are placed before the check box beside them is drawn, because its label has to end
  // 6 points before the first button.
  const winui::ButtonPlaces bottom = winui::buttons_right(589, 6, bottom_entries, 160);
  (void)winui::check_box(x + 14, y + 432, dialog.in_order, i18n::tr("Download in order"), described, 1,
                         x + bottom[0].first - 6);
  const auto at = [&](std::size_t i) {
    return on_screen({x + bottom[i].first, y + 428, x + bottom[i].first + bottom[i].second, y + 449});
  };
  const winui::Response now =
      winui::button(at(0), "Download Now", can ? ButtonKind::default_ : ButtonKind::disabled, can);
  const winui::Response later =
      winui::button(at(1), "Later", can ? ButtonKind::normal : ButtonKind::disabled, false);
  const winui::Response cancel = winui::button(at(2), "Cancel", ButtonKind::normal, false);

  // 1. The file picker; 2. look up or stop (Enter in the field looks up).
  answer.pick_file = file_button.clicked && !busy;
  // Remembers that the field used this frame's Enter for a look-up, so that the same press can't
  // also confirm the dialog further down.
  bool enter_taken = false;
  if (look.clicked) {
    if (busy)
      answer.stop = true;
    else if (!text_empty)
      answer.look_up = true;
  } else if (!busy && !text_empty && field.has_focus && winui::enter_pressed()) {
    // Taken out of the frame, so that nothing later in it sees the press.
    (void)winui::take_key_press(ImGui::GetIO().KeyMap[ImGuiKey_Enter]);
    enter_taken = true;
    answer.look_up = true;
  }
  // 3. The folder picker.
  answer.pick_folder = folder_button.clicked;
  // Tested again although the button is disabled without a torrent: there is no file list to
  // select from until one is described.
  if (all.clicked && described)
    torrentdlg::select_all(dialog);
  if (none.clicked && described)
    torrentdlg::select_none(dialog);
  // 4. The outcome.
  if (cancel.clicked) {
    // Cancel is tested first and wins over a confirmation in the same frame. Enter confirms when
    // neither the field nor the Look up or Cancel button has used it.
    answer.outcome = Outcome::cancelled;
  } else if (can && (now.clicked || later.clicked ||
                     (!enter_taken && !look.took_enter && !cancel.took_enter && winui::enter_pressed()))) {
    // Enter and Download Now both start the torrent at once; a click on Later is the one way here
    // to confirm without starting.
    dialog.start_now = !later.clicked;
    answer.outcome = Outcome::confirmed;
  }
  return answer;
}

// The line of requests has a name of its own in the states, apart from the window's, so requests
// can queue up while the window is open.
void wait_for_torrent_window(DialogStates& states, app::TorrentRequest request) {
  states.open(k_add_torrent_waiting, TorrentWaiting{}).requests.push_back(std::move(request));
}

void open_waiting_torrent(app::App& app, DialogStates& states) {
  // One window at a time: the line is left untouched until the open window has closed.
  if (states.is_open(k_add_torrent_name))
    return;
  TorrentWaiting* waiting = states.find<TorrentWaiting>(k_add_torrent_waiting);
  if (!waiting)
    return;
  // The request is moved out into a local before the line may be closed, so it outlives the line.
  // The pointer to the line must not be used after the close.
  std::optional<app::TorrentRequest> request = app::next_torrent_request(app, waiting->requests);
  if (waiting->requests.empty())
    states.close(k_add_torrent_waiting);
  if (!request)
    return;
  TorrentDialog dialog;
  // Text that came with the request goes first. Without it the clipboard is tried, but only a
  // magnet link is taken from it; other clipboard text leaves the field empty.
  if (request->text) {
    dialog.text = std::move(*request->text);
  } else if (auto clipboard = app::clipboard_text()) {
    if (auto magnet = torrent::as_magnet(*clipboard))
      dialog.text = std::move(*magnet);
  }
  dialog.engine = app.engine;
  dialog.net_settings = std::move(request->source);
  dialog.from_outside = request->from_outside;
  // The field starts with the general downloads folder and folder_edited is left alone, so the
  // default is not taken for the user's choice.
  dialog.folder = folder_of(app, model::CategoryKind::general).string();
  dialog.torrents_folder = folder_of(app, model::CategoryKind::torrents);
  dialog.hashes_to_keep = app::torrent_hashes_to_keep(app);
  // A magnet link for the debrid account's cloud opens no window: the one
  // taken off the clipboard goes there as one handed over does.
  if (!dialog.net_settings && app::magnet_through_debrid(app, dialog.text))
    return;
  reset_window_state(k_add_torrent_name);
  TorrentDialog& opened = states.open(k_add_torrent_name, std::move(dialog));
  // The local dialog has been moved from by now, so the text is read through the stored one. A
  // window that opens with text begins its look-up at once; an empty one waits for the user.
  if (!text::trim(opened.text).empty())
    start_lookup_in(app, opened);
}

// Has to run in each frame, with or without a window: the flag below is cleared here once the
// window has gone.
void add_torrent_before(app::App& app, DialogStates& states) {
  TorrentDialog* dialog = states.find<TorrentDialog>(k_add_torrent_name);
  // While the window is open the torrent session counts as in use: a magnet
  // link's look-up may take minutes.
  app.torrent_side.window_open = dialog != nullptr;
  if (!dialog)
    return;
  // A picked file replaces the text and is looked up without a click on Look up. A picker's path
  // arrives in a later frame than the click that started it, which is why it is fetched here and
  // not where the picker starts.
  if (auto picked = app::take_picked_path(app, k_file_picker)) {
    dialog->text = picked->string();
    start_lookup_in(app, *dialog);
  }
  if (auto picked = app::take_picked_path(app, k_folder_picker)) {
    dialog->folder = picked->string();
    dialog->folder_edited = true;
  }
  (void)torrentdlg::take_lookup_result(*dialog);
}

// Gives finish_dialog the outcome and the answer to an open question; until it says otherwise the
// window stays. It is called with outcome stay as well, since an answered question can be what
// finishes the dialog.
void add_torrent_after(app::App& app, DialogStates& states, Outcome outcome, torrentdlg::Answer answer) {
  TorrentDialog* dialog = states.find<TorrentDialog>(k_add_torrent_name);
  if (!dialog)
    return;
  torrentdlg::Finish finish = torrentdlg::finish_dialog(*dialog, outcome, answer);
  if (finish.kind == torrentdlg::Finish::Kind::stay)
    return;
  // A look-up still running ends unseen.
  states.close(k_add_torrent_name);
  // The request belongs to the finish value and not to the dialog, so it is still whole after the
  // close above. The dialog pointer is not.
  if (finish.request)
    (void)app::add_torrent_from_source(app, std::move(*finish.request));
}

// May close the window, so a caller must find the dialog again before using it.
void look_up_in_window(app::App& app, DialogStates& states) {
  TorrentDialog* dialog = states.find<TorrentDialog>(k_add_torrent_name);
  if (!dialog)
    return;
  // While torrents go to a debrid account a magnet link is not asked of
  // peers: it goes to the account's cloud, into the folder the user chose
  // here if any, and the window has done its work.
  std::optional<fs::path> folder;
  // Left empty while the folder is still the default, so that the account's side can tell a chosen
  // folder from an untouched one.
  if (dialog->folder_edited)
    folder = model::resolve_against_profile(dialog->folder);
  if (app::magnet_through_debrid(app, dialog->text, folder)) {
    states.close(k_add_torrent_name);
    return;
  }
  start_lookup_in(app, *dialog);
}

void show_torrent_existing_files(DialogWindows& windows, DialogStates& states) {
  TorrentDialog* dialog = states.find<TorrentDialog>(k_add_torrent_name);
  // The folder question goes first: while it is open the existing-files question is not drawn.
  if (!dialog || dialog->folder_question || !dialog->existing_question)
    return;
  // Only stored here; show_add_torrent picks it up when it next runs.
  dialog->existing_answer = show_existing_files(windows, existing_files_prompt(*dialog->existing_question));
}

void show_add_torrent(app::App& app, DialogWindows& windows, DialogStates& states) {
  open_waiting_torrent(app, states);
  add_torrent_before(app, states);
  TorrentDialog* dialog = states.find<TorrentDialog>(k_add_torrent_name);
  if (!dialog)
    return;
  // Set before the body is drawn, because the tree uses it to choose the rows it describes to
  // assistive technology.
  dialog->view.assistive = app.assistive_tech;
  // Enter in the field looks the torrent up, elsewhere it is Download Now:
  // the body reads Enter.
  const DialogWindowSpec spec{.name = k_add_torrent_name,
                              .title = "Add torrent",
                              .size = k_add_torrent_size,
                              .by_itself = dialog->from_outside,
                              .escape = EscapeKey::close};
  const AddTorrentAnswer answer = show_dialog_window(
      windows, spec, [&](float width, float x, float y) { return add_torrent_ui(*dialog, width, x, y); });
  if (answer.pick_file)
    app::start_picker(app, k_file_picker,
                      app::open_file_request(std::string(i18n::tr("Open torrent file")),
                                             {{std::string(i18n::tr("Torrent files")), {"torrent"}}}));
  if (answer.pick_folder) {
    // The picker opens at the folder in the field, made absolute against the profile.
    const fs::path start = model::resolve_against_profile(dialog->folder);
    app::start_picker(app, k_folder_picker, app::untitled_folder_request(start.string()));
  }
  if (answer.stop)
    torrentdlg::stop_lookup(*dialog);
  if (answer.look_up) {
    // The pointer is stale if this closes the window, so it is looked up again before the
    // questions below read it.
    look_up_in_window(app, states);
    // A magnet link the debrid account took has closed the window.
    dialog = states.find<TorrentDialog>(k_add_torrent_name);
    if (!dialog)
      return;
  }
  // The open question is asked in its own window while the window waits.
  torrentdlg::Answer question = torrentdlg::Answer::none;
  // Done means yes, dismissed means no, and a question still on screen gives none, which leaves
  // the dialog waiting.
  if (dialog->folder_question) {
    const DialogAnswer asked = show_create_folder(windows, *dialog->folder_question, k_add_torrent_name);
    question = asked == DialogAnswer::done        ? torrentdlg::Answer::yes
               : asked == DialogAnswer::dismissed ? torrentdlg::Answer::no
                                                  : torrentdlg::Answer::none;
  } else if (dialog->existing_question) {
    // The stored answer is taken and cleared in one step. Left in place, it would also answer the
    // next existing-files question.
    const DialogAnswer asked = std::exchange(dialog->existing_answer, DialogAnswer::none);
    question = asked == DialogAnswer::done        ? torrentdlg::Answer::yes
               : asked == DialogAnswer::dismissed ? torrentdlg::Answer::no
                                                  : torrentdlg::Answer::none;
  }
  // Comes last, as it may close the window and with it end the dialog used above.
  add_torrent_after(app, states, answer.outcome, question);
}

} // namespace tov::dialogs
