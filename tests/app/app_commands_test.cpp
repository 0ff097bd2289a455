// UI commands carried out on the application object: each command's effect
// on the list, the settings, the queues and the windows' states, with the
// targets taken from the selection or the clicked row.

#include "app/core/app/commands.hpp"

#include <algorithm>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "action_support.hpp"
#include "app/core/actions/selected.hpp"
#include "app_support.hpp"
#include "support/latch.hpp"
#include "support/recording_opener.hpp"
#include "tools/install_kind.hpp"

namespace tov::app {
namespace {

class Commands : public test::AppTest {
protected:
  void SetUp() override {
    app_ = make();
    for (std::uint64_t id = 1; id <= 4; ++id)
      app_->items.push_back(test::plain_item(id));
    app_->items[0].status = model::DownloadStatus::complete;
    app_->items[1].status = model::DownloadStatus::stopped;
    app_->items[2].status = model::DownloadStatus::error;
    running_ = test::run_fake(app_->items[3]);
    app_->queues.push_back(model::queue_new("ordinary", false));
    app_->hooks.open_path = [this](std::string path) { opened_.push_back(std::move(path)); };
    app_->window_requests.set_window(true);
  }
  // The command windows asked for so far: those of one download, and the rest.
  void take_requests() {
    for (WindowRequest& request : app_->window_requests.take())
      if (const auto* asked = std::get_if<CommandWindow>(&request)) {
        if (asked->download)
          on_download_.emplace_back(asked->command, *asked->download);
        else
          to_window_.push_back(asked->command);
      } else if (const auto* progress = std::get_if<ProgressWindow>(&request)) {
        progress_.push_back(*progress);
      }
  }
  // The progress windows asked for so far: the download, and whether an
  // open one is to be shown again.
  std::vector<std::pair<std::uint64_t, bool>> progress() {
    take_requests();
    std::vector<std::pair<std::uint64_t, bool>> asked;
    for (const ProgressWindow& one : progress_)
      asked.emplace_back(one.id, one.show_again);
    return asked;
  }
  const std::vector<UiCommand>& to_window() {
    take_requests();
    return to_window_;
  }
  const std::vector<std::pair<UiCommand, std::uint64_t>>& on_download() {
    take_requests();
    return on_download_;
  }
  std::unique_ptr<App> app_;
  std::shared_ptr<test::FakeTask> running_;
  std::vector<std::string> opened_;
  std::vector<ProgressWindow> progress_;
  std::vector<UiCommand> to_window_;
  std::vector<std::pair<UiCommand, std::uint64_t>> on_download_;
};

TEST_F(Commands, SettingsAndStateCommands) {
  struct Case {
    UiCommand command;
    std::function<bool(const App&)> effect;
  } cases[] = {
      {command::Exit{}, [](const App& a) { return a.exit_requested; }},
      {command::ToggleCategories{}, [](const App& a) { return !a.categories_panel_shown; }},
      {command::ToggleDropTarget{}, [](const App& a) { return a.settings.drop_target && a.list_dirty; }},
      {command::DoubleClickOpen{true}, [](const App& a) { return a.settings.double_click_open; }},
      // The windows follow these settings on their own at the next frame:
      // nothing is asked of them.
      {command::ToggleDarkMode{},
       [](const App& a) {
         return !a.settings.dark_mode_support && a.list_dirty && a.window_requests.waiting().empty();
       }},
      {command::ToggleAlwaysDark{},
       [](const App& a) {
         return a.settings.always_dark && a.list_dirty && a.window_requests.waiting().empty();
       }},
      {command::ToggleDownloadsWorkspace{},
       [](const App& a) {
         return !a.settings.kestrun_workspace && a.list_dirty && a.window_requests.waiting().empty();
       }},
      // The windows select the theme; the settings keep it only once it loaded.
      {command::Theme{"dark-blue"},
       [](const App& a) {
         const auto& waiting = a.window_requests.waiting();
         return a.settings.theme != "dark-blue" && waiting.size() == 1 &&
                std::get_if<ThemeRequest>(&waiting.front()) &&
                std::get<ThemeRequest>(waiting.front()).id == "dark-blue";
       }},
      {command::DrawWith{settings::RendererKind::vulkan},
       [](const App& a) { return a.settings.renderer == settings::RendererKind::vulkan; }},
      {command::LimiterOn{}, [](const App& a) { return a.settings.speed_limit_on; }},
      {command::ShowView{settings::DownloadsView::finished()},
       [](const App& a) { return a.settings.view == settings::DownloadsView::finished(); }},
      {command::ShowAll{}, [](const App& a) { return a.settings.view == settings::DownloadsView::all(); }},
      {command::InterfaceSize{112}, [](const App& a) { return a.interface_zoom == 1.0F; }},
      {command::InterfaceSize{113}, [](const App& a) { return a.interface_zoom == 1.25F; }},
      {command::InterfaceSize{250}, [](const App& a) { return a.interface_zoom == 2.0F; }},
      {command::ToggleColumn{2}, [](const App& a) { return a.columns && !a.columns->visible.at(2); }},
      {command::Arrange{3},
       [](const App& a) {
         return a.columns->sort == model::ListSort{3, true};
       }},
      {command::Arrange{std::nullopt}, [](const App& a) { return a.columns && !a.columns->sort; }},
      {command::ChooseLanguage{},
       [](const App& a) {
         return a.window_requests.waiting().size() == 1 &&
                std::holds_alternative<LanguageWindow>(a.window_requests.waiting().front());
       }},
      {command::Find{},
       [](const App& a) {
         return a.window_requests.waiting().size() == 1 &&
                std::holds_alternative<FindWindow>(a.window_requests.waiting().front());
       }},
  };
  for (const auto& c : cases) {
    SetUp();
    run_command(*app_, c.command);
    EXPECT_TRUE(c.effect(*app_)) << text_form(c.command);
  }
}

TEST_F(Commands, OutOfRangeIndexesChangeNothing) {
  auto before = app_->columns;
  run_command(*app_, command::ToggleColumn{13});
  EXPECT_EQ(app_->columns, before);
  run_command(*app_, command::StartQueue{9});
  run_command(*app_, command::AddToQueue{9});
  EXPECT_FALSE(app_->queue_running(9));
}

TEST_F(Commands, StopAndResumeActOnlyWhereTheyCan) {
  app_->selection.ids = {2, 4};
  run_command(*app_, command::Stop{});
  EXPECT_EQ(running_->stops, 1);
  EXPECT_EQ(app_->user_paused, std::vector<std::uint64_t>{4});
  // Resume: the running one and the finished plain one are left alone; the
  // others would get their progress windows once started, but without an
  // engine here nothing starts, so no window opens for nothing.
  app_->selection.ids = {1, 2, 3, 4};
  run_command(*app_, command::Resume{});
  EXPECT_TRUE(progress().empty());
  app_->items[0].gallery = model::GallerySpec{};
  app_->selection.ids = {1};
  run_command(*app_, command::Resume{});
  // A finished gallery starts again; a helper run shows its window whether
  // or not the helper could start.
  ASSERT_FALSE(progress().empty());
  EXPECT_EQ(progress().back().first, 1u);
  run_command(*app_, command::StopAll{});
  EXPECT_EQ(running_->stops, 2);
}

TEST_F(Commands, TheClickedRowWinsOverASelectionWithoutIt) {
  app_->selection.ids = {2, 3};
  EXPECT_EQ(target_ids(app_->selection, true, 1), std::vector<std::uint64_t>{1});
  EXPECT_EQ(target_ids(app_->selection, true, 3), (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(target_ids(app_->selection, false, 1), (std::vector<std::uint64_t>{2, 3}));
  app_->selection.ids = {2, 99};
  auto items = selected_items(*app_, false, 0);
  ASSERT_EQ(items.size(), 1u); // a removed id is left out
  EXPECT_EQ(items[0]->id, 2u);
}

TEST_F(Commands, AddToQueueKeepsFinishedDownloadsForSynchronization) {
  app_->queues[0].items = {2};
  app_->selection.ids = {1, 2, 3};
  run_command(*app_, command::AddToQueue{2});
  EXPECT_EQ(app_->queues[2].items, (std::vector<std::uint64_t>{2, 3}));
  EXPECT_TRUE(app_->queues[0].items.empty()); // never in two queues
  run_command(*app_, command::AddToQueue{1});
  EXPECT_EQ(app_->queues[1].items, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_TRUE(app_->queues[2].items.empty());
  run_command(*app_, command::RemoveFromQueue{});
  EXPECT_TRUE(app_->queues[1].items.empty());
}

// The window of one download is asked for with the download's id; which
// window is open already is the windows' own to know.
TEST_F(Commands, SingleTargetCommandsAskForTheDownloadsWindow) {
  run_command(*app_, command::Properties{});           // no single target: nothing
  run_command(*app_, command::Properties{}, true, 99); // no such download: nothing
  EXPECT_TRUE(on_download().empty());
  app_->selection.ids = {2};
  run_command(*app_, command::Properties{});
  using Asked = std::pair<UiCommand, std::uint64_t>;
  EXPECT_EQ(on_download(), (std::vector<Asked>{{command::Properties{}, 2}}));
  run_command(*app_, command::Open{}, true, 1); // finished: the file opens
  EXPECT_EQ(opened_, std::vector<std::string>{"/tmp/f1"});
  // Unfinished: its progress window, shown again when it is open (which
  // window is open is the windows' own to know).
  run_command(*app_, command::Open{}, true, 2);
  run_command(*app_, command::Open{}, true, 2);
  using Progress = std::pair<std::uint64_t, bool>;
  EXPECT_EQ(progress(), (std::vector<Progress>{{2, true}, {2, true}}));
  run_command(*app_, command::VerifyChecksum{}, true, 3);
  EXPECT_EQ(on_download().back(), (Asked{command::VerifyChecksum{}, 3}));
  EXPECT_TRUE(to_window().empty());
}

// The list's Open folder shows the download's file selected in its folder,
// as the finished download's window does; it opens no folder itself.
TEST_F(Commands, OpenFolderShowsTheFileSelectedInItsFolder) {
  std::vector<std::filesystem::path> revealed;
  app_->hooks.reveal_path = [&](const std::filesystem::path& path) { revealed.push_back(path); };
  run_command(*app_, command::OpenFolder{}); // no single target: nothing
  run_command(*app_, command::OpenFolder{}, true, 99);
  EXPECT_TRUE(revealed.empty());
  run_command(*app_, command::OpenFolder{}, true, 1);
  app_->selection.ids = {3};
  run_command(*app_, command::OpenFolder{});
  EXPECT_EQ(revealed, (std::vector<std::filesystem::path>{app_->items[0].dest, app_->items[2].dest}));
  EXPECT_TRUE(opened_.empty()) << "the folder is not opened as a folder";
  EXPECT_TRUE(to_window().empty());
}

TEST_F(Commands, SelectAllTakesTheShownRowsInDisplayOrder) {
  app_->settings.view = settings::DownloadsView::unfinished();
  app_->columns = model::default_layout();
  app_->columns->sort = model::ListSort{8, false};
  run_command(*app_, command::SelectAll{});
  EXPECT_EQ(app_->selection.ids, (std::vector<std::uint64_t>{4, 3, 2}));
}

TEST_F(Commands, WindowCommandsGoToTheirWindows) {
  for (UiCommand command :
       {UiCommand(command::Options{}), UiCommand(command::AddUrl{}), UiCommand(command::Scheduler{}),
        UiCommand(command::TorrentSettings{}), UiCommand(command::About{}), UiCommand(command::Shortcuts{}),
        UiCommand(command::TellFriend{})})
    run_command(*app_, command);
  EXPECT_EQ(to_window().size(), 7u);
  run_command(*app_, command::Nothing{});
  EXPECT_EQ(to_window().size(), 7u);
  // Torrent actions run on the list's download, never in a window; on a
  // download that is no torrent they do nothing.
  for (UiCommand command : {UiCommand(command::TorrentRecheck{}), UiCommand(command::TorrentReannounce{}),
                            UiCommand(command::TorrentInOrder{})})
    run_command(*app_, command, true, 2);
  EXPECT_EQ(to_window().size(), 7u);
}

// The help pages and the sponsor page open through the program's opener in
// the interface language; no window takes them.
TEST_F(Commands, HelpAndSponsorPagesGoToTheOpener) {
  run_command(*app_, command::HelpPage{"options.md"});
  run_command(*app_, command::HelpPage{""});
  run_command(*app_, command::Support{});
  EXPECT_EQ(opened_,
            (std::vector<std::string>{"https://tolvane.org/help/options.html", "https://tolvane.org/",
                                      "https://github.com/sponsors/tolvane"}));
  EXPECT_TRUE(to_window().empty());
}

TEST_F(Commands, ReportProblemOpensTheBugFormWithThisCopysFactsFromItsOwnThread) {
  // The form opens from a thread of its own through the desktop's opener,
  // and each press opens one form.
  const tov::test::RecordingOpener opener(dir_ / "opener");
  app_->hooks.open_path = {}; // the desktop's opener, not the test's
  run_command(*app_, command::ReportProblem{}, false, 0);
  run_command(*app_, command::ReportProblem{}, false, 0);
  ASSERT_TRUE(tov::test::wait_until([&] { return opener.opened().size() == 2; }));
  for (const auto& address : opener.opened()) {
    EXPECT_TRUE(address.starts_with("https://github.com/tolvane/tolvane/issues/new?template=bug.yml&os="))
        << address;
    EXPECT_NE(address.find("&language=en&"), std::string::npos) << address;
    // How this copy was installed, as the report names it.
    std::string install(tools::install_kind_text(tools::install_kind()));
    std::ranges::replace(install, ' ', '+');
    EXPECT_NE(address.find("&install=" + install), std::string::npos) << address;
  }
  EXPECT_TRUE(to_window().empty()) << "no window takes the command";
}

TEST(CommandShortcut, FixedTexts) {
  EXPECT_EQ(command_shortcut(command::AddUrl{}), "Ctrl+N");
  EXPECT_EQ(command_shortcut(command::RemoveWithFiles{}), "Shift+Delete");
  EXPECT_EQ(command_shortcut(command::InterfaceSize{100}), "Ctrl+0");
  EXPECT_EQ(command_shortcut(command::InterfaceSize{125}), std::nullopt);
  EXPECT_EQ(command_shortcut(command::Exit{}), std::nullopt);
}

} // namespace
} // namespace tov::app
