#pragma once
// The engine context a test's jobs and clients run with, made on the test's
// runtime as a program makes its own. Drop it before the runtime stops.

#include <gtest/gtest.h>

#include "engine/download/engine_context.hpp"

namespace tov::test {

inline download::EngineContextRef make_context(Runtime& runtime, download::EngineParts parts = {}) {
  auto made = download::EngineContext::create(runtime, std::move(parts));
  EXPECT_TRUE(made) << made.error().message();
  return made ? std::move(*made) : nullptr;
}

} // namespace tov::test
