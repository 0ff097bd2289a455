// A thread the system refuses is told by the one who asked for it, the way
// its feature can bear: an error out of the call that cannot go on without
// it, a degraded feature where the program can. Never an exception that
// ends the program. Each row asks for its thread through the road the
// program takes, while the system is made to refuse threads of that name.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/app/app.hpp"
#include "app/core/app/sounds.hpp"
#include "app/core/health/first_frame_watch.hpp"
#include "app/core/health/hang_watch.hpp"
#include "app/core/requests/remote_control.hpp"
#include "app/core/rss/save.hpp"
#include "app/core/schedule/wake_timer.hpp"
#include "app/core/whereis/geo_db.hpp"
#include "base/runtime.hpp"
#include "base/thread.hpp"
#include "engine/download/engine_context.hpp"
#include "platform/sound.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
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
