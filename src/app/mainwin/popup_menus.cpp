/*
 * Builds the main window's popup menus and carries one request from the click to the chosen
 * command. file_menu stores the request; show_popup_menu then runs every frame, has request_menu
 * build the entries for the request's kind, shows them and reads the outcome. The request in
 * PopupMenus is the state shared between frames: it stays while the popup is open and its kind
 * goes back to none once the popup is dismissed, yields a choice or has no menu to show.
 */
#include "app/mainwin/popup_menus.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "app/winui/menu_popup.hpp"
#include "i18n/i18n.hpp"

namespace tov::main_window {
namespace {

using chrome::MenuEntry;
namespace command = app::command;
using model::CategoryKind;

// Without an index (the header's menu), or with one past the last queue, everything but "Create
// new queue" is disabled. Start and Stop exclude each other: a known queue has exactly one of them
// enabled.
void queue_entries(app::CommandMenu& menu, const app::App& app, std::optional<std::uint64_t> index) {
  auto& e = menu.entries;
  // A queue deleted while its menu is open leaves only "Create new queue".
  const bool known = index.has_value() && *index < app.queues.size();
  // The 0 only fills the commands of entries that are disabled when there is no index; it does not
  // select queue 0.
  const std::uint64_t i = index.value_or(0);
  const bool running = known && app.queue_running(i);
  e.push_back(menu.item("Start now", command::StartQueue{i}, known && !running));
  e.push_back(menu.item("Stop", command::StopQueue{i}, known && running));
  e.push_back(MenuEntry::separator());
  e.push_back(menu.item("Edit queue", command::EditQueue{i}, known));
  e.push_back(menu.item("Schedule", command::ScheduleQueue{i}, known));
  e.push_back(MenuEntry::separator());
  // The main and the synchronization queue are never deleted.
  e.push_back(menu.item("Delete", command::DeleteQueue{i}, known && i >= 2 && !running));
  e.push_back(MenuEntry::separator());
  e.push_back(menu.item("Create new queue", command::NewQueue{}, true));
}

// These three kinds of view carry a category the menu can act on. For the others tree_menu
// disables Browse, Properties and Delete, and leaves "Add category" enabled.
std::optional<model::Category> row_category(const DownloadsView& view) {
  switch (view.kind) {
  case DownloadsView::Kind::cat:
  case DownloadsView::Kind::unfinished:
  case DownloadsView::Kind::finished:
    return view.category;
  default:
    return std::nullopt;
  }
}

} // namespace

void file_menu(PopupMenus& menus, ContextMenuRequest request) {
  // Counted up before use, so the first request gets generation 1 and none shares the default 0. A
  // second click on the same spot still gets a new number, and with it a new popup id.
  request.generation = ++menus.serial;
  menus.request = request;
}

void file_tree_menu(PopupMenus& menus, const TreeMenuRequest& request) {
  ContextMenuRequest r;
  r.kind = MenuKind::tree;
  r.tree = request.target;
  r.x = request.x;
  r.y = request.y;
  // Goes through file_menu rather than writing menus.request itself, so that the tree's request
  // gets its serial too.
  file_menu(menus, r);
}

app::CommandMenu tree_menu(const app::App& app, const TreeTarget& target) {
  app::CommandMenu menu;
  // The header has to be handled first, as the code below dereferences target.view.
  if (target.is_header()) {
    queue_entries(menu, app, std::nullopt);
    return menu;
  }
  const DownloadsView& view = *target.view;
  if (view.kind == DownloadsView::Kind::queue) {
    queue_entries(menu, app, view.queue);
    return menu;
  }
  const std::optional<model::Category> category = row_category(view);
  // A default category stands in when the row has none; the entries that carry it are disabled
  // then, so it is never the target of a choice.
  const model::Category c = category.value_or(model::Category{});
  const bool fixed = c.kind == CategoryKind::general || c.kind == CategoryKind::torrents;
  auto& e = menu.entries;
  e.push_back(menu.item("Browse", command::Browse{c}, category.has_value()));
  e.push_back(menu.item("Properties", command::CategoryProps{c}, category.has_value()));
  e.push_back(MenuEntry::separator());
  e.push_back(menu.item("Add category", command::AddCategory{}, true));
  e.push_back(menu.item("Delete", command::DeleteCategory{c}, category.has_value() && !fixed));
  return menu;
}

app::CommandMenu column_menu(const MenuInputs& inputs) {
  app::CommandMenu menu;
  auto& e = menu.entries;
  for (std::size_t column = 0; column < list::k_column_count; ++column) {
    // Column 1 is listed as "Queue" whatever title k_columns gives it.
    const std::string_view title = column == 1 ? std::string_view("Queue") : list::k_columns[column].title;
    // The popup translates in the context "menu"; a column's title is
    // translated as a column, so the entry carries the finished text.
    const std::string_view shown = menu.keep(app::doubled_ampersands(i18n::tr_in("column", title)));
    // File Name is always shown.
    e.push_back(
        menu.item(shown, command::ToggleColumn{column}, column != 0, column == 0 || inputs.visible[column]));
  }
  e.push_back(MenuEntry::separator());
  e.push_back(menu.item("Clear all &filters", command::ClearFilters{},
                        inputs.workspace_filter || inputs.column_filter_set));
  e.push_back(menu.item("&Reset columns", command::ResetColumns{}, true));
  return menu;
}

app::CommandMenu torrent_menu() {
  app::CommandMenu menu;
  auto& e = menu.entries;
  e.push_back(menu.item("Open &torrent file...", command::OpenTorrentFile{}, true));
  e.push_back(menu.item("Add &magnet link...", command::AddMagnet{}, true));
  e.push_back(menu.item("&RSS feeds...", command::RssFeeds{false}, true));
  e.push_back(MenuEntry::separator());
  e.push_back(menu.item("Torrent setti&ngs...", command::TorrentSettings{}, true));
  return menu;
}

app::CommandMenu drop_target_menu() {
  app::CommandMenu menu;
  auto& e = menu.entries;
  e.push_back(menu.item("Show Kestrun Download Manager", command::ShowMain{}, true));
  e.push_back(menu.item("&Add new download", command::AddUrl{}, true));
  e.push_back(MenuEntry::separator());
  e.push_back(menu.item("Hide drop target", command::ToggleDropTarget{}, true));
  return menu;
}

std::optional<app::CommandMenu> request_menu(const app::App& app, const ContextMenuRequest& request,
                                             const MenuInputs& inputs) {
  switch (request.kind) {
  case MenuKind::view:
    // An empty std::function throws when called, so the builder is tested first. Without one the
    // result is nullopt, which makes show_popup_menu end the request. The queue's builder is
    // treated the same way.
    if (inputs.view_menu)
      return inputs.view_menu(app);
    return std::nullopt;
  case MenuKind::columns:
    return column_menu(inputs);
  case MenuKind::list:
    // The downloads list shows its own menus.
    return std::nullopt;
  case MenuKind::queue:
    if (inputs.queue_menu)
      return inputs.queue_menu(app, request.start);
    return std::nullopt;
  case MenuKind::torrent:
    return torrent_menu();
  case MenuKind::drop_target:
    return drop_target_menu();
  case MenuKind::tree:
    return tree_menu(app, request.tree);
  case MenuKind::overflow:
    return overflow_menu(app, request.row, request.first_hidden);
  case MenuKind::none:
    break;
  }
  return std::nullopt;
}

std::optional<ChosenCommand> show_popup_menu(const app::App& app, PopupMenus& menus,
                                             const MenuInputs& inputs) {
  // A reference, so setting the kind to none below ends the request kept in menus and not a copy
  // of it.
  ContextMenuRequest& request = menus.request;
  if (request.kind == MenuKind::none)
    return std::nullopt;
  // Built again each frame the popup is open, so entries enable and disable as the App changes
  // under the open menu.
  std::optional<app::CommandMenu> menu = request_menu(app, request, inputs);
  if (!menu) {
    request.kind = MenuKind::none;
    return std::nullopt;
  }
  // The generation stays the same for the life of a request, which lets the popup keep its id from
  // frame to frame.
  const std::string id = fmt::format("popup-{}", request.generation);
  const chrome::MenuOutcome outcome = chrome::menu_popup(id, request.x, request.y, menu->entries);
  switch (outcome.kind) {
  // Both outcomes leave the request in place, so the menu is shown again next frame.
  case chrome::MenuOutcome::Kind::open:
  case chrome::MenuOutcome::Kind::neighbour:
    return std::nullopt;
  case chrome::MenuOutcome::Kind::dismissed:
    request.kind = MenuKind::none;
    return std::nullopt;
  case chrome::MenuOutcome::Kind::chosen:
    break;
  }
  const bool download_menu = request.kind == MenuKind::list && request.row_hit;
  const std::uint64_t clicked = request.download;
  // Cleared before the command is looked up, so a choice that yields no command closes the menu as
  // well.
  request.kind = MenuKind::none;
  // The action is resolved by the very menu whose entries were shown this frame.
  std::optional<app::UiCommand> command = menu->command(outcome.action);
  if (!command)
    return std::nullopt;
  return ChosenCommand{*command, download_menu, download_menu ? clicked : 0};
}

} // namespace tov::main_window
