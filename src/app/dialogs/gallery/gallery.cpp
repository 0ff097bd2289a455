/*
 * Runs the gallery download window: draws its form, looks for gallery-dl on a worker, and carries
 * out what the user asked for. `show_gallery` first takes in finished background work, then draws
 * through `gallery_dialog_ui`, which edits the dialog's fields but only reports clicks in a
 * `GalleryAnswer`. Installing, browsing, the Helpers window and the folder question are then
 * started from that answer. The window's state lives in the states table, so it must not be
 * touched once it is closed there.
 */
#include "app/dialogs/gallery/gallery.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/core/actions/pickers.hpp"
#include "app/core/video/video_results.hpp"
#include "app/dialogs/gallery/model.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/dialogs/video/rows.hpp"
#include "app/model/profile_folder.hpp"
#include "app/settings/net_config.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "base/thread.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs::gallery {
namespace {

using winui::on_screen;

// The right edge, measured from the body's x, that the fields, texts and buttons end at.
constexpr float k_right = 489;
constexpr float k_step = 13; // a paragraph's lines apart

theme::Color status_colour(Status status) {
  switch (status) {
  case Status::can_read:
    return winui::colour(theme::Role::success);
  case Status::cannot_read:
    return winui::colour(theme::Role::warning);
  case Status::offer:
    return winui::colour(theme::Role::text_muted);
  // These have no colour of their own and take the ordinary text colour; they are listed so that
  // the switch names each case.
  case Status::installing:
  case Status::checking:
  case Status::nothing:
    break;
  }
  return winui::colour(theme::Role::text);
}

// Looks for gallery-dl off the UI thread, once and again after the Helpers
// window closed; until the answer comes nothing is offered.
void find_gallery_dl(GalleryWindow& window, const std::function<void()>& wake) {
  gallerydlg::GalleryDialog& dialog = window.dialog;
  // A slot means a search is under way. Returning here even when no result has come keeps a second
  // worker from starting each frame.
  if (window.find_slot) {
    if (auto found = window.find_slot->take()) {
      window.find_slot.reset();
      dialog.looked_up = true;
      dialog.tools = std::move(found->tools);
      dialog.installed = std::move(found->installed);
    }
    return;
  }
  if (dialog.looked_up)
    return;
  app::ResultSlot<GalleryWindow::Found> slot;
  // The worker holds its own copies of the slot and of `wake`, and no reference to the window,
  // which may be closed while the search still runs.
  auto finder = tov::start_thread({}, [slot, wake] {
    GalleryWindow::Found found;
    found.tools = tools::tools_dir();
    found.installed = tools::installed_program(found.tools, tools::Helper::gallery_dl);
    slot.store(std::move(found));
    if (wake)
      wake();
  });
  if (!finder) {
    // No thread: gallery-dl counts as missing, and the offer shows.
    dialog.looked_up = true;
    return;
  }
  finder->detach();
  // Kept only once the thread has started, as a slot that nobody fills would be waited on for
  // ever.
  window.find_slot = std::move(slot);
}

} // namespace

// Both the gallery state and that of its Helpers window are closed first, so the new window starts
// from `dialog` alone, without a search, folder question or Helpers choice left from the last one.
void open_gallery_window(DialogStates& states, gallerydlg::GalleryDialog dialog) {
  states.close(k_gallery_name);
  states.close(k_gallery_helpers_name);
  reset_window_state(k_gallery_name);
  (void)states.open(k_gallery_name, GalleryWindow{.dialog = std::move(dialog)});
}

