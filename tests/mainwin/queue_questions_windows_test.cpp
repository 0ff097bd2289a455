// The new-queue question, the turn-off countdown, the archive password and
// the 7-Zip notice on a private X server, each brought up as the program
// brings it up and driven with the keyboard and the mouse; the countdown's
// power action goes to a stand-in logind on a private bus, never to the
// machine's; every window is pictured in the classic and the design-system
// looks, light and dark, and right to left, the pictures kept as test output.
#include "mainwin/dialog_driver.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "app/app_support.hpp"
#include "app/core/actions/confirm.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/extract/extract_queue.hpp"
#include "app/dialogs/archive/archive_password.hpp"
#include "app/dialogs/archive/needs_7zip.hpp"
#include "app/dialogs/queue_name/queue_name.hpp"
#include "app/dialogs/scheduler/scheduler.hpp"
#include "app/dialogs/turn_off/turn_off.hpp"
#include "app/winui/fit_audit.hpp"
#include "platform/run_command.hpp"
#include "support/env_guard.hpp"
#include "support/private_bus.hpp"
#include "support/stand_in_logind.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Call = tov::test::StandInLogind::Call;

using LoginBus = tov::test::SessionBus;

class QueueQuestions : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
    logind_.emplace(bus_.address());
    ASSERT_TRUE(logind_->owned());
    logind_bus_.emplace("TOV_TEST_LOGIND_BUS", bus_.address());
    seven_zip_.emplace("TOV_TEST_7ZIP", "7zz");
    start({scheduler::k_scheduler_name, dialogs::k_scheduler_prompt_name, dialogs::k_turn_off_name,
           dialogs::k_archive_password_name, dialogs::k_needs_7zip_name, "notice", "confirm-Redownload",
           "confirm-Delete queue", "limit-notice"});
    app_->scheduler.hooks.monotonic = [this] { return now_; };
    app_->hooks.open_path = [this](std::string target) { opened_.push_back(std::move(target)); };
    fs::create_directories(dir_.path() / "dl");
    fs::create_directories(dir_.path() / "src");
    std::ofstream(dir_.path() / "src" / "one.txt") << "one";
  }
  void TearDown() override {
    if (app_)
      app_->workers.join_all();
    tov::test::DialogDriver::TearDown();
    logind_.reset();
    logind_bus_.reset();
    seven_zip_.reset();
  }
  // The countdown, armed as the program arms it: the main queue, whose
  // schedule asks for `action` when done, is started while it holds nothing,
  // so it is done at once.
  void arm(model::PowerAction action, bool force = false) {
    model::Schedule& schedule = app_->queues.front().schedule;
    schedule.turn_off = action;
    schedule.force_close = force;
    app::run_command(*app_, command::StartQueue{0});
    shown(dialogs::k_turn_off_name);
  }
  // A finished download of an archive 7-Zip made from src/ with `switches`.
  void archive(std::uint64_t id, const std::string& name, std::vector<std::string> switches) {
    std::vector<std::string> args{"a", "-bso0", "-bsp0"};
    args.insert(args.end(), switches.begin(), switches.end());
    args.insert(args.end(),
                {(dir_.path() / "dl" / name).string(), (dir_.path() / "src" / "one.txt").string()});
    auto made = platform::run_and_wait("7zz", args);
    ASSERT_TRUE(made && made->exit_code == 0) << "7zz could not make " << name;
    model::Item item = test::plain_item(id);
    item.file_name = name;
    item.dest = dir_.path() / "dl" / name;
    item.status = model::DownloadStatus::complete;
    app_->items.push_back(item);
    extractq::queue_finished_archive(*app_, id, true);
  }
  std::vector<std::string> log_of(std::uint64_t id) {
    std::vector<std::string> lines;
    for (const auto& entry : app_->find(id)->log)
      lines.push_back(entry.text);
    return lines;
  }
  // The scheduler window's new-queue prompt, while it asks.
  std::optional<std::string>* new_queue() {
    auto* state = windows_->dialog_states.find<scheduler::SchedulerState>(scheduler::k_scheduler_name);
    return state && state->new_queue_prompt ? &state->new_queue_prompt : nullptr;
  }
  // The scheduler window under the prompt, closed (which applies it).
  void close_scheduler() {
    ASSERT_TRUE(window(scheduler::k_scheduler_name));
    glfwFocusWindow(window(scheduler::k_scheduler_name)->glfw());
    ASSERT_TRUE(steps_until([&] {
      return glfwGetWindowAttrib(window(scheduler::k_scheduler_name)->glfw(), GLFW_FOCUSED) == GLFW_TRUE;
    }));
    keys("Escape");
    EXPECT_TRUE(closed(scheduler::k_scheduler_name));
  }

  LoginBus bus_;
  std::optional<tov::test::StandInLogind> logind_;
  std::optional<tov::test::EnvGuard> logind_bus_;
  std::optional<tov::test::EnvGuard> seven_zip_;
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
  std::vector<std::string> opened_;
};

