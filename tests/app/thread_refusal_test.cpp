// A thread the system refuses is told by the one who asked for it, the way
// its feature can bear: an error out of the call that cannot go on without
// it, a degraded feature where the program can. Never an exception that
// ends the program. Each row asks for its thread through the road the
// program takes, while the system is made to refuse threads of that name.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/core/app/app.hpp"
#include "app/core/app/sounds.hpp"
#include "app/core/health/first_frame_watch.hpp"
#include "app/core/health/hang_watch.hpp"
#include "app/core/requests/remote_control.hpp"
#include "app/core/rss/save.hpp"
#include "app/core/schedule/wake_timer.hpp"
#include "app/core/whereis/geo_db.hpp"
#include "app/shell/entry.hpp"
#include "base/runtime.hpp"
#include "base/thread.hpp"
#include "engine/download/engine_context.hpp"
#include "platform/sound.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace tov::app {
namespace {

struct RefusalCase {
  std::string what;
  std::string thread; // as the system would name it
  // Asks for the thread; what the asker told.
  std::function<std::string()> ask;
  std::string told;
};

template <class T> std::string told_by(const Result<T>& result) {
  return result ? std::string("started") : result.error().message();
}

TEST(ThreadRefusal, EveryStarterTellsTheSystemsRefusal) {
  const std::vector<RefusalCase> cases = {
      {"the runtime's task threads", "tov-task-0",
       [] { return told_by(Runtime::create({.task_threads = 1, .blocking_threads = 1})); },
       "the runtime could not start its threads: "},
      {"the application's list saver", "list saver", [] { return told_by(app_new(AppStart{})); },
       "the list saver could not start: "},
      {"the first frame watch", "first frame watch",
       [] {
         renderer::FirstFrameState state;
         return told_by(renderer::start_first_frame_watch(state, {}));
       },
       "pthread_create: "},
      {"the freeze watchdog", "freeze watchdog",
       [] {
         FrameBeat beat;
         return told_by(start_hang_watch(beat, {}));
       },
       "pthread_create: "},
      {"the wake timer", "tov-wake",
       [] {
         WakeThread wake = spawn_wake_thread();
         auto answer = post_to_timer_thread(wake.jobs, std::nullopt, 0);
         if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
           return std::string("no answer");
         return answer.get().value_or("cancelled");
       },
       "the wake timer's thread is gone"},
      {"the sound player", "tov-sound",
       [] {
         return told_by(
             platform::SoundPlayer::create([](const std::filesystem::path&) { return std::nullopt; }));
       },
       "the sound player could not start: "},
      {"the remote control", "remote control",
       [] {
         tov::test::TempDir dir;
         auto runtime = Runtime::create({.task_threads = 1, .blocking_threads = 1});
         if (!runtime)
           return runtime.error().message();
         auto engine = download::EngineContext::create(**runtime);
         if (!engine)
           return engine.error().message();
         auto app = app_new(AppStart{}).value();
         app->engine = *engine;
         auto started = start_remote(*app, dir.path() / "remote");
         std::string told =
             started ? (app->remote ? "started" : "started without a server") : started.error().message();
         if (started)
           stop_remote(*app);
         app_teardown(std::move(app));
         // The engine's strands go before the runtime's context does.
         engine->reset();
         (*runtime)->stop();
         return told;
       },
       "the remote control could not start: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string told;
    {
      RefuseThreads refused(c.thread);
      EXPECT_NO_THROW(told = c.ask());
    }
    EXPECT_TRUE(told.starts_with(c.told)) << told;
    if (c.told.ends_with(": ")) {
      EXPECT_NE(told.find(std::strerror(EAGAIN)), std::string::npos) << "the system's reason: " << told;
    }
    // Once the system gives threads again, the same road starts one.
    EXPECT_FALSE(c.ask().starts_with(c.told)) << "asked again";
  }
}

// Headless mode started as the program starts it, in a process of its own,
// while the system refuses the remote control's thread; its standard output
// goes to TOV_TEST_REFUSAL_OUT. Run by the test below, never alone.
TEST(ThreadRefusal, DISABLED_HeadlessModeWithoutTheRemoteControlsThread) {
  const char* data = std::getenv("TOV_TEST_REFUSAL_DATA");
  const char* out = std::getenv("TOV_TEST_REFUSAL_OUT");
  if (!data || !out)
    GTEST_SKIP() << "run by ThreadRefusal.HeadlessModeTellsWhyNothingListens";
  std::fflush(stdout);
  const int told = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(told, 0) << std::strerror(errno);
  ::dup2(told, STDOUT_FILENO);
  RefuseThreads refused("remote control");
  const int code = entry::run_mode(entry::choose_mode({"--headless", "--data", data, "--listen", "127.0.0.1",
                                                       "--port", std::to_string(tov::test::free_port())}));
  std::fflush(stdout);
  ::_exit(code);
}

// Without the remote control's thread there is no server: headless mode's
// banner says that it could not start and why, unless it was to be off.
TEST(ThreadRefusal, HeadlessModeTellsWhyNothingListens) {
  struct Case {
    const char* remote; // TOV_REMOTE
    std::string banner;
  };
  const Case cases[] = {
      {"on",
       fmt::format("The remote control could not start: the system refused its thread (pthread_create: {})\n",
                   std::strerror(EAGAIN))},
      {"off", "The remote control is off (TOV_REMOTE=off).\n"},
  };
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remote);
    tov::test::TempDir dir;
    const auto out = dir.path() / "out";
    auto program = tov::test::start_program(
        {self.string(), "--gtest_filter=ThreadRefusal.DISABLED_HeadlessModeWithoutTheRemoteControlsThread",
         "--gtest_also_run_disabled_tests"},
        tov::test::with_env(tov::test::all_shards({{"TOV_REMOTE", c.remote},
                                                   {"TOV_TEST_REFUSAL_DATA", (dir.path() / "data").string()},
                                                   {"TOV_TEST_REFUSAL_OUT", out.string()}})));
    ASSERT_TRUE(tov::test::wait_until([&] { return tov::test::read_file(out).ends_with("\n"); },
                                      std::chrono::seconds(20)))
        << program.out_so_far() << program.err_so_far();
    ::kill(program.pid(), SIGTERM);
    auto run = program.wait_for(std::chrono::seconds(20));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->code, 0) << run->out << run->err;
    EXPECT_EQ(tov::test::read_file(out), c.banner + "Stopping: the list is saved.\n") << run->err;
  }
}

