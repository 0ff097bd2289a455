#pragma once
// The engine context a test's jobs and clients run with, made on the test's
// runtime as a program makes its own; its auto-config scripts run in the
// built tolvane-pac unless the parts name another runner. Drop it before the
// runtime stops.

#include <gtest/gtest.h>

#include <memory>

#include "engine/download/engine_context.hpp"
#include "engine/download/job.hpp"

namespace tov::test {

// How a test's job ended, and what it showed at its end.
struct FinishedJob {
  download::JobOutcome outcome;
  download::JobSnapshot snap;
};

inline download::EngineContextRef make_context(Runtime& runtime, download::EngineParts parts = {}) {
#ifdef TOV_PAC_RUNNER
  if (parts.pac_runner.empty())
    parts.pac_runner = TOV_PAC_RUNNER;
#endif
  auto made = download::EngineContext::create(runtime, std::move(parts));
  EXPECT_TRUE(made) << made.error().message();
  return made ? std::move(*made) : nullptr;
}

// A test's runtime (two task and two blocking threads) with its context, for
// fixtures to derive from: start_engine() in SetUp, stop_engine() in TearDown
// (the context goes first, as a program drops it before its runtime stops).
struct EngineRig {
  std::unique_ptr<Runtime> runtime;
  download::EngineContextRef context;

  void start_engine(download::EngineParts parts = {}) {
    auto created = Runtime::create({.task_threads = 2, .blocking_threads = 2});
    ASSERT_TRUE(created) << created.error().message();
    runtime = std::move(*created);
    context = make_context(*runtime, std::move(parts));
  }
  void stop_engine() {
    context.reset();
    if (runtime)
      runtime->stop();
  }
};

} // namespace tov::test
