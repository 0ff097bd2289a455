// The Sounds page: a sound file for each of four events, each switched on
// or off, and Play to listen to the chosen file.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "app/core/actions/pickers.hpp"
#include "app/core/app/sounds.hpp"
#include "app/options/pages.hpp"
#include "app/options/row_list.hpp"
#include "app/options/widgets.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"

namespace tov::options {
namespace {

using winui::on_screen;
using winui::Rect;

// The position in this list is the event's number all through the page: it indexes the settings'
// sounds, the rows and the picker ids, so a change of order here must be matched there. The names
// stay English and are translated where they are shown.
constexpr std::array<std::string_view, 4> k_events{
    "Download complete", "Download failed", "Queue processing started", "Queue processing stopped/finished"};

std::string picker_id(std::size_t event) {
  return fmt::format("sound-{}", event);
}

// Hands the dialog's start to context.then with the id and the event captured by value, so the
// step relies on nothing local to this call.
void start_sound_picker(const PageContext& context, std::size_t event) {
  const std::string id = picker_id(event);
  // One dialog for each event: while the picker of event 2, "sound-2", is held, another Browse on
  // that row does nothing, and the other rows can still open theirs.
  if (context.app.pickers.holds(id))
    return;
  context.then([id, event](app::App& app) {
    app::start_picker(app, id,
                      {.kind = platform::DialogKind::open_file,
                       .title = std::string(i18n::tr(k_events[event])),
                       .filters = {{std::string(i18n::tr("Sounds")), {"wav"}}}});
  });
}

} // namespace

// Draws the page at (x, y) and edits the working copy as the user acts. The order counts: the list
// is handled before the buttons, so a row cleared in this frame already leaves Play disabled.
void sounds_page(OptionsState& state, const PageContext& context, float x, float y) {
  settings::Settings& w = state.working;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  RowListState& list = state.sounds_list;
  list.name = std::string(i18n::tr("Sounds"));
  page_header(painter, x, y, page_of(PageId::sounds).icon, "Sound settings", true, 304, 61, 406);
  group_box(painter, x, y, 25, 102, 383, 299, "Select sounds for Kestrun Download Manager events");
  list_well(painter, {x + 33, y + 112, x + 399, y + 362});
  const winui::Font font = winui::dialog_font();
  const theme::Color ink = winui::colour(theme::Role::text);
  // The column line sits at 224, or further right when an event's name
  // needs it; the file column starts 7 points after it.
  float split = 224;
  // Names start at 57 and keep 4 points after them: a name 180 wide moves the line to 241, while
  // one of 250 asks for 311, is held to 300 and gets shortened by the row painter.
  for (std::string_view event : k_events)
    split = std::max(split, 57 + winui::layout_text(font, i18n::tr(event)) + 4);
  split = std::min(split, 300.0F);
  winui::paint_text(painter, font, x + 41, y + 129, i18n::tr("Event"), ink);
  winui::fill_rect(painter, on_screen({x + split, y + 114, x + split + 1, y + 137}),
                   winui::colour(theme::Role::header_line));
  winui::paint_text(painter, font, x + split + 7, y + 129, i18n::tr("Sound file"), ink);
  const Rect frame = on_screen({x + 33, y + 137, x + 399, y + 362});
  painter.AddRect({frame.left, frame.top}, {frame.right, frame.bottom},
                  winui::to_imgui(winui::colour(theme::Role::list_frame)));
  // Typing finds an event by its translated name.
  std::vector<Row> rows;
  for (std::string_view event : k_events)
    rows.push_back({std::string(i18n::tr(event))});
  const auto paint = [&](const RowPaint& row) {
    const std::size_t i = row.row;
    const float top = row.box.top;
    (void)winui::check_square(x + 39, top + 2, w.sounds[i].on, rows[i].front(), "sound", i);
    // The name has the room from 57 to 3 points before the column line, 164 points when the line
    // is at 224.
    const std::string name = winui::elide_to_width(font, rows[i].front(), split - 3 - 57);
    const Rect name_at = winui::paint_text(painter, font, x + 57, top + 12, name, row.ink);
    if (name != rows[i].front())
      winui::full_text_tip_d(name_at, "sound-event", picker_id(i), rows[i].front());
    const std::string& path = w.sounds[i].path;
    const std::string file = std::filesystem::path(path).filename().string();
    const std::string cut = winui::elide_to_width(font, file, row.box.right - 4 - (x + split + 7));
    winui::paint_text(painter, font, x + split + 7, top + 12, cut, row.ink);
    if (!path.empty()) {
      // The whole path under the pointer, and a right click copies it; the
      // row under it still takes the click.
      const Rect file_at =
          on_screen({x + split + 7, top, x + split + 7 + winui::layout_text(font, cut), top + 15});
      winui::full_text_tip_d(file_at, "sound-path", picker_id(i), path);
      winui::Response tip{.id = winui::child_id("row-list", fmt::format("sound-path{}", i)), .rect = file_at};
      tip.hovered = ImGui::IsWindowHovered() &&
                    ImGui::IsMouseHoveringRect({file_at.left, file_at.top}, {file_at.right, file_at.bottom});
      winui::copy_context_menu(tip, path);
    }
    winui::fill_rect(painter, on_screen({row.box.left, top + 16, row.box.right, top + 17}),
                     winui::colour(theme::Role::grid));
    winui::fill_rect(painter, on_screen({x + split + 1, top, x + split + 2, top + 16}),
                     winui::colour(theme::Role::grid));
  };
  const RowListEvents events = row_list_rows({.body = {x + 34, y + 138, x + 398, y + 361},
                                              .rows = rows,
                                              .id = "sounds",
                                              .paint = paint,
                                              .hit_inset = 20},
                                             list);
  bool browse = false;
  // The selection is a number kept from frame to frame, so it is checked against the four entries
  // before it indexes them.
  if (list.selected && *list.selected < 4) {
    settings::SoundEntry& entry = w.sounds[*list.selected];
    if (events.toggled)
      entry.on = !entry.on;
    // Clearing puts the whole entry back to its defaults, the switch as well as the path; coming
    // after the toggle, it wins if both arrive in one frame.
    if (events.delete_requested)
      entry = {};
    browse = events.activated;
  }
  const bool on_row = list.selected && *list.selected < 4;
  const float browse_w = std::clamp(winui::text_width("Browse...", 73), 73.0F, 212.0F);
  // Centred on the place of a 73-point button at 106, but kept between 21 and 233. A width of 73
  // gives 106; a width of 212 would be centred at 36 and is moved to 21, so that it ends at 233.
  const float browse_x = std::max(21.0F, std::min(std::floor((73 - browse_w) / 2 + 106), 233 - browse_w));
  if (winui::button(on_screen({x + browse_x, y + 371, x + browse_x + browse_w, y + 392}), "Browse...",
                    on_row ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false)
          .clicked &&
      on_row)
    browse = true;
  const bool has_path = on_row && !w.sounds[*list.selected].path.empty();
  const float after = browse_x + browse_w + 8;
  const float play_w = std::clamp(winui::text_width("Play", 73), 73.0F, std::max(73.0F, 404 - after));
  // Play is centred about 241 in the same way, but never starts before `after` and ends by 404.
  // With the widest Browse, `after` is 241 and Play may be 163 wide, which fills 241 to 404
  // exactly.
  const float play_x = std::max(after, std::min(std::floor((73 - play_w) / 2 + 241), 404 - play_w));
  if (winui::button(on_screen({x + play_x, y + 371, x + play_x + play_w, y + 392}), "Play",
                    has_path ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false)
          .clicked &&
      has_path)
    app::play_sound_file(context.app, w.sounds[*list.selected].path);
  if (browse && on_row)
    start_sound_picker(context, *list.selected);
}

} // namespace tov::options