// The RSS store's saver cannot go on without its thread: the change is kept
// and written once a thread is given.
TEST(ThreadRefusal, TheRssSaverKeepsTheChangeUntilItsThreadStarts) {
  tov::test::TempDir dir;
  const auto path = dir.path() / "rss.json";
  rss::StoreSaver saver(path, true);
  rss::Store store;
  saver.changed();
  auto now = std::chrono::steady_clock::now();
  {
    RefuseThreads refused("");
    EXPECT_NO_THROW((void)saver.step(store, now));
  }
  EXPECT_TRUE(saver.dirty()) << "the change is still to be written";
  EXPECT_FALSE(std::filesystem::exists(path));
  now += rss::k_save_gap;
  (void)saver.step(store, now);
  EXPECT_TRUE(saver.flush(store, std::chrono::seconds(5)));
  EXPECT_TRUE(std::filesystem::exists(path));
}

// A sound the system gives the player no thread for is not played (and
// logged); the next sound asks for the thread again and plays.
TEST(ThreadRefusal, ASoundWithoutItsPlayerIsSkippedAndTheNextOnePlays) {
  tov::test::TempDir dir;
  const auto record = dir.path() / "played";
  const tov::test::EnvGuard recording("TOV_TEST_SOUNDS", record.string());
  auto play = program_sound_player();
  {
    RefuseThreads refused("tov-sound");
    EXPECT_NO_THROW(play("/s/refused.wav"));
  }
  play("/s/played.wav");
  auto lines = [&] {
    std::ifstream in(record);
    std::vector<std::string> read;
    for (std::string line; std::getline(in, line);)
      read.push_back(line);
    return read;
  };
  EXPECT_TRUE(tov::test::wait_until([&] { return !lines().empty(); }));
  EXPECT_EQ(lines(), std::vector<std::string>{"/s/played.wav"});
}

// The country database is loaded ahead on a worker when one is there, and
// by its first lookup when none is.
TEST(ThreadRefusal, TheCountryDatabaseLoadsWithoutItsWorker) {
  {
    RefuseThreads refused("");
    EXPECT_NO_THROW(whereis::warm_up());
  }
  EXPECT_NE(whereis::db(), nullptr);
}

} // namespace
} // namespace tov::app
