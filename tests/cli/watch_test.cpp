// The console's watch of a download job: progress lines and events, the
// saved line, Ctrl+C pausing with the resume hint, and failures. The job is
// a stand-in path on a real runtime, so the loop, the timer and the signal
// handling are the real ones.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>

#include "base/wait.hpp"
#include "cli/cli.hpp"
#include "cli/local_download.hpp"
#include "cli/run.hpp"
#include "engine/download/job_shared.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"

namespace tov::cli {
namespace {

using namespace std::chrono_literals;

// A path that reports a known size, then either finishes after `steps`
// halves of a second or waits to be stopped.
std::atomic<bool> g_job_started{false};
std::atomic<bool> g_stop_seen{false};

// A stopped job keeps its state file beside the target, as the engine's
// ranged downloads do, unless `keeps_state` is false (a stream of unknown
// size keeps nothing).
download::DownloadPath stand_in(bool finish, std::filesystem::path target, bool keeps_state = true) {
  // Cleared when the path is built, which is before watch() starts a job or a presser. A test that
  // watches twice would otherwise see the flags of its first run and press too early.
  g_job_started = false;
  g_stop_seen = false;
  // The captures are copies because stand_in has returned by the time the job runs. The coroutine
  // reads them out of the closure, so the DownloadPath has to stay alive until its task is done.
  return [finish, target, keeps_state](download::JobRequest, download::EngineSettings,
                                       std::shared_ptr<download::JobShared> shared,
                                       CancelToken cancel) -> Task<download::JobOutcome> {
    // 2'097'152 is 2 * 1048576, which is why the text tests look for "2.00 MB" and the JSON ones
    // for 2097152.
    download::mark_downloading(*shared, target, 2'097'152, true);
    // `+=` on a path appends without a separator, so f.bin becomes f.bin.tov.json. The temporary
    // stream closes at the end of the statement, so the file is on disk before the started flag is
    // raised.
    if (!finish && keeps_state)
      std::ofstream(std::filesystem::path(target) += ".tov.json") << "{}";
    g_job_started = true;
    if (finish) {
      // Keeps the job running after its size is known, so that a progress report carrying that
      // size can come out before the end.
      co_await sleep(700ms, cancel);
      co_return download::Completed{target, 2'097'152};
    }
    (void)co_await sleep(60s, cancel);
    // Lets the presser send its second Ctrl+C. The pause that follows sleeps on a fresh token,
    // because `cancel` has already fired by then and would cut it short.
    g_stop_seen = true;
    // Stopping takes a while, as a real job's does: a second press finds
    // the watch still running. The pause is the point.
    (void)co_await sleep(400ms, CancelToken());
    // A stop reaches the watch as a Cancelled error. The Ctrl+C tests still expect a successful
    // command result, so the watch has to tell this error from a real failure.
    co_return std::unexpected(download::EngineError(download::EngineError::Cancelled{}));
  };
}

struct Watched {
  CommandResult result;
  std::string out;
  std::string err;
};

// Runs run_download over a job made from `path` and returns its result with both captured streams.
// `interrupt` needs a path that raises both flags, as stand_in(false, ...) does, since the presser
// waits for one before each press.
Watched watch(download::DownloadPath path, bool json, bool interrupt) {
  auto runtime = Runtime::create();
  EXPECT_TRUE(runtime);
  // Capturing by reference works because block_on finishes the coroutine before watch() returns.
  // `path` is moved out inside, so the body can be run just once.
  auto body = [&]() -> Task<CommandResult> {
    download::JobHandle handle = download::start_job(
        **runtime, {download::Destination::folder("/tmp"), {}, *url::Url::parse("http://h/f")},
        download::default_settings(), std::move(path));
    co_return co_await run_download(std::move(handle), json);
  };
  // GoogleTest allows one capture per stream at a time, so each Capture call must be matched by
  // its GetCaptured call before the next watch.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // block_on holds this thread until the watch ends, so the signals have to come from another one,
  // started beforehand.
  std::thread presser;
  if (interrupt)
    presser = std::thread([] {
      // The watch catches Ctrl+C once its handler is in place.
      test::wait_until([] {
        // With a null new action, sigaction just reports the current handler. A SIGINT raised
        // while that is still SIG_DFL would end the whole test process. The `struct` keyword is
        // needed because the function of the same name hides the type.
        struct sigaction current {};
        ::sigaction(SIGINT, nullptr, &current);
        return g_job_started && current.sa_handler != SIG_DFL;
      });
      std::raise(SIGINT);
      test::wait_until([] { return g_stop_seen.load(); }); // the first press stopped the job
      std::raise(SIGINT);
    });
  auto result = (*runtime)->block_on(body());
  // Without `interrupt` no thread was started, and joining an empty std::thread throws. A started
  // one must be joined, since destroying a joinable thread terminates the process.
  if (presser.joinable())
    presser.join();
  // Braced initialisers are evaluated left to right, so stdout is collected before stderr. If
  // block_on itself failed, a default CommandResult stands in and the check below records the
  // failure.
  Watched watched{result ? *result : CommandResult{}, testing::internal::GetCapturedStdout(),
                  testing::internal::GetCapturedStderr()};
  EXPECT_TRUE(result);
  return watched;
}

// The first report comes at once, normally before the job knows its size.
TEST(CliWatch, TextProgressThenSaved) {
  Watched w = watch(stand_in(true, "/tmp/f.bin"), false, false);
  ASSERT_TRUE(w.result);
  // Either form may come first, depending on whether the job has reported its size yet: "?"
  // without a percentage, or 0.0% of 2.00 MB. The leading \r makes each report overwrite the one
  // before it on a terminal.
  EXPECT_TRUE(w.out.starts_with("\r0.00 MB / ?  0.00 MB/s  conns 0  segs 0   ") ||
              w.out.starts_with("\r  0.0% 0.00 MB / 2.00 MB  0.00 MB/s  conns 0  segs 0   "))
      << w.out;
  EXPECT_NE(w.out.find("\r  0.0% 0.00 MB / 2.00 MB  0.00 MB/s  conns 0  segs 0   "), std::string::npos)
      << w.out;
  // The newline after the progress line's trailing spaces closes the rewritten line, so the saved
  // line starts on its own. The elapsed time varies, so the checks stop before it and pick up
  // again at the final "s".
  EXPECT_NE(w.out.find("   \nsaved /tmp/f.bin (2.00 MB) in "), std::string::npos) << w.out;
  EXPECT_TRUE(w.out.ends_with("s\n"));
}

TEST(CliWatch, JsonEvents) {
  Watched w = watch(stand_in(true, "/tmp/f.bin"), true, false);
  ASSERT_TRUE(w.result);
  // Cut off at "size", whose value in the first event may be null or 2097152. The keys are
  // expected in alphabetical order.
  EXPECT_TRUE(w.out.starts_with(R"({"connections":0,"downloaded":0,"event":"progress","segments":0,"size":)"))
      << w.out;
  EXPECT_NE(w.out.find(
                R"({"connections":0,"downloaded":0,"event":"progress","segments":0,"size":2097152,"speed":0})"
                "\n"),
            std::string::npos)
      << w.out;
  // The leading newline makes sure the event starts a line of its own. "seconds" varies, so what
  // follows it is checked from the other end.
  auto last = w.out.rfind("\n{\"event\":\"done\",\"path\":\"/tmp/f.bin\",\"seconds\":");
  ASSERT_NE(last, std::string::npos) << w.out;
  EXPECT_TRUE(w.out.ends_with(",\"size\":2097152}\n")) << w.out;
}

TEST(CliWatch, CtrlCPausesAndTellsHowToGoOn) {
  test::TempDir dir;
  const std::string target = (dir.path() / "f.bin").string();
  // The request made in watch() names /tmp, yet the hint must name this directory: the watch takes
  // the target from what the job reported, not from the request.
  Watched w = watch(stand_in(false, target), false, true);
  ASSERT_TRUE(w.result);
  // Each press says so; the job is stopped once.
  auto first = w.out.find("\npausing\u2026\n");
  // Must be fatal: npos + 1 wraps to 0, and the search below would then start over from the
  // beginning.
  ASSERT_NE(first, std::string::npos) << w.out;
  EXPECT_NE(w.out.find("\npausing\u2026\n", first + 1), std::string::npos) << w.out;
  EXPECT_TRUE(w.out.ends_with("\npaused. continue with:\n  tolvane-cli resume \"" + target + ".tov.json\"\n"))
      << w.out;
}

TEST(CliWatch, CtrlCInJson) {
  test::TempDir dir;
  const std::string target = (dir.path() / "f.bin").string();
  Watched w = watch(stand_in(false, target), true, true);
  ASSERT_TRUE(w.result);
  // The text notice must stay out of JSON mode, where it would break the stream of one object per
  // line.
  EXPECT_EQ(w.out.find("pausing"), std::string::npos);
  EXPECT_TRUE(w.out.ends_with("{\"event\":\"paused\",\"state\":\"" + target + ".tov.json\"}\n")) << w.out;
}

// A stopped job that kept no state file (nothing can continue it) is told
// so, and no state file is named.
TEST(CliWatch, CtrlCWithNothingKeptNamesNoStateFile) {
  test::TempDir dir;
  const std::string target = (dir.path() / "f.bin").string();
  for (bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "text");
    Watched w = watch(stand_in(false, target, false), json, true);
    ASSERT_TRUE(w.result);
    EXPECT_EQ(w.out.find("continue with"), std::string::npos) << w.out;
    EXPECT_TRUE(w.out.ends_with(json ? "\n{\"event\":\"paused\",\"state\":null}\n"
                                     : "\nstopped; nothing was kept to continue from\n"))
        << w.out;
  }
}

TEST(CliWatch, FailureIsTheEngineSentence) {
  auto failing = [](download::JobRequest, download::EngineSettings, std::shared_ptr<download::JobShared>,
                    CancelToken) -> Task<download::JobOutcome> {
    co_return std::unexpected(download::EngineError(download::EngineError::Status{404}));
  };
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime);
  auto body = [&]() -> Task<CommandResult> {
    download::JobHandle handle = download::start_job(
        **runtime, {download::Destination::folder("/tmp"), {}, *url::Url::parse("http://h/f")},
        download::default_settings(), failing);
    co_return co_await run_download(std::move(handle), true);
  };
  testing::internal::CaptureStdout();
  auto result = (*runtime)->block_on(body());
  // The text is dropped, but the call is needed to end the capture and give stdout back.
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(result);
  // There are two layers: the outer result says whether the runtime ran the task, the inner one
  // whether the command succeeded. The inner error must carry the engine's message with nothing
  // added.
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error().message(), download::EngineError(download::EngineError::Status{404}).message());
}