// First: a dialog's per-name memory outlives a test's main window.
// One look a case.
class QueueQuestionsInLook : public QueueQuestions,
                             public testing::WithParamInterface<tov::test::DialogDriver::Look> {};

INSTANTIATE_TEST_SUITE_P(Looks, QueueQuestionsInLook, testing::ValuesIn(tov::test::DialogDriver::k_looks),
                         tov::test::DialogDriver::look_case_name);

TEST_P(QueueQuestionsInLook, EachWindow) {
  const Look& look = GetParam();
  install(look);
  open(command::NewQueue{}, dialogs::k_scheduler_prompt_name);
  keys("ctrl+a");
  type("Night");
  keep(dialogs::k_scheduler_prompt_name, fmt::format("queue_name_{}", look.name));
  keys("Escape");
  EXPECT_TRUE(closed(dialogs::k_scheduler_prompt_name));
  close_scheduler();
  arm(model::PowerAction::shut_down);
  keep(dialogs::k_turn_off_name, fmt::format("turn_off_{}", look.name));
  keys("Escape");
  EXPECT_TRUE(closed(dialogs::k_turn_off_name));
  ExtractionJob job;
  job.ids = {1};
  job.archive = dir_.path() / "dl" / "photos.zip";
  app_->extraction_queue.password_job = std::move(job);
  app_->extraction_queue.password_prompt = {"Wrong", true, false};
  shown(dialogs::k_archive_password_name);
  keep(dialogs::k_archive_password_name, fmt::format("archive_password_wrong_{}", look.name));
  keys("Escape");
  EXPECT_TRUE(closed(dialogs::k_archive_password_name));
  app_->extraction_queue.seven_zip_prompt = "holiday.7z";
  shown(dialogs::k_needs_7zip_name);
  keep(dialogs::k_needs_7zip_name, fmt::format("needs_7zip_{}", look.name));
  keys("Escape");
  EXPECT_TRUE(closed(dialogs::k_needs_7zip_name));
  EXPECT_EQ(app_->queues.size(), 2u) << "Escape creates no queue";
  EXPECT_TRUE(logind_->calls().empty()) << "Escape turns nothing off";
  EXPECT_FALSE(app_->extraction_queue.password_job) << "Escape drops the job";
}

