/*
 * Turns typed text into a checked tracker list and runs the window that collects it for one
 * torrent download. open_add_trackers stores a fresh state under the window's name;
 * show_add_trackers finds that state, draws it through add_trackers_ui and closes the window on an
 * answer other than none. The torrent gets the list only after an OK for which typed_trackers
 * accepted the whole text.
 */
#include "app/dialogs/add_trackers/add_trackers.hpp"

#include <algorithm>

#include "app/core/torrents/torrent_items.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/fit_allowed.hpp"
#include "app/winui/fit_audit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/multiline_box.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "torrent/trackers.hpp"

namespace tov::torrentdlg {

// The name is copied, so the prompt keeps the one from the opening. The initialisers follow the
// order of the struct's fields.
AddTrackersState new_add_trackers_state(std::uint64_t download_id, std::string_view name) {
  return AddTrackersState{std::string(name), {}, std::nullopt, download_id, false};
}

// The first bad line refuses the whole text and drops the lines kept so far, so a caller never
// gets part of a list.
std::expected<std::vector<std::string>, std::string> typed_trackers(std::string_view input) {
  std::vector<std::string> kept;
  // U+2066 isolates the address as left-to-right text, so it keeps its order inside a
  // right-to-left translation.
  const auto refuse = [](std::string_view english, std::string_view line) {
    return std::unexpected(
        i18n::format_named(i18n::tr(english), {{"line", i18n::isolate_bidi(U'\u2066', line)}}));
  };
  std::size_t start = 0;
  // The comparison is <= so that the text after the last line break gets its pass too. For a, line
  // break, b (size 3) start goes 0, 2, 4 and the loop ends; empty input gets one pass with an
  // empty line.
  while (start <= input.size()) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    std::string_view line = input.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    line = text::trim(line);
    if (line.empty())
      continue;
    const auto address = url::Url::parse(line);
    if (!address || !address->has_host() ||
        (address->scheme() != "http" && address->scheme() != "https" && address->scheme() != "udp"))
      return refuse("Not a tracker address: {line}", line);
    if (!torrent::is_usable_tracker(line, false))
      return refuse("A tracker on this computer or the local network is never contacted: {line}", line);
    // Compared as typed after trimming: two spellings of one address both stay.
    if (std::ranges::find(kept, line) == kept.end())
      kept.emplace_back(line);
  }
  if (kept.empty())
    return std::unexpected(std::string(i18n::tr("Enter a tracker's address, one a line")));
  return kept;
}

} // namespace tov::torrentdlg

namespace tov::dialogs {

using theme::Role;
using winui::on_screen;

bool open_add_trackers(app::App& app, Openers& openers, const app::UiCommand& command) {
  if (!command.is<app::command::TorrentAddTrackers>())
    return false;
  const model::Item* item = openers.download ? app.find(*openers.download) : nullptr;
  // The command counts as handled although no window opens; one already open stays as it is.
  if (!item || !item->torrent)
    return true;
  // One window at a time: the command starts it afresh.
  const bool was_open = openers.states.is_open(k_add_trackers_name);
  // was_open is read before this close, as the raising below depends on it.
  openers.states.close(k_add_trackers_name);
  if (was_open)
    raise_dialog_opening(k_add_trackers_name);
  openers.states.open(k_add_trackers_name, torrentdlg::new_add_trackers_state(item->id, item->file_name));
  if (was_open && openers.raise)
    openers.raise(k_add_trackers_name);
  return true;
}

// Draws one frame and reads its input. The answer is none until Cancel or an accepted OK, so a
// refused text keeps the window open.
AddTrackersAnswer add_trackers_ui(torrentdlg::AddTrackersState& state, float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  // The sentence stays whole: a torrent's name too long for the line is cut
  // in its middle, the whole line under the pointer.
  const auto prompt_with = [](std::string_view name) {
    return i18n::format_named(i18n::tr("Trackers to add to {name}, one address a line:"),
                              {{"name", i18n::isolate_bidi(U'\u2068', name)}});
  };
  const std::string prompt = prompt_with(state.name);
  const winui::Font font = winui::dialog_font();
  std::string shown = prompt;
  if (winui::layout_text(font, prompt) > 432) {
    const winui::CutsAt at(winui::CutPlace::file_name_field);
    // 432 is the line from x + 14 to x + 446. If the sentence without a name takes 300, the name
    // gets 132; a translation longer than the line gives 0, not a negative room.
    const float room = 432 - winui::layout_text(font, prompt_with(""));
    shown = prompt_with(winui::elide_middle(font, state.name, std::max(room, 0.0F)));
    winui::audit_shortened(shown, prompt);
  }
  const winui::LabelRect laid =
      winui::label_fit(painter, x + 14, y + 24, shown, winui::colour(Role::text), x + 446);
  if (shown != prompt || laid.cut)
    winui::full_text_tip(laid.rect, "add-trackers", prompt);
  const std::string before = state.input;
  // One address a line: a long one scrolls sideways rather than reading as two.
  const winui::EditResponse box =
      winui::multiline_text_box(on_screen({x + 14, y + 32, x + 446, y + 172}), state.input, "add-trackers",
                                true, winui::LineWrap::none);
  if (!state.focus_given) {
    winui::focus_editor(box.id);
    state.focus_given = true;
  }
  // A refusal stays until the text changes. The box comes before the message, so the frame of the
  // edit already shows the hint again.
  if (state.input != before)
    state.message.reset();
  if (state.message)
    (void)winui::paragraph(painter, x + 14, y + 190, *state.message, winui::colour(Role::error), x + 446, 14);
  else
    (void)winui::paragraph(painter, x + 14, y + 190,
                           i18n::tr("Kept with the torrent, after the trackers it has."),
                           winui::colour(Role::text_muted), x + 446, 14);
  const winui::Response ok =
      winui::button(on_screen({x + 288, y + 218, x + 365, y + 239}), "OK", winui::ButtonKind::default_, true);
  const winui::Response cancel = winui::button(on_screen({x + 371, y + 218, x + 448, y + 239}), "Cancel",
                                               winui::ButtonKind::normal, false);
  if (cancel.clicked)
    return {.kind = AddTrackersAnswer::Kind::cancel};
  if (!ok.clicked)
    return {};
  auto trackers = torrentdlg::typed_trackers(state.input);
  if (!trackers) {
    // The message line is already drawn for this frame, so the refusal shows from the next one.
    state.message = std::move(trackers.error());
    return {};
  }
  return {.kind = AddTrackersAnswer::Kind::ok, .trackers = std::move(*trackers)};
}

void show_add_trackers(app::App& app, DialogWindows& windows, DialogStates& states) {
  auto* state = states.find<torrentdlg::AddTrackersState>(k_add_trackers_name);
  if (!state)
    return;
  const DialogWindowSpec spec{.name = k_add_trackers_name,
                              .title = "Add trackers",
                              .size = k_add_trackers_size,
                              .escape = EscapeKey::close};
  AddTrackersAnswer answer = show_dialog_window(
      windows, spec, [&](float width, float x, float y) { return add_trackers_ui(*state, width, x, y); });
  if (answer.is_none())
    return;
  // Read before the close, because state points into the store that the close works on.
  const std::uint64_t id = state->download_id;
  states.close(k_add_trackers_name);
  if (answer.kind == AddTrackersAnswer::Kind::ok)
    app::resume_torrent_item(app, id, torrents::action::AddTrackers{std::move(answer.trackers)});
}

} // namespace tov::dialogs
