// The five menus of the main window's menu bar: which entries are enabled
// or ticked for a given list and selection, the commands they carry, and
// the names from data that must not turn into access keys.

#include "app/mainwin/main_menu.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/action_support.hpp"
#include "app/app_support.hpp"
#include "app/mainwin/main_window.hpp"
#include "app/shell/frame_step.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "support/temp_dir.hpp"

namespace tov::main_window {
namespace {

using app::CommandMenu;
using chrome::MenuEntry;
using model::DownloadStatus;

// Labels are compared whole, access-key ampersands included, so "&Remove" is found and "Remove" is
// not. The pointer returned leads into the vector passed in and dies with it, so callers keep the
// menu in a variable while they read the entry. Null means no level holds the label.
const MenuEntry* find(const std::vector<MenuEntry>& entries, std::string_view label) {
  for (const auto& entry : entries)
    if (entry.label == label)
      return &entry;
  // Submenus are entered after the whole level has been tried, so an outer entry wins over a
  // nested one with the same label.
  for (const auto& entry : entries)
    if (const auto* inner = find(entry.entries, label))
      return inner;
  return nullptr;
}

// An id that no built-in has leaves the installed theme as it was, without failing the test.
void use_theme(std::string_view id) {
  for (const auto* theme : theme::builtin_themes())
    if (theme->id == id)
      theme::install_theme(*theme);
}

// Six downloads stand for the kinds the menus tell apart, and the tests name them by id: 1
// finished, 2 stopped, 3 a finished gallery, 4 a torrent, 5 a video, 6 running with a fake task
// behind it. Changing one here changes what the selection table below means.
class MainMenu : public app::test::AppTest {
protected:
  void SetUp() override {
    app_ = make();
    add(1, "done.zip", DownloadStatus::complete);
    add(2, "half.bin", DownloadStatus::stopped);
    add(3, "album", DownloadStatus::complete).gallery.emplace();
    add(4, "seed.iso", DownloadStatus::stopped).torrent.emplace();
    add(5, "clip.mp4", DownloadStatus::stopped).video.emplace();
    task_ = app::test::run_fake(add(6, "live.iso", DownloadStatus::downloading), model::TaskKind::engine_job);
  }
  void TearDown() override {
    // The installed theme is shared by the whole process, so one set by use_theme would otherwise
    // carry over into the next test.
    theme::install_theme(theme::classic_theme());
    app_.reset();
    app::test::AppTest::TearDown();
  }
  // The reference is to the item inside the app's list. SetUp uses it at once to turn the download
  // into a gallery, torrent or video, before another add can append to that list.
  model::Item& add(std::uint64_t id, std::string name, DownloadStatus status) {
    auto item = app::test::plain_item(id);
    item.file_name = std::move(name);
    item.status = status;
    app_->items.push_back(std::move(item));
    return app_->items.back();
  }
  void select(std::vector<std::uint64_t> ids) { app_->selection.ids = std::move(ids); }
  // Enabled and checked of the entry of that label in menu `index`.
  std::pair<bool, bool> state(std::size_t index, std::string_view label) {
    // The menu is built anew on each call, so changes to the app since the last call count. It is
    // stored in the fixture to keep the entry alive while its flags are read.
    menu_ = main_menu_bar(*app_, index);
    const auto* entry = find(menu_.entries, label);
    EXPECT_NE(entry, nullptr) << label;
    // A missing label has already failed the test above; the pair of false values just avoids
    // following a null pointer. A check that expects a disabled entry therefore cannot pass
    // unnoticed on a misspelt label.
    return entry ? std::pair{entry->enabled, entry->checked} : std::pair{false, false};
  }
  bool enabled(std::size_t index, std::string_view label) { return state(index, label).first; }

