/*
 * Builds the menu bar's menus afresh from the App's present state. main_menu_bar picks a builder
 * by index, and the builder makes its entries through the one CommandMenu it is handed, which also
 * turns an entry's action back into its command. The App is only read here, so what is enabled or
 * checked is a snapshot taken at the time of the call. The queue and view lists have external
 * linkage, so other menus can show the same entries as the ones nested here.
 */
#include "app/mainwin/main_menu.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "app/core/actions/remove.hpp"
#include "app/core/actions/selected.hpp"
#include "app/core/app/zoom.hpp"
#include "app/core/health/renderer_plan.hpp"
#include "app/mainwin/context_menu.hpp"
#include "app/model/category_lookup.hpp"
#include "app/settings/display_order.hpp"
#include "app/theme/theme.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::main_window {
namespace {

using app::CommandMenu;
using chrome::MenuEntry;
using model::DownloadStatus;
using settings::DownloadsView;
namespace command = app::command;

// Looks the selection's ids up in the App and skips those it doesn't find. The result can
// therefore be shorter than the selection, and it holds no null pointer, which `any` and file_menu
// rely on when they dereference.
std::vector<const model::Item*> selected(const app::App& app) {
  std::vector<const model::Item*> items;
  for (auto id : app::target_ids(app.selection, false, 0))
    if (const auto* item = app.find(id))
      items.push_back(item);
  return items;
}

// False for an empty list, so with nothing selected the File menu's entries come out disabled.
template <class Pred> bool any(const std::vector<const model::Item*>& items, Pred pred) {
  return std::ranges::any_of(items, [&](const model::Item* item) { return pred(*item); });
}

// Looks at every download, selected or not, for the commands that act on the whole list.
bool any_running(const app::App& app) {
  return std::ranges::any_of(app.items, &model::Item::is_running);
}

// Decides whether Download Now has something to do for this download. A finished one normally
// doesn't count, but a finished gallery does: complete with a gallery gives true, complete without
// one gives false.
bool resumable(const model::Item& item) {
  // Tested first, so a running download is refused whatever its status says.
  if (item.is_running())
    return false;
  return item.status == DownloadStatus::queued || item.status == DownloadStatus::stopped ||
         item.status == DownloadStatus::error ||
         (item.status == DownloadStatus::complete && item.gallery.has_value());
}

// An ampersand in a label marks the access key of the letter after it. In `item` the first flag
// enables the entry and the optional second one checks it.
std::vector<MenuEntry> tasks_menu(CommandMenu& m, const app::App& app) {
  std::vector<MenuEntry> e;
  e.push_back(m.item("&Add new download", command::AddUrl{}, true));
  e.push_back(m.item("Open &torrent file...", command::OpenTorrentFile{}, true));
  e.push_back(m.item("Add &magnet link...", command::AddMagnet{}, true));
  e.push_back(m.item("Torrent setti&ngs...", command::TorrentSettings{}, true));
  e.push_back(m.item("Add &batch download", command::Batch{false}, true));
  e.push_back(m.item("Add batch download from &clipboard", command::Batch{true}, true));
  e.push_back(m.item("Download &video from a page...", command::VideoPage{}, true));
  e.push_back(m.item("&Link grabber...", command::LinkGrabber{}, true));
  e.push_back(m.item("&RSS feeds...", command::RssFeeds{false}, true));
  e.push_back(MenuEntry::separator());
  e.push_back(m.item("Show &drop target", command::ToggleDropTarget{}, true, app.settings.drop_target));
  e.push_back(MenuEntry::separator());
  // The last argument disables the whole submenu while there are no downloads to export. Import
  // has no such condition, since it is useful with an empty list too.
  e.push_back(MenuEntry::submenu("E&xport",
                                 {m.item("To &IDM export file...", command::Export{true}, true),
                                  m.item("To &text file...", command::Export{false}, true)},
                                 !app.items.empty()));
  e.push_back(MenuEntry::submenu("&Import", {m.item("From &IDM export file...", command::Import{true}, true),
                                             m.item("From &text file...", command::Import{false}, true)}));
  e.push_back(MenuEntry::separator());
  e.push_back(m.item("&Exit", command::Exit{}, true));
  return e;
}

// Works on the selection alone. In a mixed selection, say one download running and one stopped,
// Stop and Remove are both enabled, because each asks only for one download it can apply to.
std::vector<MenuEntry> file_menu(CommandMenu& m, const app::App& app) {
  const auto items = selected(app);
  const bool some_running = any(items, [](const model::Item& i) { return i.is_running(); });
  const bool some_idle = any(items, [](const model::Item& i) { return !i.is_running(); });
  // The size test has to stay first: it stops the evaluation before items[0] is read from an empty
  // vector. Two or more selected downloads also give false.
  const bool redownload =
      items.size() == 1 && !items[0]->is_running() && !items[0]->torrent && !items[0]->video;
  std::vector<MenuEntry> e;
  e.push_back(m.item("&Stop Download", command::Stop{}, some_running));
  e.push_back(m.item("&Remove", command::Remove{}, some_idle));
  e.push_back(m.item("Remove with &files", command::RemoveWithFiles{}, some_idle));
  e.push_back(m.item("&Download Now", command::Resume{}, any(items, resumable)));
  e.push_back(m.item("R&edownload", command::Redownload{}, redownload));
  return e;
}

std::vector<MenuEntry> downloads_menu(CommandMenu& m, const app::App& app) {
  // This and the test for finished downloads cover the whole list, including downloads that a
  // filter hides. Select all is the exception and depends on the rows in view.
  const bool some_running = any_running(app);
  const bool some_finished = std::ranges::any_of(
      app.items, [](const model::Item& i) { return i.status == DownloadStatus::complete; });
  // The rows the list shows: a status tab, a search or a column filter that
  // hides every download leaves nothing to select.
  const bool some_in_view = !app::ids_in_view(app).empty();
  std::vector<MenuEntry> e;
  e.push_back(m.item("&Pause All", command::StopAll{}, some_running));
  e.push_back(m.item("&Stop All", command::StopAll{}, some_running));
  e.push_back(MenuEntry::separator());
  e.push_back(m.item("&Delete All Completed", command::DeleteCompleted{}, some_finished));
  e.push_back(MenuEntry::separator());
  e.push_back(m.item("Find (Ctrl-F)", command::Find{}, true));
  e.push_back(m.item("Find Next (F3)", command::FindNext{}, true));
  e.push_back(m.item("Select &all", command::SelectAll{}, some_in_view));
  e.push_back(MenuEntry::separator());
  e.push_back(m.item("S&cheduler", command::Scheduler{}, true));
  e.push_back(MenuEntry::submenu("Start &queue", queue_menu_entries(m, app, true)));
  e.push_back(MenuEntry::submenu("S&top queue", queue_menu_entries(m, app, false)));
  e.push_back(MenuEntry::separator());
  // One flag checks one of the two entries and its negation the other, so exactly one of Turn on
  // and Turn off is checked.
  const bool on = app.settings.speed_limit_on;
  e.push_back(MenuEntry::submenu(
      "Speed &Limiter", {m.item("Turn o&n", command::LimiterOn{}, true, on),
                         m.item("Turn of&f", command::LimiterOff{}, true, !on), MenuEntry::separator(),
                         m.item("S&ettings...", command::LimiterSettings{}, true)}));
  e.push_back(MenuEntry::separator());
  e.push_back(m.item("&Options", command::Options{}, true));
  return e;
}

// A row of the Theme menu: the label is what is shown, the id is what the command carries and the
// setting is compared with.
struct ThemeChoice {
  std::string_view label;
  std::string_view id; // empty: a separator
};
// The order here is the order in the menu. Keep the array's size in step with its rows: a size too
// large leaves trailing rows with empty ids, and theme_menu would turn those into extra
// separators.
constexpr std::array<ThemeChoice, 12> k_themes = {{
    {"Kestrun Oressa", "oressa"},
    {"Kestrun", "kestrun"},
    {"Classic", "classic"},
    {"Native", "native"},
    {"High contrast", "high-contrast"},
    {"", ""},
    {"Metro", "metro"},
    {"Adwaita", "adwaita"},
    {"Breeze", "breeze"},
    {"Luna", "luna"},
    {"Aero", "aero"},
    {"Aqua", "aqua"},
}};

// Built-in themes come first, then the themes from files. If the stored id matches none of them,
// no entry is checked.
MenuEntry theme_menu(CommandMenu& m, const app::App& app) {
  std::vector<MenuEntry> e;
  for (const ThemeChoice& t : k_themes) {
    if (t.id.empty()) {
      e.push_back(MenuEntry::separator());
      continue;
    }
    // Compared exactly: "Oressa" is not "oressa".
    e.push_back(m.radio(t.label, command::Theme{std::string(t.id)}, app.settings.theme == t.id));
  }
  // Then the themes read from files, by their own names, checked by the same
  // exact rule.
  bool first_file = true;
  // The separator is added on the first pass only. With no file themes the loop doesn't run at
  // all, so two separators never end up next to each other before "Add a theme file".
  for (const app::App::FileTheme& theme : app.file_themes) {
    if (std::exchange(first_file, false))
      e.push_back(MenuEntry::separator());
    // A file theme's name is free text, so its ampersands are doubled: "R&B" is to show as written
    // and not make B an access key. Text made at run time goes through `keep`, while the literals
    // used elsewhere live as long as the program.
    e.push_back(m.radio(m.keep(app::doubled_ampersands(theme.name)), command::Theme{theme.id},
                        app.settings.theme == theme.id));
  }
  e.push_back(MenuEntry::separator());
  e.push_back(m.item("Add a theme file\u2026", command::AddThemeFile{}, true));
  e.push_back(m.item("Open themes folder", command::OpenThemesFolder{}, true));
  return MenuEntry::submenu("Theme", std::move(e));
}

MenuEntry size_menu(CommandMenu& m, const app::App& app) {
  // The radios below compare for equality, so the zoom is first snapped to a listed size.
  // Otherwise a zoom between two sizes would leave the menu with nothing checked.
  const std::uint16_t current = snap_zoom_percent(app.interface_zoom);
  std::vector<MenuEntry> e;
  for (std::uint16_t size : k_zoom_sizes) {
    // The formatter is given a fraction, so a size of 125 is passed as 1.25.
    const auto label = m.keep(i18n::format_percent(double(size) / 100.0, 0));
    e.push_back(m.radio(label, command::InterfaceSize{size}, size == current));
  }
  return MenuEntry::submenu("&Interface size", std::move(e));
}

// The checked radio follows the stored setting, not the renderer that is drawing now. Where the
// two can differ, disabled lines below the radios explain why.
MenuEntry renderer_menu(CommandMenu& m, const app::App& app) {
  const bool direct3d = app.settings.renderer == settings::RendererKind::direct3d;
  // Where Direct3D cannot draw the choice stays visible but cannot be
  // taken; a Direct3D choice already stored is kept as it is, for a
  // build that can honour it.
  const bool direct3d_here = renderer::drawable_here(renderer::AttemptKind::direct3d_hardware);
  std::vector<MenuEntry> e;
  // Kept in a variable because its enabled state and hover text are still to be adjusted before it
  // joins the list. It can end up checked and disabled at once: the user may then switch to OpenGL
  // but not back.
  MenuEntry choice = m.radio("Direct3D", command::DrawWith{settings::RendererKind::direct3d}, direct3d);
  choice.enabled = direct3d_here;
  if (!direct3d_here)
    choice.hover = "Not on Linux: OpenGL is the one renderer here";
  e.push_back(std::move(choice));
  e.push_back(m.radio("OpenGL", command::DrawWith{settings::RendererKind::opengl}, !direct3d));
  if (direct3d) {
    e.push_back(MenuEntry::separator());
    if (direct3d_here) {
      // OpenGL draws this run: the choice waits for the next start.
      e.push_back(m.item("Applies the next time TOV starts", command::Nothing{}, false));
    } else {
      e.push_back(m.item("Direct3D didn't start here: OpenGL draws", command::Nothing{}, false));
      e.push_back(m.item("No graphics card here has a driver for it", command::Nothing{}, false));
    }
  }
  return MenuEntry::submenu("Draw with", std::move(e));
}

// Appends the entries in menu order, then inserts the theme, size and renderer submenus into the
// middle at the end.
std::vector<MenuEntry> view_menu(CommandMenu& m, const app::App& app) {
  std::vector<MenuEntry> e;
  if (workspace_in_effect(app))
    e.push_back(MenuEntry::submenu("Categories and queues", view_menu_entries(m, app)));
  else
    e.push_back(m.item(app.categories_panel_shown ? "Hide &categories" : "Show &categories",
                       command::ToggleCategories{}, true));
  // Can be used only under a theme of the Oressa family. Under another theme it is both disabled
  // and unchecked, even if the setting is on.
  e.push_back(m.item("Downloads workspace", command::ToggleDownloadsWorkspace{}, theme::is_oressa_family(),
                     workspace_in_effect(app)));
  const auto& layout = app.workspace ? app.workspace_columns : app.columns;
  // The conditional yields a temporary optional, and binding it to a const reference keeps it
  // alive to the end of the function. A layout that was never saved and one without a sort both
  // come out empty.
  const auto& sort = layout ? layout->sort : std::nullopt;
  // The pair holds the column and whether the order is ascending: (3, true) gives column 3
  // ascending, (3, false) descending, and an empty sort gives column 0 and unsorted.
  e.push_back(main_window::sort_menu(m, sort ? sort->first : 0,
                                     !sort          ? model::SortDirection::unsorted
                                     : sort->second ? model::SortDirection::ascending
                                                    : model::SortDirection::descending));
  e.push_back(MenuEntry::submenu("Toolbar", {}, false));
  e.push_back(MenuEntry::submenu("&Tray icon", {}, false));
  e.push_back(m.item("C&ustomize URL List...", command::Nothing{}, false));
  e.push_back(m.item("Dark Mode support", command::ToggleDarkMode{}, true, app.settings.dark_mode_support));
  e.push_back(m.item("Always dark", command::ToggleAlwaysDark{}, true, app.settings.always_dark));
  e.push_back(MenuEntry::submenu("Font", {}, false));
  e.push_back(MenuEntry::separator());
  e.push_back(m.item("&Language...", command::ChooseLanguage{}, true));
  // The three choices go right after "Always dark".
  auto always_dark = std::ranges::find_if(e, [&](const MenuEntry& entry) {
    // Found by its command, so neither translating the label nor moving the entry breaks the
    // search. The lookup must go through the same `m` that made the entry, and its result is
    // tested before use.
    auto command = m.command(entry.action);
    return entry.kind == MenuEntry::Kind::command && command && command->is<command::ToggleAlwaysDark>();
  });
  // Stepping past end() would be undefined, so if the entry is missing the submenus go at the end.
  // Don't append to `e` between here and the insert, as growth would invalidate the iterator.
  const auto at = always_dark == e.end() ? e.end() : always_dark + 1;
  e.insert(at, {theme_menu(m, app), size_menu(m, app), renderer_menu(m, app)});
  return e;
}

// Takes no App, as nothing in this menu depends on the program's state.
std::vector<MenuEntry> help_menu(CommandMenu& m) {
  std::vector<MenuEntry> e;
  e.push_back(m.item("H&elp contents", command::HelpPage{"README.md"}, true));
  e.push_back(m.item("&Tutorials", command::HelpPage{"README.md#tutorials"}, true));
  e.push_back(m.item("&Scheduler and queues", command::HelpPage{"queues-and-scheduler.md"}, true));
  e.push_back(m.item("&Video downloads", command::HelpPage{"video.md"}, true));
  e.push_back(m.item("&Keyboard shortcuts", command::Shortcuts{}, true));
  e.push_back(MenuEntry::separator());
  e.push_back(m.item("Tolvane &Home Page", command::HelpPage{""}, true));
  e.push_back(m.item("&Report a problem", command::ReportProblem{}, true));
  e.push_back(MenuEntry::separator());
  e.push_back(m.item("Check for &updates...", command::CheckUpdates{}, true));
  e.push_back(MenuEntry::separator());
  e.push_back(m.item("&About Kestrun Download Manager", command::About{}, true));
  e.push_back(m.item("Tell a &friend", command::TellFriend{}, true));
  e.push_back(m.item("Support &TOV", command::Support{}, true));
  return e;
}

} // namespace