// The yes/no questions of Redownload and of deleting a queue, and the
// download limit's notice, in each look: No (Escape) changes nothing, Yes
// (Enter) deletes the queue, and the notice closes on Escape. Each window
// paints its texts whole (the text-fit audit's lines but the allowed cuts).
TEST_P(QueueQuestionsInLook, TheConfirmationsAndTheLimitNotice) {
  const Look& look = GetParam();
  winui::CollectedAudit audit;
  const auto faults = [&] {
    std::string out;
    for (const std::string& line : audit.take())
      if (line.find("\tallowed: ") == std::string::npos)
        out += line;
    return out;
  };
  install(look);
  (void)faults();
  model::Item finished = test::plain_item(5);
  finished.file_name = "report.pdf";
  finished.dest = dir_.path() / "dl" / "report.pdf";
  finished.status = model::DownloadStatus::complete;
  app_->items.push_back(finished);
  // The main window's own texts, drawn again for the new download, are its
  // tests' to judge.
  for (int i = 0; i < 3; ++i)
    step();
  (void)faults();
  open_on(command::Redownload{}, 5, "confirm-Redownload");
  keep("confirm-Redownload", fmt::format("confirm_redownload_{}", look.name));
  EXPECT_EQ(faults(), "");
  keys("Escape");
  EXPECT_TRUE(closed("confirm-Redownload"));
  EXPECT_EQ(app_->find(5)->status, model::DownloadStatus::complete) << "No downloads nothing again";
  EXPECT_TRUE(app_->find(5)->log.empty());

  model::Queue night;
  night.name = "Night";
  app_->queues.push_back(night);
  request_delete_queue(*app_, 2);
  shown("confirm-Delete queue");
  keep("confirm-Delete queue", fmt::format("confirm_delete_queue_{}", look.name));
  EXPECT_EQ(faults(), "");
  keys("Return");
  EXPECT_TRUE(closed("confirm-Delete queue"));
  ASSERT_EQ(app_->queues.size(), 2u) << "Yes deletes the queue";

  (void)file_ask(*app_, LimitNotice{"The download limit (200 MBytes every 5 hours) has been reached.",
                                    "Downloads stopped and will resume automatically at 18:30."});
  shown("limit-notice");
  keep("limit-notice", fmt::format("limit_notice_{}", look.name));
  EXPECT_EQ(faults(), "");
  keys("Escape");
  EXPECT_TRUE(closed("limit-notice"));
  EXPECT_FALSE(has_ask(*app_, AskKind::limit_notice));
}

// The command opens the scheduler window with its prompt; the queue is the
// application's once the window applies it.
TEST_F(QueueQuestions, ANewQueueIsNamedAndATakenNameIsRefused) {
  open(command::NewQueue{}, dialogs::k_scheduler_prompt_name);
  EXPECT_TRUE(window(scheduler::k_scheduler_name)) << "over the scheduler window";
  keys("ctrl+a BackSpace");
  keys("Return");
  ASSERT_TRUE(new_queue()) << "an empty name keeps the window";
  type("MAIN download queue");
  keys("Return");
  ASSERT_TRUE(new_queue()) << "a taken name keeps the window";
  keep(dialogs::k_scheduler_prompt_name, "queue_name_taken");
  keys("ctrl+a");
  type("  Night ");
  click(dialogs::k_scheduler_prompt_name, 90, 97); // OK
  EXPECT_TRUE(closed(dialogs::k_scheduler_prompt_name));
  EXPECT_EQ(app_->queues.size(), 2u) << "not before the scheduler applies it";
  close_scheduler();
  ASSERT_EQ(app_->queues.size(), 3u);
  EXPECT_EQ(app_->queues[2].name, "Night");
  EXPECT_FALSE(app_->queues[2].sync);
  EXPECT_TRUE(saved([](const store::ListFile& list) {
    return list.queues.size() == 3 && list.queues[2].name == "Night";
  })) << "saved with the list";
}

TEST_F(QueueQuestions, TheCountdownTurnsTheComputerOffWhenItEnds) {
  arm(model::PowerAction::shut_down);
  now_ += 29'600ms; // 0.4 s left: shown as 1
  keep(dialogs::k_turn_off_name, "turn_off_one_second_left");
  EXPECT_TRUE(app_->scheduler.power_action) << "not yet";
  now_ += 399'600us; // 0.4 ms left: shown as 0, and still waiting
  for (int i = 0; i < 3; ++i)
    step();
  EXPECT_TRUE(app_->scheduler.power_action) << "turned off before the time was up";
  EXPECT_TRUE(window(dialogs::k_turn_off_name));
  now_ += 400us; // no time left
  EXPECT_TRUE(closed(dialogs::k_turn_off_name));
  EXPECT_FALSE(app_->scheduler.power_action);
  ASSERT_TRUE(logind_->called().wait_for(1));
  EXPECT_EQ(logind_->calls(), (std::vector<Call>{{"PowerOffWithFlags", false, 1}}));
}

