/*
 * Runs the batch window from the command that opens it to the downloads it adds. open_batch
 * creates the state under k_batch_name; each frame show_batch refreshes the expansion of the
 * pattern, and batch_window_ui edits the state while showing that expansion as a preview or as a
 * problem. Since the expansion is worked out before the window is drawn, an edit reaches the
 * preview in the next frame. On OK, show_batch takes the addresses and the login out of the state,
 * closes it, and add_batch files the downloads.
 */
#include "app/dialogs/batch/batch.hpp"

#include <algorithm>

#include "app/core/actions/add.hpp"
#include "app/core/actions/queue_ops.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/desktop/clipboard.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/category_lookup.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/number_field.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs {
namespace {

using batch::BatchKind;
using batch::BatchState;
using winui::on_screen;
using winui::Rect;

// One of the range fields: a number spin box, or in letters mode a text
// field that keeps one letter, with arrows that step it.
void range_field(BatchState& state, std::string_view field, std::string& text, Rect rect) {
  const std::string id = "batch-" + std::string(field);
  // The wildcard size stays a number in letters mode too, from 1 to 10; the from and to numbers
  // run from 0 to 999,999,999.
  if (field == "size" || state.kind == BatchKind::numbers) {
    const std::uint64_t most = field == "size" ? 10 : 999'999'999;
    (void)winui::spin_box(on_screen(rect), text, field == "size" ? 1 : 0, most, true, id);
    return;
  }
  const Rect screen = on_screen(rect);
  // The arrows take a strip 18 wide, one unit inside the frame, on the side where the line ends.
  // With screen edges 80 and 178 the arrows span 159 to 177 and the editor 80 to 159; mirrored,
  // the arrows span 81 to 99 and the editor 99 to 178.
  const bool rtl = winui::mirror_axis().has_value();
  const Rect arrows = rtl ? Rect{screen.left + 1, screen.top + 1, screen.left + 19, screen.bottom - 1}
                          : Rect{screen.right - 19, screen.top + 1, screen.right - 1, screen.bottom - 1};
  const Rect editor = rtl ? Rect{screen.left + 19, screen.top, screen.right, screen.bottom}
                          : Rect{screen.left, screen.top, screen.right - 19, screen.bottom};
  const winui::EditResponse edit = winui::text_field(editor, text, true, false);
  // A paste can bring several characters, so the text is cut to one letter and written back to the
  // editor; otherwise the box and the state could differ.
  if (edit.changed) {
    text = batch::first_letter_only(text);
    winui::set_editor_text(edit.id, text);
  }
  // Runs after the cut above, so a step starts from the letter that was kept. The editor is
  // updated here as well, because this change did not come from typing.
  if (const int step = winui::spin_arrows(arrows, true, id); step != 0) {
    text = batch::step_letter(text, step);
    winui::set_editor_text(edit.id, text);
  }
}

// The preview's caption and its read-only box keyed by its top.
void preview_box(ImDrawList& painter, float x, float y, float caption_y, float top, std::string_view caption,
                 std::string_view name) {
  // The key's number is the box's top, 268, 289 or 323 for the three boxes, so two boxes with the
  // same top would share a key.
  winui::caption(painter, x + 11, y + caption_y, i18n::tr(caption), winui::colour(theme::Role::text));
  (void)winui::readonly_box_a(on_screen({x + 102, y + top, x + 464, y + top + 18}), name, true,
                              {"batch-preview", static_cast<std::int32_t>(top), 0});
}

} // namespace

bool open_batch(app::App&, Openers& openers, const app::UiCommand& command) {
  // False means the command is some other one; both raising an open window and opening a new one
  // return true.
  const auto* batch = command.get<app::command::Batch>();
  if (!batch)
    return false;
  if (openers.states.is_open(k_batch_name)) {
    // Open already: what was typed stays, and the clipboard is not read.
    if (openers.raise)
      openers.raise(k_batch_name);
    return true;
  }
  std::optional<std::string> clipboard;
  // The clipboard is read only when the command asks for it; otherwise the new state is built from
  // an empty optional.
  if (batch->value)
    clipboard = app::clipboard_text();
  openers.states.open(k_batch_name, batch::new_state(clipboard));
  return true;
}