// Draws one frame of the form and returns what was clicked. Rows down to the error are placed from
// y, those below it from z, which moves down with a long error. `picking` says that a folder
// picker is already open.
GalleryAnswer gallery_dialog_ui(gallerydlg::GalleryDialog& state, bool picking, float width, float x,
                                float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(theme::Role::text);
  GalleryAnswer answer;

  winui::caption(painter, x + 11, y + 21, i18n::tr("Page address"), ink);
  const winui::EditResponse address =
      winui::text_field(on_screen({x + 11, y + 28, x + k_right, y + 49}), state.address, true, false);
  if (!state.focus_given) {
    winui::focus_editor(address.id);
    state.focus_given = true;
  }

  // Taken after the address field has run, so it reflects what was typed in this frame.
  const Status status = gallery::status(state);
  const std::string text(i18n::tr(status_text(status)));
  // Only an offer of several lines moves this; the error below is placed from it.
  float status_baseline = y + 70; // the status's last line
  switch (status) {
  case Status::installing:
  case Status::checking:
    video::busy_spinner(painter, x + 18, y + 66, 6);
    (void)winui::label_fit_tip(painter, x + 31, y + 70, text, ink, x + k_right, "gallery-status");
    break;
  case Status::can_read:
  case Status::cannot_read: {
    const winui::LabelRect shown = winui::label_fit_tip(painter, x + 11, y + 70, text, status_colour(status),
                                                        x + k_right, "gallery-checked");
    // The check's answer comes while the user waits: it is read out.
    winui::status_text(shown.rect, "gallery-status", text);
    break;
  }
  case Status::offer: {
    const std::array<winui::ButtonEntry, 1> entry{{{"Install gallery-dl", 90}}};
    // The button is placed before the text, because its left edge, less a gap of 9, decides how
    // much room the offer has to wrap in.
    const winui::ButtonPlaces place = winui::buttons_right(k_right, 8, entry, 200);
    const float left = x + place[0].first;
    // The offer says what is installed and how it is checked: it shows
    // whole beside the button, on two lines centred on the button's row
    // where one does not hold it.
    const std::vector<std::string> lines = winui::wrap_words(text, left - 9 - (x + 11));
    if (lines.size() <= 1) {
      const winui::LabelRect shown = winui::label_fit_tip(painter, x + 11, y + 70, text,
                                                          status_colour(status), left - 9, "gallery-offer");
      winui::status_text(shown.rect, "gallery-status", text);
    } else {
      // Half the height of the extra lines is taken off the usual baseline. Two lines give
      // round(13 / 2) = 7, so they stand at y + 63 and y + 76, and `status_baseline` becomes y +
      // 76.
      const float first = y + 70 - std::round(k_step * static_cast<float>(lines.size() - 1) / 2);
      winui::Rect shown = winui::caption(painter, x + 11, first, lines.front(), status_colour(status));
      for (std::size_t i = 1; i < lines.size(); ++i) {
        const winui::Rect line = winui::caption(painter, x + 11, first + k_step * static_cast<float>(i),
                                                lines[i], status_colour(status));
        // Grows the box over all the lines, so that the status is reported with the area of the
        // whole text: the top stays the first line's, the bottom becomes the latest one's.
        shown = {std::min(shown.left, line.left), shown.top, std::max(shown.right, line.right), line.bottom};
      }
      winui::status_text(shown, "gallery-status", text);
      status_baseline = first + k_step * static_cast<float>(lines.size() - 1);
    }
    if (winui::button(on_screen({left, y + 57, x + k_right, y + 78}), "Install gallery-dl",
                      winui::ButtonKind::normal, false)
            .clicked)
      answer.install = true;
    break;
  }
  case Status::nothing:
    break;
  }
  // The error is read whole: a line clear of the status above it, up to
  // three, and the rows below move down (the window grows) by what it
  // takes beyond its one line.
  float below = 0;
  if (state.error) {
    // After a one-line status at y + 70 the sum is y + 86, so the fixed y + 88 wins. After a
    // two-line offer ending at y + 76 the error starts at y + 92.
    const float first = std::max(y + 88, status_baseline + k_step + 3);
    const winui::SentenceLines shown =
        winui::sentence_lines(painter, x + 11, first, *state.error, winui::colour(theme::Role::error),
                              x + k_right, k_step, 3, "gallery-error");
    winui::status_text(shown.rect, "gallery-error", *state.error);
    // One line at y + 88 adds nothing; three lines from y + 92 add 4 + 26 = 30. Counting at least
    // one line keeps the result from going below zero.
    below = first + k_step * static_cast<float>(std::max(shown.lines, 1) - 1) - (y + 88);
  }
  // Stored every frame, also as 0, so that the height goes back once the error is gone.
  // `show_gallery` reads it before drawing, so a change reaches the window's size one frame later.
  set_extra_height(k_gallery_name, below);
  const float z = y + below; // the rows' origin

  const winui::Font font = winui::dialog_font();
  // Both fields share one left edge, set by the wider label plus 17 and held between 70 and 150: a
  // label of 60 gives 77, one of 40 gives 70.
  const float column = std::clamp(std::max(winui::layout_text(font, i18n::tr("Save to")),
                                           winui::layout_text(font, i18n::tr("Files at most"))) +
                                      17,
                                  70.0F, 150.0F);
  winui::caption(painter, x + 11, z + 116, i18n::tr("Save to"), ink);
  (void)winui::text_field(on_screen({x + column, z + 103, x + 459, z + 124}), state.folder, true, false);
  // The button still looks normal while a picker is open, but its click is ignored, so a second
  // picker is not asked for.
  if (winui::button(on_screen({x + 467, z + 103, x + k_right, z + 124}), "...", winui::ButtonKind::normal,
                    false)
          .clicked &&
      !picking)
    answer.browse = true;
  winui::caption(painter, x + 11, z + 147, i18n::tr("Files at most"), ink);
  const winui::EditResponse limit = winui::text_field(
      on_screen({x + column, z + 134, x + column + 70, z + 155}), state.limit_text, true, false);
  winui::keep_clean(limit, state.limit_text, keep_digits);
  // A hint wider than its room takes a second line, in the free band above
  // the buttons.
  (void)winui::paragraph(painter, x + column + 80, z + 147,
                         i18n::tr("Empty: all of them. On most sites the newest come first."),
                         winui::colour(theme::Role::text_muted), x + k_right, 13);

  // Read after all the fields, so the buttons follow this frame's edits.
  const bool ready = gallery::ready(state);
  // The order matters: `rect_of` finds each button's place by its index here.
  const std::array<winui::ButtonEntry, 3> entries{{{"Download Now", 105}, {"Later", 73}, {"Cancel", 73}}};
  const winui::ButtonPlaces places = winui::buttons_right(k_right, 8, entries, 160);
  const auto rect_of = [&](std::size_t i) {
    return winui::Rect{x + places[i].first, z + 182, x + places[i].first + places[i].second, z + 203};
  };
  // "Helpers..." may use the room left of "Download Now", less the margin of 11 and a gap of 19,
  // but at least 90: if that button starts at 222 the limit is 192, and at 110 it is 90 rather
  // than 80.
  const std::array<winui::ButtonEntry, 1> left_entry{{{"Helpers...", 90}}};
  const winui::ButtonPlaces helpers_place =
      winui::buttons_left(8, left_entry, std::max(90.0F, places[0].first - 19 - 11));
  const winui::Response helpers_button =
      winui::button(on_screen({x + helpers_place[0].first, z + 182,
                               x + helpers_place[0].first + helpers_place[0].second, z + 203}),
                    "Helpers...", winui::ButtonKind::normal, false);
  const winui::Response now =
      winui::button(on_screen(rect_of(0)), "Download Now",
                    ready ? winui::ButtonKind::default_ : winui::ButtonKind::disabled, ready);
  const winui::Response later = winui::button(
      on_screen(rect_of(1)), "Later", ready ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false);
  const winui::Response cancel =
      winui::button(on_screen(rect_of(2)), "Cancel", winui::ButtonKind::normal, false);
  if (helpers_button.clicked)
    answer.open_helpers = true;
  // Cancel is looked at first and works in any state. The other two count only when the form is
  // ready, and both answer `start`; `start_now` tells them apart.
  if (cancel.clicked) {
    answer.kind = GalleryAnswer::Kind::close;
  } else if (ready && now.clicked) {
    state.start_now = true;
    answer.kind = GalleryAnswer::Kind::start;
  } else if (ready && later.clicked) {
    state.start_now = false;
    answer.kind = GalleryAnswer::Kind::start;
  }
  return answer;
}