TEST_F(QueueQuestions, EnterCancelsAndTurnOffNowDoesItAtOnce) {
  arm(model::PowerAction::sleep);
  keys("Return");
  EXPECT_TRUE(closed(dialogs::k_turn_off_name));
  EXPECT_FALSE(app_->scheduler.power_action);
  now_ += 60s;
  for (int i = 0; i < 5; ++i)
    step();
  app_->workers.join_all();
  EXPECT_TRUE(logind_->calls().empty()) << "Enter is Cancel";

  arm(model::PowerAction::hibernate);
  click(dialogs::k_turn_off_name, 139, 73); // Turn off now
  EXPECT_TRUE(closed(dialogs::k_turn_off_name));
  ASSERT_TRUE(logind_->called().wait_for(1));
  EXPECT_EQ(logind_->calls(), (std::vector<Call>{{"HibernateWithFlags", false, 1}}));
}

// "Turn off now" asks logind for what the finished queue's schedule asked:
// the action, held back by another program's block lock unless the schedule
// forces it; a logind that takes no flags is asked in its older words.
TEST_F(QueueQuestions, TurnOffNowAsksForTheActionAndTheForceTheScheduleChose) {
  const struct {
    model::PowerAction action;
    bool force;
    bool older_logind;
    Call asked;
  } cases[] = {
      {model::PowerAction::shut_down, false, false, {"PowerOffWithFlags", false, 1}},
      {model::PowerAction::shut_down, true, false, {"PowerOffWithFlags", false, 0}},
      {model::PowerAction::sleep, true, false, {"SuspendWithFlags", false, 0}},
      {model::PowerAction::hibernate, false, false, {"HibernateWithFlags", false, 1}},
      {model::PowerAction::hibernate, true, true, {"Hibernate", false}},
  };
  std::size_t calls = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    if (c.older_logind)
      logind_->without_flags();
    arm(c.action, c.force);
    click(dialogs::k_turn_off_name, 139, 73); // Turn off now
    EXPECT_TRUE(closed(dialogs::k_turn_off_name));
    ASSERT_TRUE(logind_->called().wait_for(++calls));
    EXPECT_EQ(logind_->calls().back(), c.asked);
  }
  EXPECT_EQ(logind_->calls().size(), calls) << "one call for each";
}

TEST_F(QueueQuestions, ARefusedPowerActionIsTold) {
  logind_->set_can("PowerOff", "no");
  logind_->set_refusal("Suspend", "Operation denied by policy");
  const struct {
    model::PowerAction action;
    const char* told;
    const char* picture;
  } cases[] = {
      {model::PowerAction::shut_down, "The computer could not be turned off: the system does not allow it",
       "turn_off_refused"},
      {model::PowerAction::sleep, "The computer could not be turned off: Operation denied by policy",
       "turn_off_sleep_refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    arm(c.action);
    click(dialogs::k_turn_off_name, 139, 73); // Turn off now
    ASSERT_TRUE(steps_until([&] { return has_ask(*app_, AskKind::notice); }));
    const auto notice = newest_notice(*app_);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, "Turn off computer");
    EXPECT_EQ(notice->message, c.told);
    shown("notice");
    keep("notice", c.picture);
    keys("Return");
    EXPECT_TRUE(steps_until([&] { return !has_ask(*app_, AskKind::notice); }));
  }
  EXPECT_EQ(logind_->calls(), (std::vector<Call>{{"SuspendWithFlags", false, 1}}))
      << "a Can* refusal calls nothing";
}

// A notice that comes while another is on screen takes its place: the
// window shows the newer one, and one OK closes it with nothing behind it.
TEST_F(QueueQuestions, ASecondNoticeReplacesTheFirstAndOneOkClosesIt) {
  show_notice(*app_, Notice{"Move/Rename", "The file could not be moved: the first reason"});
  shown("notice");
  keep("notice", "notice_first");
  show_notice(*app_, Notice{"Find file", "Cannot find \"report\""});
  ASSERT_TRUE(steps_until([&] { return newest_notice(*app_)->message == "Cannot find \"report\""; }));
  for (int i = 0; i < 3; ++i)
    step();
  EXPECT_EQ(
      std::ranges::count_if(app_->asks.pending, [](const Ask& ask) { return ask.kind() == AskKind::notice; }),
      1)
      << "the first notice waits behind the second";
  keep("notice", "notice_replaced");
  keys("Return");
  EXPECT_TRUE(steps_until([&] { return !has_ask(*app_, AskKind::notice); }));
  EXPECT_TRUE(closed("notice")) << "a second OK was needed";
}

