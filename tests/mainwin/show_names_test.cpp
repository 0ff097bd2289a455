// The show names the window layer carries out, without a window: what
// "menu" opens for its detail, the list's context menu that "menu" and
// "context" open on which download, the zoom that only off-screen runs
// take, and the existing-files question's sample.
#include "app/shell/show_names.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_support.hpp"
#include "app/core/app/asks.hpp"
#include "app/dialogs/duplicate/duplicate.hpp"
#include "app/dialogs/existing_files/existing_files.hpp"
#include "app/dialogs/grabber/grabber.hpp"
#include "support/env_guard.hpp"

namespace tov::show_names {
namespace {

using Kind = MenuShow::Kind;

// Calls menu_show alone, with no App or window. A leading number picks a menu of the bar, counted
// from 0, and the word after the colon its submenu: "1:other" keeps menu 1 but drops the unknown
// word. A detail without a number asks for the download's menu, which needs has_download;
// otherwise the bar's menu 0 is the fallback.
TEST(ShowNamesMenu, TheDetailPicksAMenu) {
  struct Case {
    const char* detail;
    bool has_download;
    // Filled in order: the kind, the bar menu's index, the submenu word, and whether the download
    // menu opens at its Torrent submenu.
    MenuShow shown;
  } cases[] = {
      {"2:theme", true, {Kind::main_menu, 2, "theme", false}},
      {"4:size", false, {Kind::main_menu, 4, "size", false}},
      {"1:draw", true, {Kind::main_menu, 1, "draw", false}},
      {"1:other", true, {Kind::main_menu, 1, "", false}},
      {"3", false, {Kind::main_menu, 3, "", false}},
      {"7", false, {Kind::main_menu, 7, "", false}},  // beyond the bar: opens nothing
      {"1x", false, {Kind::main_menu, 0, "", false}}, // not a number
      {"torrent", true, {Kind::download_menu, 0, "", true}},
      {"file", true, {Kind::download_menu, 0, "", false}},
      {"", true, {Kind::download_menu, 0, "", false}},
      {"torrent", false, {Kind::main_menu, 0, "", false}}, // no download: the first menu
      {"", false, {Kind::main_menu, 0, "", false}},
  };
  // Both inputs are printed on failure because "torrent" and the empty detail each appear twice,
  // differing only in has_download.
  for (const Case& c : cases)
    EXPECT_EQ(menu_show(c.detail, c.has_download), c.shown) << c.detail << " " << c.has_download;
}

// Holds what carry_out reads and changes. The members keep their state between run calls of one
// test, so a later call meets what an earlier one left; each test gets a fresh fixture.
class ShowNamesState : public app::test::AppTest {
protected:
  void SetUp() override { offscreen_.emplace("TOV_OFFSCREEN", nullptr); }
  void TearDown() override { offscreen_.reset(); }
  // Queues the requests, then carries them out in one pass. The ASSERT inside needs a void
  // function and ends only run, not the test that called it.
  void run(app::App& app, std::vector<app::ShowRequest> requests) {
    for (auto& request : requests) {
      ASSERT_TRUE(app::window_layer_name(request.name)) << request.name;
      shown.pending.push_back(std::move(request));
    }
    carry_out(app, shown, states, window, nullptr);
    // The queue must end empty even when a request opened nothing, as with "menu" and detail "9".
    EXPECT_TRUE(shown.pending.empty());
  }
  static model::Item item(std::uint64_t id, std::string name, model::DownloadStatus status) {
    model::Item made = app::test::plain_item(id);
    made.file_name = std::move(name);
    made.status = status;
    return made;
  }
  ShownWindows shown;
  dialogs::DialogStates states;
  main_window::MainWindow window;
  // The off-screen switch: unset unless a case sets it.
  std::optional<tov::test::EnvGuard> offscreen_;
};

TEST_F(ShowNamesState, MenuOpensTheFirstDownloadsMenuOrAMenuOfTheBar) {
  auto app = make();
  run(*app, {{"menu", "file"}});
  EXPECT_FALSE(window.list_view.menu) << "no download: no download menu";
  // keyboard_menu is an optional, so equal to 0 means the first menu is open, not that none is.
  EXPECT_EQ(window.menu.keyboard_menu, 0U);

  // Cleared so that the check below, that "torrent" leaves the bar closed, does not see the 0 from
  // the run above.
  window.menu.keyboard_menu.reset();
  // The ids differ from the positions in the list, so an index taken for an id would show.
  app->items = {item(5, "a.iso", model::DownloadStatus::complete),
                item(6, "b.iso", model::DownloadStatus::queued)};
  run(*app, {{"menu", "torrent"}});
  ASSERT_TRUE(window.list_view.menu);
  EXPECT_TRUE(window.list_view.menu->on_row);
  EXPECT_EQ(window.list_view.menu->id, 5U);
  EXPECT_EQ(app->selection.ids, std::vector<std::uint64_t>{5});
  EXPECT_EQ(window.list_view.menu->open_submenu, "Torrent");
  EXPECT_FALSE(window.menu.keyboard_menu);

  struct Case {
    const char* detail;
    std::optional<std::string_view> submenu;
  } cases[] = {
      {"2:theme", "Theme"}, {"2:draw", "Draw with"}, {"2:size", "&Interface size"}, {"3", std::nullopt}};
  for (const Case& c : cases) {
    // Each case starts with no submenu; otherwise the label left by "2:size" could still stand
    // when "3" expects none.
    window.menu.open_submenu.reset();
    run(*app, {{"menu", c.detail}});
    EXPECT_EQ(window.menu.open_submenu, c.submenu) << c.detail;
  }
  EXPECT_EQ(window.menu.keyboard_menu, 3U);
  // menu_show passes a number beyond the bar through unchanged, as its "7" case shows, so the
  // range has to be checked when the request is carried out. The 3 left by the last case must
  // survive.
  run(*app, {{"menu", "9"}});
  EXPECT_EQ(window.menu.keyboard_menu, 3U) << "no tenth menu: nothing changes";
}

TEST_F(ShowNamesState, ContextPicksTheLastFinishedArchiveElseTheLastDownload) {
  auto app = make();
  run(*app, {{"context", ""}});
  EXPECT_FALSE(window.list_view.menu) << "an empty list opens nothing";

  // In the first case ids 1 and 2 are both finished archives and the later wins; 3 is an archive
  // but still queued, 4 is finished but no archive. In the second the only archive is unfinished,
  // so the last download is taken though it is an ISO.
  struct Case {
    const char* what;
    std::vector<model::Item> items;
    std::uint64_t menu_of;
  } cases[] = {
      {"the last finished archive",
       {item(1, "a.zip", model::DownloadStatus::complete), item(2, "b.rar", model::DownloadStatus::complete),
        item(3, "c.7z", model::DownloadStatus::queued), item(4, "d.iso", model::DownloadStatus::complete)},
       2},
      {"no finished archive: the last download",
       {item(1, "a.zip", model::DownloadStatus::queued), item(2, "b.iso", model::DownloadStatus::complete)},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app->items = c.items;
    // Both cases expect id 2 and the first case's menu is still set in the second, so only a
    // larger serial proves that this run opened a menu of its own.
    const std::uint64_t serial = window.list_view.menu_serial;
    run(*app, {{"context", ""}});
    ASSERT_TRUE(window.list_view.menu);
    EXPECT_EQ(window.list_view.menu->id, c.menu_of);
    EXPECT_GT(window.list_view.menu->serial, serial) << "a new popup each time";
    EXPECT_EQ(app->selection.ids, std::vector<std::uint64_t>{c.menu_of});
  }
}

TEST_F(ShowNamesState, ZoomIsTakenOnlyInOffScreenRuns) {
  auto app = make();
  app->interface_zoom = 1.0F;
  run(*app, {{"zoom", "1.5"}});
  EXPECT_EQ(app->interface_zoom, 1.0F) << "not without TOV_OFFSCREEN=1";
  // emplace destroys the old guard before it builds the new one, so two guards of this variable
  // never overlap.
  offscreen_.emplace("TOV_OFFSCREEN", "1");
  // The order matters, as each case starts from the zoom the one before left. After "4" is taken,
  // "4.5", "0.4" and "big" are refused and 4 stays; nothing is clamped, or "0.4" would give 0.5.
  // Both limits, 0.5 and 4, are themselves accepted.
  struct Case {
    const char* detail;
    float zoom;
  } cases[] = {{"1.5", 1.5F}, {"4", 4.0F}, {"4.5", 4.0F}, {"0.4", 4.0F}, {"big", 4.0F}, {"0.5", 0.5F}};
  for (const Case& c : cases) {
    run(*app, {{"zoom", c.detail}});
    EXPECT_EQ(app->interface_zoom, c.zoom) << c.detail;
  }
}

TEST_F(ShowNamesState, ExistingFilesOpensWithThreeSampleFilesInTheGeneralFolder) {
  auto app = make();
  run(*app, {{"existing-files", ""}});
  const auto* prompt = states.find<dialogs::ExistingFilesPrompt>("existing-files");
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->count, 3U);
  EXPECT_EQ(prompt->first_file,
            (app->downloads_dir / "Big Buck Bunny" / "big_buck_bunny_1080p.mkv").string());
  EXPECT_FALSE(app::window_layer_name("about")) << "the names of other layers pass by";
}

// "duplicate" asks about the first download whose address reads, as adding
// that address again would; an empty list asks nothing.
TEST_F(ShowNamesState, DuplicateAsksAboutTheFirstDownloadWithAnAddress) {
  auto app = make();
  run(*app, {{"duplicate", ""}});
  EXPECT_FALSE(states.find<dialogs::DuplicateState>(dialogs::k_duplicate_name)) << "no download to ask about";
  app->items = {item(5, "no-address.iso", model::DownloadStatus::complete),
                item(6, "b.iso", model::DownloadStatus::queued)};
  // The first address cannot be read, so the search must pass over id 5 and settle on id 6.
  app->items[0].url = "not an address";
  app->items[1].url = "http://127.0.0.1:9/b.iso";
  run(*app, {{"duplicate", ""}});
  const auto* question = states.find<dialogs::DuplicateState>(dialogs::k_duplicate_name);
  ASSERT_TRUE(question);
  EXPECT_EQ(question->question.existing_id, 6u);
  EXPECT_EQ(question->question.existing_name, "b.iso");
}

TEST_F(ShowNamesState, TheGrabberOpenedByItsNameShowsSampleLinksUnlessItHoldsLinks) {
  auto app = make();
  states.open(dialogs::k_grabber_name, dialogs::grabber::GrabberState{}); // as the command opens it
  run(*app, {{"grabber", ""}});
  auto* grabber = states.find<dialogs::grabber::GrabberState>(dialogs::k_grabber_name);
  ASSERT_TRUE(grabber);
  ASSERT_EQ(grabber->rows.size(), 6u);
  EXPECT_EQ(grabber->source, "Links from the browser");
  EXPECT_EQ(grabber->packages.front().name, "holiday-photos");
  // all_of is also true for no rows, so the row count asserted above keeps this check from passing
  // emptily.
  EXPECT_TRUE(std::ranges::all_of(grabber->rows, [](const dialogs::grabber::GrabberRow& row) {
    return row.size && row.check.kind == dialogs::grabber::RowCheck::Kind::online;
  })) << "sizes known, nothing asked of the example hosts";
  // Samples added a second time would make 12 rows. The pointer found after the first run is read
  // again, so the open state must stay in place.
  run(*app, {{"grabber", ""}});
  EXPECT_EQ(grabber->rows.size(), 6u) << "a grabber that holds links keeps them";
}

} // namespace
} // namespace tov::show_names