DialogAnswer batch_window_ui(BatchState& state, const batch::BatchOutcome& outcome, float width, float x,
                             float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(theme::Role::text);
  const theme::Color muted = winui::colour(theme::Role::text_disabled);

  const int lines = winui::paragraph(
      painter, x + 11, y + 17,
      i18n::tr("It's possible to add a group of sequential file names like img001.jpg, "
               "img002.jpg, etc.,\nimg100.jpg to TOV download queue. Use the asterisk wildcard "
               "for the file name pattern."),
      ink, x + 470, 13);
  // Placed by the line count just returned, because translations wrap differently: after three
  // lines the example sits at y + 17 + 39 = y + 56.
  winui::caption(painter, x + 11, y + 17 + 13.0F * float(lines),
                 i18n::format_named(i18n::tr("For example:  {address}"),
                                    {{"address", "\u2066http://www.example.com/pictures/img*.jpg\u2069"}}),
                 ink);

  // The field starts after its label when the label is wider than its slot.
  const std::string_view address_label = i18n::tr("Address");
  // The field starts at 59 or 4 past the label, whichever is further, but no further than 200. A
  // label 40 wide ends at 51 and leaves 59; one 60 wide gives 75; one 250 wide is held at 200 and
  // has to fit in the room before it.
  const float field_left = std::min(
      std::max(x + 59, x + 11 + winui::layout_text(winui::dialog_font(), address_label) + 4), x + 200);
  (void)winui::label_fit(painter, x + 11, y + 86, address_label, ink, field_left - 2);
  const winui::EditResponse address =
      winui::text_field(on_screen({field_left, y + 72, x + 464, y + 93}), state.address, true, false);
  // Once per opened window, so that the address box does not take the focus back from the other
  // fields each frame.
  if (!state.focus_given) {
    winui::focus_editor(address.id);
    state.focus_given = true;
  }

  const std::string_view group_caption = i18n::tr("Replace asterisk to");
  winui::group_frame(painter, on_screen({x + 11, y + 110, x + 464, y + 192}),
                     std::pair{x + 18, x + 22 + winui::layout_text(winui::dialog_font(), group_caption)});
  winui::caption(painter, x + 20, y + 114, group_caption, ink);
  const winui::Response radios[2] = {
      winui::radio_button(x + 23, y + 129, state.kind == BatchKind::numbers, i18n::tr("Numbers"), true),
      winui::radio_button(x + 138, y + 129, state.kind == BatchKind::letters, i18n::tr("Letters"), true),
  };
  // Indexes follow the radios array, 0 for numbers and 1 for letters. A click is looked at after
  // the arrow keys and overrides them.
  std::optional<std::size_t> chosen = winui::radio_group_arrows(radios);
  if (radios[0].clicked)
    chosen = 0;
  if (radios[1].clicked)
    chosen = 1;
  // Called only on a choice, and before the range fields are drawn, as they pick their form from
  // state.kind.
  if (chosen)
    batch::choose_kind(state, *chosen == 0 ? BatchKind::numbers : BatchKind::letters);
  winui::caption(painter, x + 17, y + 173, i18n::tr("From:"), ink);
  // The range boxes hold their largest value (nine digits) whole.
  range_field(state, "from", state.from, {x + 80, y + 154, x + 178, y + 180});
  winui::caption(painter, x + 188, y + 173, i18n::tr("To:"), ink);
  range_field(state, "to", state.to, {x + 212, y + 154, x + 310, y + 180});
  // Each label ends at its field and may take the room before it: the
  // English words are wider in this font than the slots drawn for them.
  (void)winui::label_right(painter, x + 397, y + 173, i18n::tr("Wildcard size"), ink, x + 316);
  range_field(state, "size", state.size, {x + 402, y + 154, x + 447, y + 180});

  winui::group_frame(painter, on_screen({x + 11, y + 211, x + 464, y + 251}), std::pair{x + 18, x + 150});
  (void)winui::check_box(x + 20, y + 205, state.use_auth, i18n::tr("Use authorization"), true);
  (void)winui::label_right(painter, x + 111, y + 236, i18n::tr("Login"), state.use_auth ? ink : muted,
                           x + 24);
  (void)winui::text_field(on_screen({x + 116, y + 221, x + 233, y + 244}), state.login, state.use_auth,
                          false);
  (void)winui::label_right(painter, x + 337, y + 236, i18n::tr("Password"), state.use_auth ? ink : muted,
                           x + 240);
  (void)winui::text_field(on_screen({x + 342, y + 221, x + 455, y + 244}), state.password, state.use_auth,
                          true);

  // The outcome holds either a problem's text or a series; this count decides below whether OK can
  // be pressed.
  const std::size_t count = batch::addresses_of(outcome).size();
  if (const auto* problem = std::get_if<std::string>(&outcome)) {
    // Why there is nothing to add, where the series' names would be; as a
    // hint while nothing is typed yet.
    const std::string_view why = i18n::tr(*problem);
    // An address of white space alone counts as nothing typed, so the reason is shown muted and
    // not as an error.
    const theme::Role role = text::trim(state.address).empty() ? theme::Role::text_muted : theme::Role::error;
    (void)winui::paragraph(painter, x + 11, y + 280, why, winui::colour(role), x + 464, 13);
    winui::status_text(on_screen({x + 11, y + 268, x + 464, y + 345}), "batch-problem", why);
  } else {
    // At most three names a frame, however long the series.
    const batch::Preview names = batch::preview(outcome);
    preview_box(painter, x, y, 280, 268, "First file:", names.first);
    preview_box(painter, x, y, 301, 289, "Second file:", names.second);
    winui::caption(painter, x + 23, y + 317, "...", ink);
    // One or two files get no count line, only the dots; from three on the number is shown.
    if (count >= 3)
      winui::caption(painter, x + 102, y + 317, i18n::tr_plural(count, "{n} file", "{n} files"), ink);
    preview_box(painter, x, y, 335, 323, "Last file:", names.last);
  }

  const bool possible = count > 0;
  const Rect ok_rect = on_screen({x + 274, y + 354, x + 347, y + 375});
  const winui::Response ok = winui::button(
      ok_rect, "OK", possible ? winui::ButtonKind::default_ : winui::ButtonKind::disabled, possible);
  // The mouse is tested against the rectangle itself, so the reason appears whatever a disabled
  // button reports about hovering.
  if (const auto* problem = std::get_if<std::string>(&outcome);
      problem &&
      ImGui::IsMouseHoveringRect(ImVec2(ok_rect.left, ok_rect.top), ImVec2(ok_rect.right, ok_rect.bottom)))
    winui::text_tooltip(i18n::tr(*problem));
  const winui::Response cancel = winui::button(on_screen({x + 372, y + 354, x + 445, y + 375}), "Cancel",
                                               winui::ButtonKind::normal, false);
  if (cancel.clicked)
    return DialogAnswer::dismissed;
  // The count is asked again here, so done is never returned for an empty series.
  if (possible && ok.clicked)
    return DialogAnswer::done;
  return DialogAnswer::none;
}

