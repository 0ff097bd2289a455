/*
 * Checks how a filter text is parsed into directives, which directive decides for a target, and
 * how loggers behave before and after a sink is installed. Parsing and matching work on plain
 * values and need no set-up. Installation changes state shared by the whole process and takes
 * effect once, so that test runs in a child process and hands its outcome back as an exit code. A
 * recording sink there collects the lines that pass the filter.
 */
#include "base/log.hpp"

#include <mutex>

#include <spdlog/sinks/base_sink.h>

#include <gtest/gtest.h>

#include "support/child.hpp"

namespace tov::log {
namespace {

using L = LevelFilter;

// When valid is false, the directives are left empty and not compared.
struct ParseCase {
  const char* text;
  bool valid;
  std::vector<Directive> directives;
};

// Empty parts between commas are skipped, level names ignore case, and digits stand for levels: 3
// is info, 0 is off and 6 is refused. A directive without a target gets the empty one. A repeated
// target keeps its first place but takes the last level, so "tov=info,tov=error,warn,debug" leaves
// tov at error and the default at debug. One bad part refuses the whole text.
TEST(LogFilter, ParsesStrictly) {
  const ParseCase cases[] = {
      {"", true, {}},
      {",,,", true, {}},
      {"debug", true, {{"", L::debug}}},
      {"info,,tov_engine=trace", true, {{"", L::info}, {"tov_engine", L::trace}}},
      {"tov_engine::download=3,0", true, {{"tov_engine::download", L::info}, {"", L::off}}},
      {"WARN,tolvane=Debug", true, {{"", L::warn}, {"tolvane", L::debug}}},
      {"tov=info,tov=error,warn,debug", true, {{"tov", L::error}, {"", L::debug}}},
      {"info,tov=loud", false, {}},
      {"tov_engine", false, {}}, // a bare word must be a level
      {"tov=", false, {}},
      {"=info", false, {}},
      {"a=b=info", false, {}},
      {"6", false, {}},
      {"-1", false, {}},
      {" info", false, {}},
      {"info ", false, {}},
      {"tov[span]=info", false, {}},
      {"t\xc3\xb6v=info", false, {}},
      {"info,\xff", false, {}}, // not UTF-8: set aside like any bad value
  };
  for (const auto& c : cases) {
    auto parsed = Filter::parse(c.text);
    // Stops at the first mismatch, as the directives can be read only from a successful parse.
    ASSERT_EQ(parsed.has_value(), c.valid) << '"' << c.text << '"';
    if (parsed) {
      EXPECT_EQ(parsed->directives(), c.directives) << '"' << c.text << '"';
    }
  }
}

struct MatchCase {
  const char* filter;
  const char* target;
  LevelFilter decides;
};

// The longest matching prefix wins, wherever it stands in the filter. For
// "tov_engine::download::ftp" both tov_engine=debug and tov_engine::download=error match, and the
// longer one gives error. A target that no directive matches is off.
TEST(LogFilter, MostSpecificPrefixDecides) {
  const MatchCase cases[] = {
      {"", "tov_engine::download", L::off},
      {"warn", "anything", L::warn},
      {"tov_engine=debug", "other", L::off},
      {"warn,tov_engine=debug", "tov_engine::download", L::debug},
      {"warn,tov_engine=debug,tov_engine::download=error", "tov_engine::download", L::error},
      {"warn,tov_engine=debug,tov_engine::download=error", "tov_engine::naming", L::debug},
      {"tov_engine::download=error,tov_engine=debug,warn", "tov_engine::download::ftp", L::error},
      // Targets match as plain text prefixes.
      {"warn,tov=info", "tov_app::ui", L::info},
      {"warn,tov=info", "tolvane::renderer", L::warn},
      {"off,tov_ipc=trace", "tov_ipc", L::trace},
  };
  for (const auto& c : cases) {
    auto filter = Filter::parse(c.filter);
    ASSERT_TRUE(filter) << c.filter;
    EXPECT_EQ(filter->level_for(c.target), c.decides) << c.filter << " / " << c.target;
  }
  auto filter = *Filter::parse("warn,tov=debug");
  // "tov" is a prefix of "tov_app", so debug passes and the more detailed trace does not; "other"
  // falls back to warn, which lets error through and stops info.
  EXPECT_TRUE(filter.enabled("tov_app", L::debug));
  EXPECT_FALSE(filter.enabled("tov_app", L::trace));
  EXPECT_TRUE(filter.enabled("other", L::error));
  EXPECT_FALSE(filter.enabled("other", L::info));
  // Off is a threshold and not a level to log at, so asking for it gives false even where errors
  // pass.
  EXPECT_FALSE(filter.enabled("other", L::off));
}

// Collects what reaches the installed sink.
class RecordingSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
  // Takes the mutex that base_sink holds while it calls sink_it_, and returns a copy that stays
  // valid after the lock is released.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

protected:
  // Runs with mutex_ already held by base_sink, so locking it again here would deadlock. The name
  // and payload are views without a terminating NUL, hence the explicit sizes; they are copied
  // into the line because they end with the call.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines_.push_back(fmt::format("{} {}", std::string_view(msg.logger_name.data(), msg.logger_name.size()),
                                 std::string_view(msg.payload.data(), msg.payload.size())));
  }
  void flush_() override {}

private:
  std::vector<std::string> lines_;
};

// Each early return has its own number, so the exit code names the step that failed; 0 means that
// all steps passed.
TEST(Logger, SilentUntilInstalledThenFollowsTheFilter) {
  int code = test::run_in_child([] {
    // Taken before the installation on purpose: a logger that callers already hold must start to
    // follow the filter later, and asking again for the same name must give the same object.
    auto early = logger("tov_engine::download");
    if (logger("tov_engine::download") != early)
      return 1;
    if (installed() || early->should_log(spdlog::level::critical))
      return 2;
    auto sink = std::make_shared<RecordingSink>();
    if (!install(*Filter::parse("warn,tov_engine=debug"), sink))
      return 3;
    auto late = logger("other::module");
    early->debug("early debug");
    early->trace("early trace");
    late->info("late info");
    late->warn("late warn");
    // A second installation is dropped; the first filter and sink stay.
    auto ignored = std::make_shared<RecordingSink>();
    if (install(*Filter::parse("trace"), ignored))
      return 4;
    late->info("still filtered");
    // Of the four messages two remain: debug passes for tov_engine but trace does not, and the
    // default of warn stops info from other::module.
    auto expected = std::vector<std::string>{"tov_engine::download early debug", "other::module late warn"};
    if (sink->lines() != expected || !ignored->lines().empty())
      return 5;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

TEST(Logger, WritesNothingBeforeTheSetUp) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // Uses the highest message level, so the silence cannot come from a low level being filtered
  // out.
  logger("tov_test::quiet")->critical("must not show");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace tov::log
