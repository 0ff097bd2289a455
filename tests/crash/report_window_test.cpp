// The crash report window's parts apart from their drawing, the report job
// that fills them in, and the search for an issue already filed (against a
// local nginx standing in for the code-hosting site).

#include <algorithm>
#include <atomic>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/form_urlencoded.hpp"
#include "base/thread.hpp"
#include "crash/issue_link.hpp"
#include "crash/report_window.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/temp_dir.hpp"
#include "support/thread_census.hpp"

namespace tov::crash {
namespace {

std::string query_field(const std::string& address, const std::string& name) {
  for (const auto& [key, value] : url::form_urlencoded::parse(address.substr(address.find('?') + 1)))
    if (key == name)
      return value;
  return "(absent)";
}

CrashWindow window_of(CrashKind kind, std::string note = {}) {
  CrashWindow window;
  window.kind = kind;
  window.note = std::move(note);
  return window;
}

ReportState with_report(std::optional<std::filesystem::path> dump = std::nullopt) {
  ReportState state;
  state.report.emplace();
  state.report->text = "---- Tolvane crash report ----\n";
  state.report->signature = "crash in tov::x";
  state.report->report_path = "/data/crashes/r.txt";
  state.report->dump_path = std::move(dump);
  return state;
}

TEST(CrashWindow, HeadlineFollowsTheKindAndWhetherTheProgramStillRuns) {
  struct Case {
    CrashKind kind;
    bool alive, thawed;
    std::string_view headline;
  };
  const Case cases[] = {
      {CrashKind::panic, true, false, "Kestrun Download Manager hit an internal error"},
      {CrashKind::panic, false, false, "Kestrun Download Manager closed unexpectedly"},
      {CrashKind::freeze, true, true, "Kestrun Download Manager stopped responding for a while"},
      {CrashKind::freeze, true, false, "Kestrun Download Manager stopped responding"},
      {CrashKind::crash, true, false, "Kestrun Download Manager closed unexpectedly"},
      {CrashKind::exit, false, false, "Kestrun Download Manager closed unexpectedly"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(headline(c.kind, c.alive, c.thawed), c.headline) << kind_name(c.kind);
}

TEST(CrashWindow, StatusLineTakesTheFirstThatApplies) {
  ReportState all;
  all.symbol_progress = {{3 * 1048576 / 2, std::nullopt}};
  all.found = FoundIssue{12, "Crash on start", "open", "https://example.org/i/12"};
  all.searching = true;
  all.symbols_error = "gone";
  EXPECT_EQ(status_line(all, "Copied."), "Copied.");
  EXPECT_EQ(status_line(all, std::nullopt),
            "Making the report readable: fetching the symbols (1.5 of ? MB)…");
  all.symbol_progress = {{0, 10 * 1048576}};
  EXPECT_EQ(status_line(all, std::nullopt),
            "Making the report readable: fetching the symbols (0.0 of 10.0 MB)…");
  all.symbol_progress.reset();
  EXPECT_EQ(status_line(all, std::nullopt), "Already reported as issue #12: Crash on start");
  all.found.reset();
  EXPECT_EQ(status_line(all, std::nullopt), "Looking for this problem on GitHub…");
  all.searching = false;
  EXPECT_TRUE(status_line(all, std::nullopt)->starts_with("The symbols couldn't be fetched"));
  EXPECT_EQ(status_line(ReportState{}, std::nullopt), std::nullopt);
}

TEST(CrashWindow, ButtonsFollowTheReportTheIssueAndTheProgram) {
  CrashWindow freeze = window_of(CrashKind::freeze);
  auto before = crash_buttons(freeze, ReportState{}, true);
  EXPECT_FALSE(before.send_enabled);
  EXPECT_FALSE(before.copy_enabled);
  EXPECT_EQ(before.restart, "End and restart TOV");
  freeze.thawed = true;
  EXPECT_EQ(crash_buttons(freeze, ReportState{}, true).restart, std::nullopt);
  auto state = with_report();
  CrashWindow panic = window_of(CrashKind::panic);
  auto after = crash_buttons(panic, state, true);
  EXPECT_TRUE(after.send_enabled);
  EXPECT_EQ(after.send, "Send on GitHub");
  EXPECT_EQ(after.restart, std::nullopt);
  state.found = FoundIssue{12, "t", "closed", "https://example.org/i/12"};
  EXPECT_EQ(crash_buttons(panic, state, false).send, "Open the reported issue");
  EXPECT_EQ(crash_buttons(panic, state, false).restart, "Restart TOV");
}

struct Recorded {
  std::vector<std::string> opened, copied, revealed;
  int ended = 0, started = 0, closed = 0;
  CrashWindowEffects effects() {
    return {[this](std::string_view a) { opened.emplace_back(a); },
            [this](std::string_view t) { copied.emplace_back(t); },
            [this](const std::filesystem::path& p) { revealed.push_back(p.string()); },
            [this] { ++ended; },
            [this] { ++started; },
            [this] { ++closed; }};
  }
};

TEST(CrashWindow, SendOpensTheFilledFormOnlyWhenAskedAndShowsTheFiles) {
  test::TempDir dir;
  test::write_file(dir / "r.dmp", "dump");
  auto state = with_report(dir / "r.dmp");
  EXPECT_TRUE(dump_box_shown(state));
  CrashWindow window = window_of(CrashKind::crash, "  saving a file \n");
  window.attach_dump = true;
  Recorded done;
  act(CrashAction::send, window, state, false, done.effects(), "https://example.org/t/t");
  ASSERT_EQ(done.opened.size(), 1u);
  EXPECT_TRUE(done.opened[0].starts_with("https://example.org/t/t/issues/new?template=crash.yml&title="));
  EXPECT_EQ(query_field(done.opened[0], "title"), "TOV crashed: crash in tov::x");
  EXPECT_EQ(query_field(done.opened[0], "what"), "saving a file");
  EXPECT_EQ(done.revealed, (std::vector<std::string>{"/data/crashes/r.txt", (dir / "r.dmp").string()}));
  EXPECT_TRUE(window.notice->starts_with("The form opened in your browser."));

  // An issue already filed: the report goes to the clipboard and the issue opens.
  state.found = FoundIssue{12, "t", "open", "https://example.org/i/12"};
  Recorded found;
  act(CrashAction::send, window, state, false, found.effects());
  EXPECT_EQ(found.opened, std::vector<std::string>{"https://example.org/i/12"});
  ASSERT_EQ(found.copied.size(), 1u);
  EXPECT_EQ(found.copied[0], "What I was doing:\nsaving a file\n\n---- Tolvane crash report ----\n");
  EXPECT_EQ(window.notice, "The report is on your clipboard: paste it in a comment on the issue.");
}

TEST(CrashWindow, ALongReportWithABlankNoteIsCutForTheFormAndItsFileIsStillShown) {
  auto state = with_report();
  for (int i = 0; i < 500; ++i)
    state.report->text += fmt::format("  #{} tov::engine::step  src/engine/step.cpp:{}\n", i, i);
  CrashWindow window = window_of(CrashKind::crash, " \t\n ");
  Recorded done;
  act(CrashAction::send, window, state, false, done.effects());
  ASSERT_EQ(done.opened.size(), 1u);
  EXPECT_LE(done.opened[0].size(), issue_address_limit);
  EXPECT_EQ(query_field(done.opened[0], "what"), "");
  const std::string sent = query_field(done.opened[0], "report");
  EXPECT_TRUE(sent.starts_with("---- Tolvane crash report ----\n")) << "no \"What I was doing\" block";
  EXPECT_TRUE(sent.ends_with("please drag it into this box.)\n"));
  EXPECT_EQ(done.revealed, std::vector<std::string>{"/data/crashes/r.txt"});
}

TEST(CrashWindow, BeforeTheReportOnlyCloseActsAndRestartEndsAFrozenProgramFirst) {
  CrashWindow window = window_of(CrashKind::freeze, "   ");
  Recorded early;
  for (auto action : {CrashAction::send, CrashAction::copy, CrashAction::open_folder, CrashAction::restart})
    act(action, window, ReportState{}, true, early.effects());
  EXPECT_TRUE(early.opened.empty() && early.copied.empty() && early.revealed.empty());
  EXPECT_EQ(early.ended + early.started + early.closed, 0);

  auto state = with_report();
  Recorded copy;
  act(CrashAction::copy, window, state, true, copy.effects());
  EXPECT_EQ(copy.copied, std::vector<std::string>{state.report->text}) << "a blank note adds nothing";

  struct RestartCase {
    CrashKind kind;
    bool alive;
    int ended, started;
  };
  const RestartCase cases[] = {
      {CrashKind::freeze, true, 1, 1}, {CrashKind::crash, false, 0, 1}, {CrashKind::panic, true, 0, 0}};
  for (const auto& c : cases) {
    CrashWindow w = window_of(c.kind);
    Recorded r;
    act(CrashAction::restart, w, state, c.alive, r.effects());
    EXPECT_EQ(r.ended, c.ended) << kind_name(c.kind);
    EXPECT_EQ(r.started, c.started) << kind_name(c.kind);
    EXPECT_EQ(r.closed, c.started) << kind_name(c.kind);
  }
}

TEST(ReportJob, WritesTheReportFetchesNoSymbolsForASourceBuildAndThenSearches) {
  test::TempDir data;
  std::vector<std::string> searched;
  int fetched = 0, frames = 0;
  ReportJob job;
  job.context.session = nlohmann::json{{"version", "0.5.2"},
                                       {"commit", "unknown"},
                                       {"install", "Built from source"},
                                       {"os", "Linux"},
                                       {"os_version", "Debian 12"},
                                       {"arch", "x86_64"},
                                       {"language", "en"},
                                       {"dark", false},
                                       {"pid", 1},
                                       {"exe", "/bin/tolvane"},
                                       {"started", 0},
                                       {"renderer", ""}};
  job.data_dir = data.path();
  job.kind = CrashKind::exit;
  job.state = std::make_shared<SharedReportState>([&] { ++frames; });
  job.hooks.fetch_symbols = [&](Runtime&, std::string_view, const FetchProgress&) -> Result<void> {
    ++fetched;
    return {};
  };
  job.hooks.search = [&](std::string_view signature) -> std::optional<FoundIssue> {
    searched.emplace_back(signature);
    EXPECT_TRUE(job.state->copy().searching);
    return FoundIssue{7, "Known", "open", "https://example.org/i/7"};
  };
  build_report(job);
  auto state = job.state->copy();
  ASSERT_TRUE(state.report);
  EXPECT_TRUE(std::filesystem::exists(state.report->report_path));
  EXPECT_EQ(fetched, 0) << "a build from source has no published symbols";
  // Only the signature goes out, once the report is there.
  EXPECT_EQ(searched, std::vector<std::string>{state.report->signature});
  EXPECT_FALSE(state.searching);
  ASSERT_TRUE(state.found);
  EXPECT_EQ(state.found->number, 7u);
  EXPECT_EQ(frames, 3); // the report, searching, the answer
  EXPECT_EQ(status_line(state, std::nullopt), "Already reported as issue #7: Known");
}

// The job of a program that ended without a dump.
ReportJob exit_job(const std::filesystem::path& data, std::shared_ptr<SharedReportState> state) {
  ReportJob job;
  job.data_dir = data;
  job.kind = CrashKind::exit;
  job.state = std::move(state);
  return job;
}

TEST(ReportJob, IsWrittenOnAWorkerWithTheWorkersStack) {
  test::TempDir data;
  auto shared = std::make_shared<SharedReportState>();
  ReportJob job = exit_job(data.path(), shared);
  // The job's last step, the search for a known issue, holds it.
  auto searching = std::make_shared<test::Latch>();
  auto answer = std::make_shared<test::Latch>();
  // The job's own thread, told by the job (its runtime's threads came too).
  auto job_thread = std::make_shared<std::atomic<pid_t>>(0);
  job.hooks.search = [searching, answer, job_thread](std::string_view) -> std::optional<FoundIssue> {
    job_thread->store(static_cast<pid_t>(::syscall(SYS_gettid)));
    searching->release();
    answer->wait();
    return std::nullopt;
  };
  test::keep_worker_stacks_ready();
  const auto before = test::thread_ids();
  ASSERT_TRUE(start_report_job(job));
  ASSERT_TRUE(searching->wait());
  auto threads = test::threads_since(before);
  auto job_seen = std::ranges::find(threads, job_thread->load(), &test::SeenThread::id);
  ASSERT_NE(job_seen, threads.end());
  EXPECT_TRUE(test::has_worker_stack(*job_seen)) << job_seen->stack << " bytes";
  answer->release();
  EXPECT_TRUE(test::wait_until([&] { return !shared->copy().searching; }));
}

// Without a runtime of its own the job has no way to the network: the first
// report stays, and neither a search nor a symbols notice follows.
TEST(ReportJob, WithoutARuntimeTheFirstReportStaysAndNothingMoreIsTried) {
  test::TempDir data;
  int frames = 0;
  ReportJob job = exit_job(data.path(), std::make_shared<SharedReportState>([&] { ++frames; }));
  int fetched = 0, searched = 0;
  job.hooks.fetch_symbols = [&](Runtime&, std::string_view, const FetchProgress&) -> Result<void> {
    ++fetched;
    return {};
  };
  job.hooks.search = [&](std::string_view) -> std::optional<FoundIssue> {
    ++searched;
    return std::nullopt;
  };
  {
    // The runtime's one task thread.
    RefuseThreads refused("tov-task-0");
    build_report(job);
  }
  auto state = job.state->copy();
  ASSERT_TRUE(state.report);
  EXPECT_TRUE(std::filesystem::exists(state.report->report_path));
  EXPECT_EQ(fetched, 0);
  EXPECT_EQ(searched, 0) << "no search without a runtime";
  EXPECT_FALSE(state.searching);
  EXPECT_FALSE(state.symbols_error);
  EXPECT_FALSE(state.symbol_progress);
  EXPECT_EQ(frames, 1) << "the report, and nothing after it";

  // Given threads again, the same job searches.
  build_report(job);
  EXPECT_EQ(searched, 1);
}

TEST(ReportJob, RunsOnItsOwnThreadAndASecondSearchWhileOneRunsStartsNone) {
  test::TempDir data;
  auto shared = std::make_shared<SharedReportState>();
  ReportJob job = exit_job(data.path(), shared);
  ASSERT_TRUE(start_report_job(job));
  ASSERT_TRUE(test::wait_until([&] { return shared->copy().report.has_value(); }))
      << "the job writes its report without the caller waiting";

  // The first search blocks inside the service; a second call meanwhile
  // must not start another.
  auto entered = std::make_shared<test::Latch>();
  auto answer = std::make_shared<test::Latch>();
  std::atomic<int> searches{0};
  ReportJobHooks hooks;
  hooks.search = [&](std::string_view) -> std::optional<FoundIssue> {
    ++searches;
    entered->release();
    answer->wait();
    return std::nullopt;
  };
  std::thread first([&] { search_known_issue(*shared, hooks); });
  ASSERT_TRUE(entered->wait());
  search_known_issue(*shared, hooks);
  EXPECT_TRUE(shared->copy().searching);
  answer->release();
  first.join();
  EXPECT_EQ(searches.load(), 1);
  EXPECT_FALSE(shared->copy().searching);
}

TEST(IssueSearch, AsksWithTheSignatureOnlyAndPrefersAnOpenIssue) {
  test::TempDir web;
  // Only the request the search makes is answered.
  test::Nginx nginx{web.path(), R"(server {
    listen 127.0.0.1:{port};
    root {root};
    location = /search/issues {
      if ($http_accept != "application/vnd.github+json") { return 406; }
      if ($http_user_agent != "Tolvane crash reporter") { return 403; }
      if ($arg_q != "repo%3At%2Ft+is%3Aissue+in%3Abody+%22crash+in+tov%3A%3Ax%22") { return 404; }
      if ($args !~ "&sort=updated&per_page=5$") { return 400; }
      default_type application/json;
    }
  })"};
  ASSERT_TRUE(nginx.start()) << nginx.error_log();
  std::filesystem::create_directories(nginx.root() / "search");
  test::write_file(
      nginx.root() / "search" / "issues",
      R"({"total_count":2,"incomplete_results":false,"items":[)"
      R"({"number":3,"title":"Old","state":"closed","html_url":"https://example.org/i/3","x":1},)"
      R"({"number":9,"title":"New","state":"open","html_url":"https://example.org/i/9"}]})");
  IssueSearchSource source{fmt::format("http://127.0.0.1:{}", nginx.port()), "t/t"};
  auto hooks = network_hooks(web.path(), {}, source);
  EXPECT_EQ(hooks.search("crash in tov::x"), (FoundIssue{9, "New", "open", "https://example.org/i/9"}));
  EXPECT_EQ(hooks.search("crash in tov::y"), std::nullopt) << "an error answer is no issue";
}

TEST(IssueSearch, ChoosesFromTheAnswerOrNothing) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {R"({"items":[]})", std::nullopt},
      {R"({"items":[{"number":1,"title":"a","state":"closed","html_url":"u"},)"
       R"({"number":2,"title":"b","state":"open","html_url":"u"}]})",
       2},
      {R"({"items":[{"number":1,"title":"a","state":"open","html_url":"u"},)"
       R"({"number":2,"title":"b","state":"open","html_url":"u"}]})",
       1},
      {R"({"items":[{"number":1,"title":"a","state":"closed","html_url":"u"}]})", 1},
      {R"({"items":[{"number":-1,"title":"a","state":"open","html_url":"u"}]})", std::nullopt},
      {R"({"items":[{"number":"1","title":"a","state":"open","html_url":"u"}]})", std::nullopt},
      {R"({"items":[{"number":1,"title":"a","state":"open"}]})", std::nullopt},
      {R"({"items":[]} trailing)", std::nullopt},
  };
  for (const auto& [answer, number] : cases) {
    auto found = choose_issue(answer);
    EXPECT_EQ(found ? std::optional(found->number) : std::nullopt, number) << answer;
  }
  EXPECT_EQ(issue_search_address({"https://api.example.org", "o/r"}, "panic in \"tov\" ü"),
            "https://api.example.org/search/issues?q=repo%3Ao%2Fr+is%3Aissue+in%3Abody+%22panic+in+%22tov%22+"
            "%C3%BC%22&sort=updated&per_page=5");
}

} // namespace
} // namespace tov::crash