TEST(CliWatch, ProgressPieces) {
  EXPECT_EQ(progress_line({0, std::nullopt, 0.0, 0, 0}), "\r0.00 MB / ?  0.00 MB/s  conns 0  segs 0   ");
  // A size of zero doesn't divide by zero: 5 bytes of 0 show as 500.0%, as if the size were 1.
  EXPECT_EQ(progress_line({5, 0, 0.0, 1, 1}), "\r500.0% 0.00 MB / 0.00 MB  0.00 MB/s  conns 1  segs 1   ");
  // 1048576 of 4194304 is 25.0%, and 1572864.9 / 1048576 gives 1.50 MB/s.
  EXPECT_EQ(progress_line({1048576, 4194304, 1572864.9, 3, 4}),
            "\r 25.0% 1.00 MB / 4.00 MB  1.50 MB/s  conns 3  segs 4   ");
  // An unknown size becomes null rather than being left out, and a negative speed is reported as
  // 0.
  EXPECT_EQ(json_line(progress_event({7, std::nullopt, -3.0, 0, 0})),
            R"({"connections":0,"downloaded":7,"event":"progress","segments":0,"size":null,"speed":0})");
  // 3 * 1048576 / 2 is 1572864 bytes, or 1.50 MB. 2.25 is exact in binary, so the tie rounds to
  // the even digit and prints 2.2, not 2.3.
  EXPECT_EQ(saved_line("/d/f.iso", 3 * 1048576 / 2, 2.25), "saved /d/f.iso (1.50 MB) in 2.2s\n");
}