// The setting alone isn't enough. It may stay on while a theme of another family is active, and
// the workspace is then not in effect.
bool workspace_in_effect(const app::App& app) {
  return app.settings.kestrun_workspace && theme::is_oressa_family();
}

// Serves both directions, chosen by `start`. The commands name a queue by its position in
// app.queues, so the entries are good only while that order stands.
std::vector<MenuEntry> queue_menu_entries(CommandMenu& menu, const app::App& app, bool start) {
  std::vector<MenuEntry> entries;
  for (std::size_t index = 0; index < app.queues.size(); ++index) {
    // Translated first and doubled after, so an ampersand that comes from the translation is
    // covered too. Only the name is doubled, before it goes into the sentence: "A&B" gives "Start
    // A&&B".
    const std::string name = app::doubled_ampersands(i18n::tr(app.queues[index].name));
    const std::string label =
        i18n::format_named(i18n::tr(start ? "Start {queue}" : "Stop {queue}"), {{"queue", name}});
    // A running queue can only be stopped and an idle one only started: running with `start` true
    // gives false, running with `start` false gives true.
    const bool enabled = app.queue_running(index) != start;
    entries.push_back(start ? menu.item(menu.keep(label), command::StartQueue{index}, enabled)
                            : menu.item(menu.keep(label), command::StopQueue{index}, enabled));
  }
  return entries;
}

