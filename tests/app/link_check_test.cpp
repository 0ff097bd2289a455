// The link grabber's check of one address against a real server: the
// outcome each answer leaves in the row's slot, and the wake-up after it.

#include "app/core/actions/link_check.hpp"

#include <atomic>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/download/engine_context.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/temp_dir.hpp"

namespace tov::app {
namespace {

using Kind = LinkCheck::Kind;

// Each test gets its own nginx, runtime and engine. A test calls check() with an address from
// url() and compares the outcome it returns.
class LinkCheckTask : public ::testing::Test {
protected:
  void SetUp() override {
    // The 1234 bytes are the size the online case expects back.
    std::ofstream(nginx_.root() / "file.bin", std::ios::binary) << std::string(1234, 'x');
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
  }
  void TearDown() override {
    // The engine was created on the runtime, so its reference is dropped while the runtime still
    // runs.
    engine_.reset();
    runtime_->stop();
  }
  // Runs one check to its end on the runtime and returns what it left in the slot. If no wake-up
  // comes, the expectation fails without ending the test, and an empty slot reads as an error with
  // "no outcome".
  LinkCheck check(const std::string& address) {
    download::EngineSettings settings;
    // With no retries, the first answer decides the outcome.
    settings.retries = 0;
    settings = download::with_context(std::move(settings), engine_);
    auto slot = std::make_shared<LinkCheckSlot>();
    // The callback shares ownership of the counter, so a wake-up after the wait has given up still
    // finds it alive.
    auto woken = std::make_shared<std::atomic<int>>(0);
    runtime_->detach(link_check_task(url::Url::parse(address).value(), {}, std::move(settings), slot,
                                     [woken] { ++*woken; }));
    EXPECT_TRUE(tov::test::wait_until([&] { return woken->load() == 1; }));
    std::lock_guard lock(slot->mutex);
    return slot->value.value_or(LinkCheck{.kind = Kind::error, .sentence = "no outcome"});
  }
  std::string url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", nginx_.port(), path);
  }

  // Declared before nginx_, whose initializer uses its path.
  tov::test::TempDir dir_;
  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      location = /401 { return 401; }
      location = /403 { return 403; }
      location = /410 { return 410; }
      location = /429 { return 429; }
      location = /500 { return 500; }
    })"};
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

// Only the "gone" outcomes carry a status: /410 gives 410, and /nothing, with neither a location
// nor a file, gives 404. The others leave it 0.
TEST_F(LinkCheckTask, EachAnswerLeavesItsOutcome) {
  struct Case {
    std::string_view path;
    Kind kind;
    std::uint16_t status;
  } cases[] = {
      {"/401", Kind::needs_login, 0}, {"/403", Kind::needs_login, 0}, {"/410", Kind::gone, 410},
      {"/nothing", Kind::gone, 404},  {"/429", Kind::busy, 0},        {"/500", Kind::error, 0},
  };
  for (const auto& c : cases) {
    auto outcome = check(url(c.path));
    EXPECT_EQ(outcome.kind, c.kind) << c.path << " " << outcome.sentence;
    EXPECT_EQ(outcome.status, c.status) << c.path;
  }
  auto online = check(url("/file.bin"));
  ASSERT_EQ(online.kind, Kind::answer) << online.sentence;
  EXPECT_EQ(online.size, 1234u);
  EXPECT_EQ(online.name, "file.bin");
}

TEST_F(LinkCheckTask, AFailureToConnectGivesTheUsersSentence) {
  auto outcome = check(fmt::format("http://127.0.0.1:{}/x", tov::test::free_port()));
  EXPECT_EQ(outcome.kind, Kind::error);
  // Only the sentence's start is compared; what follows it may vary.
  EXPECT_TRUE(outcome.sentence.starts_with("cannot connect to the server")) << outcome.sentence;
}

} // namespace
} // namespace tov::app