TEST(CliHeaders, Parse) {
  auto headers = parse_headers({"Referer: https://a/", " X-A :  1 ", "X-A: 2"});
  ASSERT_TRUE(headers);
  EXPECT_EQ(*headers, (download::HeaderMap{{"Referer", "https://a/"}, {"X-A", "1"}, {"X-A", "2"}}));
  // One bad entry fails the whole list, even after a good one.
  EXPECT_EQ(parse_headers({"A: 1", "nocolon"}).error(), "header `nocolon` needs `Name: value`");
  EXPECT_EQ(parse_headers({"Bad Name: 1"}).error(), "invalid HTTP header name");
  EXPECT_EQ(parse_headers({"A: x\ny"}).error(), "failed to parse header value");
}

TEST(CliSettings, FromOptions) {
  EXPECT_EQ(engine_settings(3).connections, 3u);
  EXPECT_EQ(adapter_binding(std::nullopt), net::AdapterBinding{});
  auto missing = adapter_binding("no-such-adapter-here");
  // An unknown adapter name is no error at this point; it is carried along in the binding as a
  // Missing state.
  EXPECT_TRUE(std::holds_alternative<net::AdapterBinding::Missing>(missing.state));
}

} // namespace
} // namespace tov::cli

namespace tov::cli {
namespace {

class NamedUnlocker : public download::AccountUnlocker {
public:
  std::string service_name() const override { return "Real-Debrid"; }
  Task<download::UnlockResult> unlock(url::Url, download::UnlockLog, CancelToken) override {
    ++unlocks;
    // Success with an empty optional means the account doesn't take this host, which is different
    // from an error.
    co_return std::optional<download::UnlockedLink>();
  }
  int unlocks = 0;
};

// Runs the account route with a lookup that answers `answer` and counts its calls.
struct Routed {
  download::EngineSettings settings;
  int calls = 0;
  std::string out, err;
};

Routed route(LookupAnswer answer, bool direct, bool json) {
  auto runtime = Runtime::create();
  EXPECT_TRUE(runtime);
  Routed routed;
  // `answer` is copied so the lookup can give it on each call, while `routed` is shared by
  // reference to bring the count back out.
  AccountLookup lookup = [&routed, answer](url::Url, download::EngineSettings) -> Task<LookupAnswer> {
    ++routed.calls;
    co_return answer;
  };
  auto body = [&]() -> Task<download::EngineSettings> {
    co_return co_await print_warning(download::default_settings(), *url::Url::parse("https://host.example/f"),
                                     lookup, direct, json);
  };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto settings = (*runtime)->block_on(body());
  routed.out = testing::internal::GetCapturedStdout();
  routed.err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(settings);
  routed.settings = std::move(*settings);
  return routed;
}

TEST(CliAccountRoute, AnswersOfTheLookup) {
  auto unlocker = std::make_shared<NamedUnlocker>();
  Routed through = route(unlocker, false, false);
  // The settings unlock through the account the lookup named.
  ASSERT_TRUE(through.settings.unlocker);
  EXPECT_EQ(through.settings.unlocker->service_name(), "Real-Debrid");
  {
    auto runtime = Runtime::create();
    ASSERT_TRUE(runtime);
    // NamedUnlocker prints nothing itself, so the warning expected below comes from an unlocker
    // that print_warning has put around it.
    auto task = through.settings.unlocker->unlock(*url::Url::parse("https://host.example/f"), {}, {});
    testing::internal::CaptureStderr();
    auto unlocked = (*runtime)->block_on(std::move(task));
    // That account takes no such host: the "through" line no longer holds.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning: Real-Debrid doesn't take this file host; downloading the address itself\n");
    // Three layers: block_on's result, the unlock's result, and the optional link inside, which
    // must be empty.
    ASSERT_TRUE(unlocked && *unlocked);
    EXPECT_FALSE(**unlocked);
  }
  EXPECT_EQ(unlocker->unlocks, 1);
  EXPECT_EQ(through.out, "through Real-Debrid\n");
  EXPECT_EQ(route(unlocker, false, true).out, "{\"event\":\"through\",\"service\":\"Real-Debrid\"}\n");

  // A null account is a valid answer meaning that none applies, and it passes without a word on
  // either stream.
  Routed none = route(std::shared_ptr<download::AccountUnlocker>(), false, false);
  EXPECT_FALSE(none.settings.unlocker);
  EXPECT_EQ(none.out + none.err, "");

  using Kind = download::AccountLookupError::Kind;
  const std::pair<download::AccountLookupError, std::string> failures[] = {
      {{Kind::client, "the proxy address does not read", {}},
       "warning: the proxy address does not read; downloading the address itself\n"},
      {{Kind::host_list, "it isn't responding", "Real-Debrid"},
       "warning: Real-Debrid didn't say which file hosts it takes (it isn't responding); downloading the "
       "address itself\n"},
  };
  for (const auto& [error, warning] : failures) {
    // Run in JSON mode to show that warnings go to stderr as plain text while stdout stays empty
    // for events. A failed lookup doesn't stop the download; it goes on without an unlocker.
    Routed failed = route(std::unexpected(error), false, true);
    EXPECT_FALSE(failed.settings.unlocker);
    EXPECT_EQ(failed.err, warning);
    EXPECT_EQ(failed.out, "");
  }

  Routed direct = route(unlocker, true, false);
  // `direct` skips the lookup altogether instead of ignoring its answer.
  EXPECT_EQ(direct.calls, 0);
  EXPECT_FALSE(direct.settings.unlocker);
}

TEST(CliResume, UnreadableStateFailsWithoutAskingAccounts) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime);
  int calls = 0;
  AccountLookup lookup = [&calls](url::Url, download::EngineSettings) -> Task<LookupAnswer> {
    ++calls;
    co_return std::shared_ptr<download::AccountUnlocker>();
  };
  download::EngineParts parts;
  parts.account_lookup = lookup;
  auto context = download::EngineContext::create(**runtime, std::move(parts));
  ASSERT_TRUE(context);
  auto result = (*runtime)->block_on(
      run_resume(Resume{"/tmp/no-such-download.bin.tov.json", 8, {}, false}, *context, false));
  ASSERT_TRUE(result);
  ASSERT_FALSE(*result);
  EXPECT_FALSE(result->error().message().empty());
  EXPECT_EQ(calls, 0);

