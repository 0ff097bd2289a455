// The list's context menus (the download menu on a row, the list menu on
// empty space) as popups of the window, and the empty state shown in place
// of the rows.
#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "app/mainwin/context_menu.hpp"
#include "app/mainwin/list_view_frame.hpp"
#include "app/settings/display_order.hpp"
#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/menu_popup.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"

namespace tov::main_window::detail {
namespace {

using theme::Role;
using winui::Rect;

// The menu of a right click on the list's empty space.
app::CommandMenu list_menu(const ListFrame& f) {
  namespace cmd = app::command;
  app::CommandMenu menu;
  // Looks at every download, also those the view hides, while "Select all" below depends on the
  // rows shown.
  const bool any_complete = std::ranges::any_of(
      f.app.items, [](const model::Item& item) { return item.status == model::DownloadStatus::complete; });
  std::vector<chrome::MenuEntry> entries;
  entries.push_back(menu.item("&Add new download...", cmd::AddUrl{}, true));
  entries.push_back(chrome::MenuEntry::separator());
  entries.push_back(menu.item("Select &all", cmd::SelectAll{}, f.rows > 0));
  entries.push_back(sort_menu(menu, f.view.columns.sort_column, f.view.columns.sort_direction));
  entries.push_back(menu.item("Clear all &filters", cmd::ClearFilters{}, column_filter_active(f.view)));
  entries.push_back(chrome::MenuEntry::separator());
  entries.push_back(menu.item("&Delete All Completed", cmd::DeleteCompleted{}, any_complete));
  // The entries go in last because the calls above still work on menu itself. Its command() later
  // turns the chosen entry's action back into a command, so the whole menu is returned and not
  // just its entries.
  menu.entries = std::move(entries);
  return menu;
}

// The empty state's action: a text link centred on cx with its baseline at
// y, a widget of its own (focusable, named for assistive technology, taken
// by the pointer or the keyboard); true when clicked. Centred, it stands at
// the same place in a mirrored list.
bool centred_link(ListFrame& f, float cx, float y, std::string_view text) {
  // The position is rounded to a whole point once, and the text, the underline and the hit box all
  // use it, so they stay aligned. The box reaches 12 above the baseline and 4 below it.
  const float w = winui::layout_text(f.font, text);
  const float x = std::round(cx - w / 2);
  const Rect hit{x, y - 12, x + w, y + 4};
  // The ID does not depend on the text, so the link stays the same widget when its wording
  // changes.
  const winui::Response r = winui::interact(hit, winui::child_id("link", "empty-action"), true);
  winui::paint_text(f.painter, f.font, x, y, text, winui::colour(Role::link));
  if (r.hovered) {
    fill(f, {x, y + 2, x + w, y + 3}, winui::colour(Role::link));
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  winui::widget_info(r, winui::AccessRole::link, text, true, std::nullopt);
  if (r.focused)
    winui::focus_ring(f.painter, hit.grown(2), winui::size(theme::Size::radius));
  return r.clicked;
}

void centred_text(ListFrame& f, winui::Font font, float cx, float y, std::string_view text,
                  theme::Color colour) {
  const float w = winui::layout_text(font, text);
  winui::paint_text(f.painter, font, std::round(cx - w / 2), y, text, colour);
}

} // namespace

// Turns a request of this frame into state.menu, which lives on until an entry is chosen or the
// menu is dismissed. It runs after carry_out, so a right click has already changed the selection
// when the entries are built.
void context_menu_step(ListFrame& f) {
  auto& state = f.state;
  const auto ids = state.rows.ids();
  if (f.menu_request) {
    const auto& [row, at] = *f.menu_request;
    ListMenu menu;
    // A new number for each opening gives the popup a new name, such as "popup-7", so a second
    // right click does not continue the popup of the first.
    menu.serial = ++state.menu_serial;
    // The menu keeps the download's id and not its row, since rows can move while it is open. A
    // row past the end gets the menu for empty space, with id 0.
    menu.on_row = row && *row < ids.size();
    menu.id = menu.on_row ? ids[*row] : 0;
    // Mirrored here once: the popup takes window coordinates, while the request was made in the
    // unmirrored layout.
    menu.at = ImVec2(f.sx(at.x), at.y);
    state.menu = menu;
  }
  if (!state.menu)
    return;
  const ListMenu open = *state.menu;
  // Built afresh each frame, so a download that changes while the menu is
  // open changes its entries at once.
  app::CommandMenu menu = open.on_row ? app::download_context_menu(f.app, true, open.id) : list_menu(f);
  // Taken out as it is read, so the submenu is opened for one frame and can be closed by the user
  // after that. A label that is no longer among the submenus is dropped.
  if (const auto label = std::exchange(state.menu->open_submenu, std::nullopt)) {
    const auto at = std::ranges::find_if(menu.entries, [&](const chrome::MenuEntry& entry) {
      return entry.kind == chrome::MenuEntry::Kind::submenu && entry.label == *label;
    });
    if (at != menu.entries.end())
      chrome::open_menu_with_submenu(*ImGui::GetCurrentContext(), fmt::format("popup-{}", open.serial),
                                     std::size_t(at - menu.entries.begin()));
  }
  // The name has to match the one given to open_menu_with_submenu above, or the submenu would
  // belong to another popup.
  const auto outcome =
      chrome::menu_popup(fmt::format("popup-{}", open.serial), open.at.x, open.at.y, menu.entries);
  using Kind = chrome::MenuOutcome::Kind;
  if (outcome.kind == Kind::chosen) {
    // Looked up in the menu built this frame, whose entries are the ones just shown. It replaces a
    // command that an earlier step left in the result.
    if (auto command = menu.command(outcome.action))
      f.result.command = ListCommand{*command, open.on_row, open.id};
    state.menu.reset();
  } else if (outcome.kind == Kind::dismissed) {
    state.menu.reset();
  }
}

void empty_state_step(ListFrame& f) {
  app::App& app = f.app;
  // Without a usable rows area the text is centred in the whole list.
  const Rect area = f.result.rows_rect.width() > 0 ? f.result.rows_rect : f.area;
  const float cx = (area.left + area.right) / 2, top = area.top, bottom = area.bottom;

  // The status tab and the search count in the workspace list alone; in the classic list they do
  // not explain missing rows.
  const bool search_filter =
      f.state.workspace && (f.state.tab != list::StatusTab::all || !f.state.search.empty());
  const bool column_filter = !search_filter && column_filter_active(f.view);
  const auto view = app.settings.view.value_or(settings::DownloadsView::all());
  // Tells a view whose downloads are filtered out from one that holds none. With 40 downloads,
  // none of them in the chosen category, and a search typed, the offer is "Show all downloads",
  // since clearing the filters would still show nothing.
  const bool any_in_view = std::ranges::any_of(
      app.items, [&](const model::Item& item) { return model::item_in_view(item, view, app.queues); });
  std::string_view title, text, action;
  app::UiCommand command;
  if ((search_filter || column_filter) && any_in_view) {
    title = i18n::tr("No downloads match the filters");
    text = search_filter ? i18n::tr("Try a different search or status.")
                         : i18n::tr("The column filters hide every download in this view.");
    action = i18n::tr("Clear all filters");
    command = app::command::ClearFilters{};
  } else if (!app.items.empty()) {
    title = i18n::tr("No downloads here");
    text = i18n::tr("This category or queue holds no downloads yet.");
    action = i18n::tr("Show all downloads");
    command = app::command::ShowAll{};
  } else {
    title = i18n::tr("No downloads yet");
    text = i18n::tr("The downloads you add, or drop on this window, show here.");
    action = i18n::tr("Add new download");
    command = app::command::AddUrl{};
  }
  const winui::Font bold{"tahoma-bold", winui::size(theme::Size::font_dialog_bold)};
  bool clicked = false;
  // A workspace list lower than 130 points has no room for the picture and the explanation, so it
  // gets the title and the link.
  if (f.state.workspace && bottom - top < 130) {
    centred_text(f, bold, cx, top + 18, title, winui::colour(Role::text));
    clicked = centred_link(f, cx, top + 37, action);
  } else {
    // The block runs from the circle's top at base + 1 to the link's lower edge at base + 118, so
    // starting 59 above the middle centres it. From 100 to 500 the base is 300 - 59 = 241. In a
    // low area it stays at least 16 below the top and may run past the bottom instead.
    const float base = std::max((top + bottom) / 2 - 59, top + 16);
    const ImU32 muted = winui::to_imgui(winui::colour(Role::text_muted));
    // The painter's own calls take window coordinates, so each point is mirrored here first.
    const auto p = [&](float x, float y) { return ImVec2(f.sx(x), y); };
    f.painter.AddCircle(p(cx, base + 20), 19, muted, 48, 1.5F);
    f.painter.AddLine(p(cx, base + 10), p(cx, base + 29), muted, 1.5F);
    f.painter.AddLine(p(cx - 7, base + 22), p(cx, base + 29), muted, 1.5F);
    f.painter.AddLine(p(cx + 7, base + 22), p(cx, base + 29), muted, 1.5F);
    centred_text(f, bold, cx, base + 66, title, winui::colour(Role::text));
    centred_text(f, f.font, cx, base + 87, text, winui::colour(Role::text_muted));
    clicked = centred_link(f, cx, base + 114, action);
  }
  // The command concerns no row, hence false and id 0.
  if (clicked)
    f.result.command = ListCommand{command, false, 0};
}

} // namespace tov::main_window::detail