TEST_F(QueueQuestions, TheArchivePasswordIsAskedAgainWhenWrongAndNeverLogged) {
  archive(1, "secret.zip", {"-tzip", "-mem=AES256", "-pRight-Pass"});
  shown(dialogs::k_archive_password_name);
  keys("Return");
  EXPECT_TRUE(app_->extraction_queue.password_job) << "Enter with an empty field does nothing";
  keep(dialogs::k_archive_password_name, "archive_password_asked");
  type("Wrong-Pass");
  keys("Return");
  // The extraction runs, fails on the password, and asks again.
  ASSERT_TRUE(steps_until(
      [&] { return app_->extraction_queue.password_job && app_->extraction_queue.password_prompt.wrong; }));
  shown(dialogs::k_archive_password_name);
  EXPECT_EQ(app_->extraction_queue.password_prompt.text, "Wrong-Pass")
      << "the tried password stays in the field";
  keep(dialogs::k_archive_password_name, "archive_password_wrong");
  keys("ctrl+a");
  type("Right-Pass");
  click(dialogs::k_archive_password_name, 250, 90); // Extract
  const fs::path folder = dir_.path() / "dl";       // one file: no folder of its own
  ASSERT_TRUE(steps_until([&] { return fs::exists(folder / "one.txt"); }))
      << testing::PrintToString(log_of(1));
  EXPECT_TRUE(steps_until([&] { return log_of(1).back() == "Extracted 1 file to " + folder.string(); }))
      << log_of(1).back();
  EXPECT_TRUE(app_->extraction_queue.password_prompt.text.empty());
  for (const std::string& line : log_of(1)) {
    EXPECT_EQ(line.find("Right-Pass"), std::string::npos) << line;
    EXPECT_EQ(line.find("Wrong-Pass"), std::string::npos) << line;
  }
}

TEST_F(QueueQuestions, TheSevenZipNoticeOffersItsHomePage) {
  archive(1, "holiday.7z", {"-t7z"});
  seven_zip_.emplace("TOV_TEST_7ZIP", "none");
  shown(dialogs::k_needs_7zip_name);
  EXPECT_EQ(app_->extraction_queue.seven_zip_prompt, "holiday.7z");
  click(dialogs::k_needs_7zip_name, 270, 96); // Get 7-Zip
  EXPECT_EQ(opened_, std::vector<std::string>{"https://www.7-zip.org/"});
  EXPECT_TRUE(window(dialogs::k_needs_7zip_name)) << "the notice stays";
  keys("Return");
  EXPECT_TRUE(closed(dialogs::k_needs_7zip_name));
  EXPECT_FALSE(app_->extraction_queue.seven_zip_prompt);
}

TEST_F(QueueQuestions, TheBodiesRightToLeft) {
  theme::install_theme(*theme::builtin_theme("classic"));
  theme::set_dark_mode(true);
  theme::apply_to_toolkit(*window_->context());
  dialogs::NewQueueState queue{.name = "Night", .taken = {}};
  keep_mirrored(
      279, [&] { (void)dialogs::new_queue_ui(279, queue, 0, 0); }, "queue_name_rtl_classic_dark");
  keep_mirrored(
      374,
      [&] {
        (void)dialogs::queue_done_ui(374, dialogs::countdown_sentence(model::PowerAction::sleep), 12, false,
                                     0, 0);
      },
      "turn_off_rtl_classic_dark");
  ArchivePasswordPrompt prompt{"Wrong", true, true};
  keep_mirrored(
      380, [&] { (void)dialogs::archive_password_ui(380, prompt, "photos.zip", 0, 0); },
      "archive_password_rtl_classic_dark");
  keep_mirrored(
      400, [&] { (void)dialogs::extract_info_ui(400, "holiday.7z", 0, 0); }, "needs_7zip_rtl_classic_dark");
}

} // namespace
} // namespace tov::app