  // Headers are parsed before the state file is opened, so the header's message comes back and not
  // one about the file.
  auto bad_header =
      (*runtime)->block_on(run_resume(Resume{"/tmp/x.tov.json", 8, {"nocolon"}, true}, *context, false));
  ASSERT_TRUE(bad_header);
  EXPECT_EQ(bad_header->error().message(), "header `nocolon` needs `Name: value`");
}

// An account that refuses every address: the job ends at its first step,
// before anything is sent.
class RefusingUnlocker : public download::AccountUnlocker {
public:
  std::string service_name() const override { return "Refusing"; }
  Task<download::UnlockResult> unlock(url::Url, download::UnlockLog, CancelToken) override {
    // An error ends the job, whereas the empty optional of NamedUnlocker lets it go on with the
    // address itself.
    co_return std::unexpected(download::ServiceFault{download::ServiceFault::Kind::file_refused, {}, {}});
  }
};

TEST(CliAccountRoute, TheRunAsksTheLookupTheContextCarries) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime);
  std::vector<std::string> asked;
  download::AccountLookup lookup = [&asked](url::Url address,
                                            download::EngineSettings settings) -> Task<LookupAnswer> {
    // The lookup's own requests need the context: it comes in the settings.
    EXPECT_TRUE(settings.context);
    asked.push_back(address.serialize());
    co_return std::make_shared<RefusingUnlocker>();
  };
  download::EngineParts parts;
  parts.account_lookup = lookup;
  auto context = download::EngineContext::create(**runtime, std::move(parts));
  ASSERT_TRUE(context);
  // The arguments start at the command, without a program name. The address is on loopback, and
  // the refusal comes before anything would connect to it.
  auto cli = parse_command_line({"get", "http://127.0.0.1:9/f.bin", "-o", "/tmp"});
  ASSERT_TRUE(cli);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto ended = (*runtime)->block_on(run(std::move(*cli), *context));
  std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  EXPECT_FALSE(*ended);
  // The lookup is asked exactly once, with the full address. The "through" line is printed before
  // the job starts, so it appears even though the run fails.
  EXPECT_EQ(asked, std::vector<std::string>{"http://127.0.0.1:9/f.bin"});
  EXPECT_TRUE(out.starts_with("through Refusing\n")) << out;
}

} // namespace
} // namespace tov::cli