  std::unique_ptr<app::App> app_;
  std::shared_ptr<app::test::FakeTask> task_;
  CommandMenu menu_;
};

// The mixed selections show how the rules combine. For {6, 2}, one running row is enough for Stop
// and one row at rest is enough for Remove, though {6} alone cannot be removed. Redownload is
// stricter: on for {2}, it goes off for {1, 2}.
TEST_F(MainMenu, FileMenuFollowsTheSelection) {
  struct Case {
    std::vector<std::uint64_t> selected;
    std::string_view label;
    bool enabled;
  } cases[] = {
      {{}, "&Stop Download", false},     {{}, "&Remove", false},
      {{}, "Remove with &files", false}, {{}, "&Download Now", false},
      {{}, "R&edownload", false},        {{6, 2}, "&Stop Download", true},
      {{6, 2}, "&Remove", true},         {{6, 2}, "Remove with &files", true},
      {{6}, "&Remove", false},           {{1}, "&Download Now", false}, // finished, not a gallery
      {{3}, "&Download Now", true},                                     // a finished gallery resumes
      {{2}, "&Download Now", true},      {{2}, "R&edownload", true},
      {{1, 2}, "R&edownload", false},    {{4}, "R&edownload", false}, // torrent
      {{5}, "R&edownload", false},                                    // video
      {{6}, "R&edownload", false},                                    // running
  };
  for (const auto& c : cases) {
    // This replaces the selection of the case before, so the order of the cases does not matter.
    select(c.selected);
    EXPECT_EQ(enabled(1, c.label), c.enabled) << c.label << " with " << c.selected.size() << " selected";
  }
}

TEST_F(MainMenu, ListWideEntries) {
  EXPECT_TRUE(enabled(0, "E&xport"));
  EXPECT_TRUE(enabled(2, "&Pause All"));
  EXPECT_TRUE(enabled(2, "&Delete All Completed"));
  EXPECT_TRUE(enabled(2, "Select &all"));
  // An empty list: nothing to export, pause or select; import stays.
  task_.reset();
  // The selection was empty from the start, so the entries below change because of the list alone.
  app_->items.clear();
  EXPECT_FALSE(enabled(0, "E&xport"));
  EXPECT_TRUE(enabled(0, "&Import"));
  EXPECT_FALSE(enabled(2, "&Pause All"));
  EXPECT_FALSE(enabled(2, "&Stop All"));
  EXPECT_FALSE(enabled(2, "&Delete All Completed"));
  EXPECT_FALSE(enabled(2, "Select &all"));
  EXPECT_TRUE(enabled(2, "Find (Ctrl-F)"));
}

// "Select all" follows the rows the main window's list shows, not only the
// view: with the workspace's search matching no download it is disabled.
TEST_F(MainMenu, SelectAllFollowsTheRowsShown) {
  main_window::MainWindow window;
  // This ties the app to a window that lives in this test's scope, while the app lives on until
  // TearDown. The checks below use EXPECT, as a failing ASSERT would return early and skip the
  // disconnect at the end.
  main_window::connect_list(*app_, window);
  window.list_view.workspace = true;
  EXPECT_TRUE(enabled(2, "Select &all"));
  // The downloads and the view stay as they were; just the search text changes, so the entry must
  // be looking at the filtered rows.
  window.list_view.search = "no download is called this";
  EXPECT_FALSE(enabled(2, "Select &all")) << "every row filtered out";
  window.list_view.search.clear();
  EXPECT_TRUE(enabled(2, "Select &all"));
  main_window::disconnect_list(*app_);
}

TEST_F(MainMenu, EntriesCarryTheirCommands) {
  struct Case {
    std::size_t menu;
    std::string_view label;
    app::UiCommand command;
  } cases[] = {
      {0, "&Add new download", app::command::AddUrl{}},
      {0, "Add batch download from &clipboard", app::command::Batch{true}},
      {0, "To &IDM export file...", app::command::Export{true}},
      {0, "From &text file...", app::command::Import{false}},
      {0, "&RSS feeds...", app::command::RssFeeds{false}},
      {0, "&Exit", app::command::Exit{}},
      {2, "&Pause All", app::command::StopAll{}},
      {2, "&Stop All", app::command::StopAll{}},
      {2, "Turn of&f", app::command::LimiterOff{}},
      {3, "Always dark", app::command::ToggleAlwaysDark{}},
      {3, "175%", app::command::InterfaceSize{175}},
      {3, "Kestrun Oressa", app::command::Theme{"oressa"}},
      {4, "&Tutorials", app::command::HelpPage{"README.md#tutorials"}},
      {4, "Tolvane &Home Page", app::command::HelpPage{""}},
      {9, "Support &TOV", app::command::Support{}}, // any index past the end: Help
  };
  for (const auto& c : cases) {
    auto menu = main_menu_bar(*app_, c.menu);
    const auto* entry = find(menu.entries, c.label);
    ASSERT_NE(entry, nullptr) << c.label;
    // An action has meaning within the menu that made it, so the command is asked of the same
    // object the entry was found in.
    EXPECT_EQ(menu.command(entry->action), c.command) << c.label;
  }
}

TEST_F(MainMenu, QueueNamesStayPlainText) {
  // A single ampersand in a label marks an access key, so the name must come out with it doubled
  // to be drawn as one.
  app_->queues[0].name = "Night & day";
  app_->set_queue_running(1, true);
  // The three calls below add their commands to this one menu. An action from the second call must
  // still lead to its own command after the first has filled in others.
  CommandMenu menu;
  auto start = queue_menu_entries(menu, *app_, true);
  auto stop = queue_menu_entries(menu, *app_, false);
  // There is one entry for each queue, in queue order, so the same index means the same queue in
  // both lists: 0 is idle and 1 is running.
  ASSERT_EQ(start.size(), app_->queues.size());
  EXPECT_EQ(start[0].label, "Start Night && day");
  EXPECT_TRUE(start[0].enabled);
  EXPECT_FALSE(start[1].enabled) << "already running";
  EXPECT_FALSE(stop[0].enabled);
  EXPECT_TRUE(stop[1].enabled);
  EXPECT_EQ(menu.command(stop[1].action), app::UiCommand(app::command::StopQueue{1}));
  auto views = view_menu_entries(menu, *app_);
  EXPECT_NE(find(views, "Night && day"), nullptr);
  EXPECT_TRUE(find(views, "All Downloads")->checked);
}

TEST_F(MainMenu, ViewMenuChoices) {
  // The theme id is compared exactly.
  app_->settings.theme = "Oressa";
  EXPECT_FALSE(state(3, "Kestrun Oressa").second);
  app_->settings.theme = "oressa";
  EXPECT_TRUE(state(3, "Kestrun Oressa").second);

  // The interface scale times 100, rounded, then the nearest size.
  app_->interface_zoom = 1.12F;
  // 1.12 gives 112, which is 12 from 100 and 13 from 125, so 100% is ticked. 1.13 gives 113, with
  // the distances the other way round, and 125% takes over.
  EXPECT_TRUE(state(3, "100%").second);
  app_->interface_zoom = 1.13F;
  EXPECT_TRUE(state(3, "125%").second);
  EXPECT_FALSE(state(3, "100%").second);

  // Outside the design-system family the workspace is greyed and unticked.
  app_->settings.kestrun_workspace = true;
  // The stored theme is already "oressa" here, yet the entry is greyed: it follows the theme
  // installed in the process, not the setting. The stored workspace choice is true throughout, and
  // its tick appears once use_theme has run.
  EXPECT_EQ(state(3, "Downloads workspace"), (std::pair{false, false}));
  // The menu is a temporary that ends with this statement, so the pointer is tested for null and
  // not followed.
  EXPECT_NE(find(main_menu_bar(*app_, 3).entries, "Hide &categories"), nullptr);
  use_theme("kestrun");
  EXPECT_EQ(state(3, "Downloads workspace"), (std::pair{true, true}));
  EXPECT_NE(find(main_menu_bar(*app_, 3).entries, "Categories and queues"), nullptr);

  // "Theme", "Interface size" and "Draw with" follow "Always dark".
  auto menu = main_menu_bar(*app_, 3);
  // The position is needed to check the neighbours, and find would give just the entry. If "Always
  // dark" is missing, the walk stops at the size and the assertion below ends the test before any
  // index is used.
  std::size_t at = 0;
  while (at < menu.entries.size() && menu.entries[at].label != "Always dark")
    ++at;
  ASSERT_LT(at + 3, menu.entries.size());
  EXPECT_EQ(menu.entries[at + 1].label, "Theme");
  EXPECT_EQ(menu.entries[at + 2].label, "&Interface size");
  EXPECT_EQ(menu.entries[at + 3].label, "Draw with");
}

// OpenGL is the one renderer here: "Direct3D" stays in "Draw with", greyed
// with the reason under the pointer, a stored Direct3D choice is shown as
// it is and never rewritten, and the notes say that OpenGL draws.
TEST_F(MainMenu, Direct3DIsShownGreyedWhereOpenGlAloneDraws) {
  using settings::RendererKind;
  for (const std::optional<RendererKind> stored :
       {std::optional<RendererKind>(), std::optional(RendererKind::opengl),
        std::optional(RendererKind::direct3d)}) {
    app_->settings.renderer = stored;
    // An empty optional is not equal to direct3d, so a choice that was never made counts as OpenGL
    // here, just like a stored opengl.
    const bool direct3d = stored == RendererKind::direct3d;
    const auto menu = main_menu_bar(*app_, 3);
    const MenuEntry* choice = find(menu.entries, "Direct3D");
    const MenuEntry* opengl = find(menu.entries, "OpenGL");
    ASSERT_NE(choice, nullptr);
    ASSERT_NE(opengl, nullptr);
    EXPECT_FALSE(choice->enabled);
    EXPECT_EQ(choice->hover, "Not on Linux: OpenGL is the one renderer here");
    // Ticked and enabled are separate: a stored Direct3D choice shows as a ticked entry that
    // cannot be picked.
    EXPECT_EQ(choice->checked, direct3d);
    EXPECT_TRUE(opengl->enabled);
    EXPECT_EQ(opengl->checked, !direct3d);
    EXPECT_EQ(find(menu.entries, "Applies the next time TOV starts"), nullptr);
    const MenuEntry* note = find(menu.entries, "Direct3D didn't start here: OpenGL draws");
    EXPECT_EQ(note != nullptr, direct3d);
    if (note) {
      EXPECT_FALSE(note->enabled);
    }
    EXPECT_EQ(app_->settings.renderer, stored) << "the stored choice is kept";
  }
}

TEST_F(MainMenu, ThemesFromFilesFollowTheBuiltInsByTheirNames) {
  // A themes folder as the user keeps it: two theme files and a theme
  // folder, one name with an ampersand; the built-ins are not its own.
  tov::test::TempDir dir;
  const auto folder = dir.path() / "themes";
  std::filesystem::create_directories(folder / "forest");
  // Each stream is a temporary, closed at the end of its statement, so the text is on disk before
  // the folder is listed.
  std::ofstream(folder / "solarized.toml") << "name = \"Solarized\"\n";
  std::ofstream(folder / "rock.json") << R"({"name": "Rock & Roll"})";
  std::ofstream(folder / "forest" / "theme.toml") << "name = \"Forest\"\n";
  app_->file_themes = frame_step::file_themes(themefile::list_themes(folder, std::nullopt), {});
  // The count shows that the built-ins were dropped and that the folder with a theme.toml inside
  // counts as one theme.
  ASSERT_EQ(app_->file_themes.size(), 3U);
  app_->settings.theme = "solarized";

  const auto menu = main_menu_bar(*app_, 3);
  const MenuEntry* theme = find(menu.entries, "Theme");
  ASSERT_NE(theme, nullptr);
  std::vector<std::string> labels;
  for (const MenuEntry& e : theme->entries)
    labels.push_back(e.kind == MenuEntry::Kind::separator ? "-" : std::string(e.label));
  // The built-ins come first and their number is left open, so the list is read from its end: the
  // last built-in, a separator, three file themes, a separator and two file entries make eight.
  const std::vector<std::string> tail(labels.end() - 8, labels.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Aqua", "-", "Forest", "Rock && Roll", "Solarized", "-",
                                            "Add a theme file\u2026", "Open themes folder"}));
  const MenuEntry* solarized = find(theme->entries, "Solarized");
  ASSERT_NE(solarized, nullptr);
  EXPECT_TRUE(solarized->checked);
  EXPECT_EQ(solarized->kind, MenuEntry::Kind::radio);
  // The entry shows the name from the file, "Solarized", but its command carries the id
  // "solarized", the form the theme setting holds.
  EXPECT_EQ(menu.command(solarized->action), app::UiCommand(app::command::Theme{"solarized"}));
  EXPECT_FALSE(find(theme->entries, "Forest")->checked);
  EXPECT_FALSE(find(theme->entries, "Kestrun Oressa")->checked);

