#pragma once
// Helpers of the settings tests: a fixed regional format for the computer, and
// settings objects of one or a few keys.

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/settings/settings.hpp"
#include "model_support.hpp"
#include "support/env_guard.hpp"

namespace tov::settings::test {

using model::test::fixture;

// The computer's regional format while the test runs: German (day-month-year,
// 24-hour clock, weeks from Monday) unless a test picks another locale.
class SettingsTest : public testing::Test {
protected:
  void SetUp() override { use_locale("de_DE.UTF-8"); }
  void TearDown() override { locale_.reset(); }
  void use_locale(const char* name) { locale_.emplace("LC_ALL", name); }

private:
  std::optional<tov::test::EnvGuard> locale_;
};

// "ok", or what reading the settings failed with (without its position).
inline std::string refusal(std::string_view text) {
  auto result = json::read<Settings>(text);
  return result ? "ok" : result.error().description();
}

inline Settings read_ok(std::string_view text) {
  auto result = json::read<Settings>(text);
  EXPECT_TRUE(result) << text << ": " << result.error().message();
  return result ? std::move(*result) : Settings{};
}

// {"key": value}
inline std::string with(std::string_view key, std::string_view value) {
  return "{\"" + std::string(key) + "\": " + std::string(value) + "}";
}

inline std::string written(const Settings& settings) {
  auto text = json::write(settings);
  return text ? *text : "failed: " + text.error().description();
}

} // namespace tov::settings::test