// The order within a frame matters: results of earlier work are taken in before the body is drawn,
// so it shows them at once, and the clicks are acted on after it.
void show_gallery(app::App& app, DialogWindows& windows, DialogStates& states) {
  GalleryWindow* window = states.find<GalleryWindow>(k_gallery_name);
  if (!window)
    return;
  gallerydlg::GalleryDialog& dialog = window->dialog;
  take_answers(dialog);
  find_gallery_dl(*window, app.wake);
  (void)start_check(dialog, app.wake);
  // A folder picked since the last frame replaces the typed one before its text box is drawn.
  if (auto folder = app::take_picked_path(app, k_folder_picker))
    dialog.folder = folder->string();

  const bool picking = app.pickers.holds(k_folder_picker);
  const DialogWindowSpec spec{.name = k_gallery_name,
                              .title = k_gallery_title,
                              .size = {k_gallery_size.x, k_gallery_size.y + extra_height(k_gallery_name)},
                              .escape = EscapeKey::close,
                              .enter = EnterKey::default_button};
  const GalleryAnswer answer = show_dialog_window(windows, spec, [&](float width, float x, float y) {
    return gallery_dialog_ui(dialog, picking, width, x, y);
  });
  // Without an engine there is no runtime to install on, so the click has no effect.
  if (answer.install && app.engine)
    (void)start_install(dialog, app.engine->runtime(),
                        download::with_context(settings::current_net_config(), app.engine), app.wake);
  if (answer.browse) {
    app::start_picker(app, k_folder_picker, app::untitled_folder_request(dialog.folder));
  }
  // A further click while the Helpers window is open keeps the existing one and its choices.
  if (answer.open_helpers && !window->helpers_window)
    window->helpers_window = helpers_window(helpers::new_helper_choice());
  if (window->helpers_window &&
      show_helpers_window(app, windows, k_gallery_helpers_name, *window->helpers_window)) {
    // The helpers may have changed, so what was known of gallery-dl is forgotten. A search still
    // running is dropped with its slot; otherwise its older result could be taken for the new one.
    window->helpers_window.reset();
    forget_helper(dialog);
    window->find_slot.reset();
  }

  const ParentAnswer parent = answer.kind == GalleryAnswer::Kind::close   ? ParentAnswer::cancelled
                              : answer.kind == GalleryAnswer::Kind::start ? ParentAnswer::ok
                                                                          : ParentAnswer::none;
  // Called every frame, with `none` when nothing was clicked, because the question about the
  // folder can stay open over several frames. The resolved path is used for the question only; the
  // text in the field stays as typed.
  const FolderStep step = ensure_folder(windows, window->folder_question, parent,
                                        model::resolve_against_profile(dialog.folder), k_gallery_name);
  if (step == FolderStep::cancelled) {
    // `window` and `dialog` point into the state that ends here, so nothing may use them
    // afterwards.
    states.close(k_gallery_name);
    return;
  }
  // Until the folder is settled the gallery window stays open and the download is not handed over.
  if (step != FolderStep::go_on)
    return;
  // A pending finish keeps the window and its fields; otherwise the state is closed, last of all,
  // since `dialog` is part of it.
  if (!app::finish_gallery_window(app, dialog).pending)
    states.close(k_gallery_name);
}

} // namespace tov::dialogs::gallery
