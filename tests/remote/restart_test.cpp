// A restart of the server and the readers beside it: while one is held in
// the middle (after the last run stopped, before the certificate and the
// binding), the status, addresses, fingerprint and generation answer at
// once with what the last start published. Everything listens on
// 127.0.0.1 only.
#include <array>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "remote/service.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"

namespace tov::test {
namespace {

using Kind = remote::RemoteStatus::Kind;

struct Seen {
  remote::RemoteStatus status;
  std::vector<std::string> urls;
  std::optional<std::string> fingerprint;
  std::uint64_t generation = 0;
};

Seen read_all(const remote::Remote& service) {
  return {service.status(), service.urls(), service.fingerprint(), service.generation()};
}

TEST(RemoteRestart, ReadersSeeTheLastPublishedStateWhileARestartIsHeld) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime);
  TempDir dir;
  // The restart numbered `held` waits in the middle (-1: none does).
  std::array<Latch, 2> entered;
  std::array<Latch, 2> release;
  std::atomic<int> held{-1};
  remote::RemoteParts parts;
  parts.runtime = runtime->get();
  parts.wake = [] {};
  parts.folder = dir / "remote";
  parts.restarting = [&] {
    const int at = held.load();
    if (at < 0)
      return;
    entered[at].release();
    (void)release[at].wait();
  };
  auto service = remote::Remote::make(std::move(parts));

  remote::RemoteConfig config;
  config.on = true;
  config.listen = "127.0.0.1";
  config.port = 0;
  service->apply_config(config);
  const Seen before = read_all(*service);
  ASSERT_EQ(before.status.kind, Kind::listening);
  ASSERT_EQ(before.status.addresses.size(), 1U);
  ASSERT_TRUE(before.fingerprint);

  // Another host name: the same place, a new run.
  held = 0;
  config.hosts = {"phone.example"};
  std::jthread restart([&] { service->apply_config(config); });
  ASSERT_TRUE(entered[0].wait());
  // Read from a thread of their own, so that a reader stuck behind the
  // restart fails the test instead of holding it.
  auto reading = std::async(std::launch::async, [&] { return read_all(*service); });
  const bool answered = reading.wait_for(k_stage_bound) == std::future_status::ready;
  release[0].release();
  restart.join();
  ASSERT_TRUE(answered) << "a reader waited for the restart";
  const Seen during = reading.get();
  EXPECT_EQ(during.status.kind, Kind::listening);
  EXPECT_EQ(during.status.addresses, before.status.addresses);
  EXPECT_EQ(during.urls, before.urls);
  EXPECT_EQ(during.fingerprint, before.fingerprint);
  // The new run's number is out at once: the last run's requests are
  // refused from the start of the restart.
  EXPECT_EQ(during.generation, before.generation + 1);

  const Seen after = read_all(*service);
  EXPECT_EQ(after.status.kind, Kind::listening);
  EXPECT_EQ(after.fingerprint, before.fingerprint);
  EXPECT_EQ(after.generation, before.generation + 1);
  ASSERT_EQ(after.urls.size(), 1U);
  EXPECT_EQ(after.urls[0], fmt::format("https://127.0.0.1:{}/", after.status.addresses.at(0).port()));

  // Turned off while a restart is held: the readers still answer, and the
  // stop is published once it is through.
  held = 1;
  config.on = false;
  std::jthread stop([&] { service->apply_config(config); });
  ASSERT_TRUE(entered[1].wait());
  EXPECT_EQ(service->status().kind, Kind::listening);
  release[1].release();
  stop.join();
  EXPECT_EQ(service->status().kind, Kind::stopped);
  EXPECT_EQ(service->generation(), before.generation + 2);
  EXPECT_EQ(service->fingerprint(), before.fingerprint) << "the certificate stays shown";
}

} // namespace
} // namespace tov::test