  // Without theme files one separator leads to the two file entries.
  app_->file_themes.clear();
  const auto plain = main_menu_bar(*app_, 3);
  const auto& entries = find(plain.entries, "Theme")->entries;
  ASSERT_GE(entries.size(), 3U);
  EXPECT_EQ(entries[entries.size() - 4].label, "Aqua");
  EXPECT_EQ(entries[entries.size() - 3].kind, MenuEntry::Kind::separator);
}

TEST(FileThemes, OnlyThoseFromAFileInTheirOrderAndTheKeptListWhenTheSame) {
  // An entry without a path is a built-in and is left out of the result. The paths are plain
  // values here; the files need not exist.
  const std::vector<themefile::ThemeEntry> entries = {
      {"classic", "Classic", std::nullopt},
      {"pywal", "pywal", std::filesystem::path("/home/user/.cache/wal/colors.json")},
      {"zen", "Zen", std::filesystem::path("/data/themes/zen.toml")},
  };
  const std::vector<app::App::FileTheme> want = {{"pywal", "pywal"}, {"zen", "Zen"}};
  EXPECT_EQ(frame_step::file_themes(entries, {}), want);
  EXPECT_EQ(frame_step::file_themes(entries, want), want);
  // The second argument is the list held so far. One that lacks pywal gives way to the full
  // result, and below, a list whose themes have all gone gives way to an empty one.
  EXPECT_EQ(frame_step::file_themes(entries, {{"zen", "Zen"}}), want);
  EXPECT_EQ(frame_step::file_themes({entries[0]}, want), std::vector<app::App::FileTheme>{});
}

} // namespace
} // namespace tov::main_window