namespace tov::show_names {
namespace {

// "theme-add" loads the theme file its detail names into the themes folder
// and chooses it; a file that is no theme says so in a notice.
TEST_F(ShowNamesState, ThemeAddLoadsTheNamedFileAndChoosesIt) {
  // Declared before the App, so the variable is set while the App is made and until it is gone.
  const tov::test::EnvGuard data("TOV_DATA_DIR", (dir_ / "tov-data").string().c_str());
  auto app = make();
  app->window_requests.set_window(true);
  const std::filesystem::path file = dir_ / "chosen" / "Night Sky.toml";
  // An ofstream does not create missing folders; it would fail without a word and leave no theme
  // to load.
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream closes at the end of this statement, so the whole file is written before
  // run reads it.
  std::ofstream(file) << "inherits = \"oressa\"\n";
  run(*app, {{"theme-add", file.string()}});
  // The stored name is derived from the file's: "Night Sky.toml" becomes "night-sky.toml", and its
  // stem is the theme id expected below.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "tov-data" / "themes" / "night-sky.toml"));
  EXPECT_FALSE(app->pickers.holds("app-theme-file")) << "no picker: the file is named";
  // The windows are asked to put the new theme into effect.
  std::vector<app::WindowRequest> asked = app->window_requests.take();
  ASSERT_EQ(asked.size(), 1u);
  const auto* theme = std::get_if<app::ThemeRequest>(&asked.front());
  ASSERT_TRUE(theme);
  EXPECT_EQ(theme->id, "night-sky");

  run(*app, {{"theme-add", (dir_ / "chosen" / "notes.txt").string()}});
  // This relies on the earlier take having removed the first theme's request. The loop also passes
  // when nothing was asked, so the notice below is what shows the refusal was reported.
  for (const app::WindowRequest& request : app->window_requests.take())
    EXPECT_FALSE(std::holds_alternative<app::ThemeRequest>(request)) << "no theme to choose";
  const auto notice = app::newest_notice(*app);
  ASSERT_TRUE(notice) << "a file that is no theme says so";
}

} // namespace
} // namespace tov::show_names