// The check mark goes to the entry equal to the stored view. With no view stored, All Downloads is
// checked.
std::vector<MenuEntry> view_menu_entries(CommandMenu& menu, const app::App& app) {
  const DownloadsView current = app.settings.view.value_or(DownloadsView::all());
  std::vector<MenuEntry> e;
  const auto choice = [&](std::string_view label, DownloadsView view) {
    e.push_back(menu.item(label, command::ShowView{view}, true, current == view));
  };
  choice("All Downloads", DownloadsView::all());
  choice("Unfinished", DownloadsView::unfinished());
  choice("Finished", DownloadsView::finished());
  e.push_back(MenuEntry::separator());
  for (const model::Category& category : model::all_categories()) {
    const auto label = menu.keep(app::doubled_ampersands(i18n::tr(model::category_name(category))));
    choice(label, DownloadsView::cat(category));
  }
  e.push_back(MenuEntry::separator());
  // Queue views are identified by index, like the queue commands, so two queues of the same name
  // remain separate choices.
  for (std::size_t index = 0; index < app.queues.size(); ++index) {
    const auto label = menu.keep(app::doubled_ampersands(i18n::tr(app.queues[index].name)));
    choice(label, DownloadsView::queue_at(index));
  }
  return e;
}

// The index is the menu's place in the bar, from 0. An index of 4 or more gives the Help menu, not
// an empty one.
app::CommandMenu main_menu_bar(const app::App& app, std::size_t index) {
  CommandMenu menu;
  switch (index) {
  case 0:
    menu.entries = tasks_menu(menu, app);
    break;
  case 1:
    menu.entries = file_menu(menu, app);
    break;
  case 2:
    menu.entries = downloads_menu(menu, app);
    break;
  case 3:
    menu.entries = view_menu(menu, app);
    break;
  default:
    menu.entries = help_menu(menu);
    break;
  }
  // Entries and the commands behind their actions leave together in one object. The entries alone
  // would not be enough to carry out a choice.
  return menu;
}

} // namespace tov::main_window
