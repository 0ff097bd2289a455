#pragma once
// The engine context a test's jobs and clients run with, made on the test's
// runtime as a program makes its own; its auto-config scripts run in the
// built tolvane-pac unless the parts name another runner. Drop it before the
// runtime stops.

#include <gtest/gtest.h>

#include "engine/download/engine_context.hpp"

namespace tov::test {

inline download::EngineContextRef make_context(Runtime& runtime, download::EngineParts parts = {}) {
#ifdef TOV_PAC_RUNNER
  if (parts.pac_runner.empty())
    parts.pac_runner = TOV_PAC_RUNNER;
#endif
  auto made = download::EngineContext::create(runtime, std::move(parts));
  EXPECT_TRUE(made) << made.error().message();
  return made ? std::move(*made) : nullptr;
}

} // namespace tov::test