// Stores the sign-in first, then files the addresses in order, and queues what was added in one
// call. The ids returned are those of the downloads really added, so there can be fewer than
// addresses.
std::vector<std::uint64_t> add_batch(app::App& app, std::span<const url::Url> addresses,
                                     const std::optional<app::Login>& login) {
  std::vector<std::uint64_t> ids;
  std::optional<std::string> site;
  // front() and back() need a non-empty span, hence the check before them. Without a user name no
  // site is worked out, so a password typed alone is not stored.
  if (login && !addresses.empty() && !login->user.empty())
    site = batch::login_site(addresses.front(), addresses.back(), login->user);
  if (site) {
    // The series' own sign-in: the sign-in store holds the password, and
    // every download of the series, which names its user, finds it there.
    auto& logins = app.settings.site_logins;
    // Removing the old entry before inserting leaves one entry for the site, placed first: with A,
    // B and C kept, a new B gives B, A, C.
    std::erase_if(logins, [&](const settings::SiteLogin& kept) { return kept.site == *site; });
    logins.insert(logins.begin(), settings::SiteLogin{*site, login->user, login->password});
  }
  // Taken by value, because the user name is written into the address and the span is read-only.
  for (url::Url address : addresses) {
    if (site)
      (void)address.set_username(login->user);
    // Each step feeds the next: the name gives the category, the category the folder, and the
    // folder and name a free path.
    const std::string name = batch::preview_name(address);
    const model::Category category = model::category_for_file(name);
    const std::filesystem::path folder =
        model::category_folder(category, app.downloads_dir, app.settings.category_dirs);
    const std::optional<std::filesystem::path> dest = app::fit_free_name(app, folder, name);
    // An address without a usable path is passed over and the rest go on.
    if (!dest)
      continue;
    // The list keeps addresses without their passwords.
    const auto id = app::add_item(app, address.without_password().serialize(), *dest, category, nullptr,
                                  app::AddSource::batch);
    // A refused add ends the series, unlike a missing path. Downloads added before it stay and are
    // still queued below.
    if (!id)
      break;
    app.find(*id)->name_from_url = true;
    ids.push_back(*id);
  }
  // Called once with the ids of the whole series, after the loop, so a queue choice covers them
  // together and not file by file.
  app::queue_or_ask(app, ids, app.settings.queue_panel_batch);
  app.list_dirty = true;
  return ids;
}

void show_batch(app::App& app, DialogWindows& windows, DialogStates& states) {
  BatchState* state = states.find<BatchState>(k_batch_name);
  if (!state)
    return;
  // Before the window: the series is worked out only when an input changed.
  const batch::BatchOutcome& outcome = batch::refresh_expansion(*state);
  const DialogAnswer answer = show_dialog_window(windows, batch_window(), [&](float width, float x, float y) {
    return batch_window_ui(*state, outcome, width, x, y);
  });
  if (no_answer_yet(answer))
    return;
  if (answer == DialogAnswer::done) {
    // The addresses and the login are copied out before the state is closed, because both are read
    // from it.
    const std::vector<url::Url> addresses = batch::addresses_of(state->expansion->outcome);
    std::optional<app::Login> login;
    // With the box unticked the login stays empty, even when a name and password are still in the
    // fields.
    if (state->use_auth)
      login = app::Login{state->login, state->password};
    // Closed before the downloads are added; from here on state must not be used.
    states.close(k_batch_name);
    (void)add_batch(app, addresses, login);
    return;
  }
  // Reached by answers other than OK: the window closes and nothing is added.
  states.close(k_batch_name);
}

} // namespace tov::dialogs
