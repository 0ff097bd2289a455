// The address watch on adapters the test makes itself, in a private network
// namespace (a veth pair; no traffic leaves it): with the listen setting
// empty the server follows the computer's private addresses as they come
// and go, soon after the kernel announces them; with a listen setting it
// stays where it is. Namespaces need CAP_SYS_ADMIN; without it the tests
// are skipped.
#include <atomic>
#include <functional>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "platform/netif.hpp"
#include "remote/service.hpp"
#include "support/https_client.hpp"
#include "support/latch.hpp"
#include "support/net_namespace.hpp"
#include "support/temp_dir.hpp"

namespace tov::test {
namespace {

using namespace std::chrono_literals;
using Kind = remote::RemoteStatus::Kind;

constexpr std::uint16_t k_port = 8463; // free: nothing else lives in the namespace
// The service here looks on its own only once an hour, so a change seen
// within this bound came from the kernel's announcement; the bound is for a
// loaded machine, not a figure.
constexpr auto k_noticed = std::chrono::milliseconds(30000);

class AddressWatchTest : public testing::Test {
protected:
  void SetUp() override {
    auto made = NetNamespace::create();
    if (!made)
      GTEST_SKIP() << "network namespaces cannot be made here (they need CAP_SYS_ADMIN): " << made.error();
    computer.emplace(std::move(*made));
    auto paired = computer->commands({
        {NetNamespace::ip(), "link", "add", "tovr0", "type", "veth", "peer", "name", "tovr1"},
        {NetNamespace::ip(), "link", "set", "tovr0", "up"},
        {NetNamespace::ip(), "link", "set", "tovr1", "up"},
    });
    if (!paired)
      GTEST_SKIP() << "veth pairs cannot be made here: " << paired.error();
  }

  void ip(std::vector<std::string> args) {
    args.insert(args.begin(), NetNamespace::ip());
    auto done = computer->commands({args});
    ASSERT_TRUE(done) << done.error();
  }

  // Runs `body` with a service made inside the namespace, its runtime's
  // threads (and so the watch and its adapter listing) inside too.
  void with_service(const std::string& listen, const std::function<void(remote::Remote&)>& body,
                    const std::function<void(remote::RemoteParts&)>& adjust = {}) {
    ASSERT_TRUE(computer->run([&] {
      auto runtime = std::move(Runtime::create({.task_threads = 2, .blocking_threads = 2}).value());
      remote::RemoteParts parts;
      parts.runtime = runtime.get();
      parts.queue = ipc::make_automation_queue().sender;
      parts.folder = dir.path() / "remote";
      parts.watch_period = std::chrono::hours(1);
      if (adjust)
        adjust(parts);
      auto service = remote::Remote::make(std::move(parts));
      remote::RemoteConfig config;
      config.on = true;
      config.listen = listen;
      config.port = k_port;
      service->apply_config(config);
      body(*service);
      service.reset();
      runtime->stop();
    }));
  }

  static bool answers(const char* address) {
    try {
      HttpsClient client(tcp::endpoint(asio::ip::make_address(address), k_port), address);
      auto answer = client.send(http::verb::get, "/api/texts", fmt::format("{}:{}", address, k_port));
      return answer.result_int() == 200;
    } catch (const std::exception&) {
      return false;
    }
  }

  static std::vector<std::string> urls_of(const remote::Remote& service) {
    return service.status().kind == Kind::listening ? service.urls() : std::vector<std::string>{};
  }

  std::optional<NetNamespace> computer;
  TempDir dir;
};

TEST_F(AddressWatchTest, TheServerFollowsPrivateAddressesAsTheyComeAndGo) {
  with_service("", [&](remote::Remote& service) {
    EXPECT_EQ(service.status().kind, Kind::no_address);

    ip({"addr", "add", "10.204.0.1/24", "dev", "tovr0"});
    const std::vector<std::string> one{"https://10.204.0.1:8463/"};
    EXPECT_TRUE(wait_until([&] { return urls_of(service) == one; }, k_noticed)) << service.urls().size();
    EXPECT_TRUE(answers("10.204.0.1"));

    // A second private address joins; a public one is no reason to listen.
    ip({"addr", "add", "192.168.77.1/24", "dev", "tovr1"});
    ip({"addr", "add", "203.0.113.9/24", "dev", "tovr1"});
    const std::vector<std::string> two{"https://192.168.77.1:8463/", "https://10.204.0.1:8463/"};
    EXPECT_TRUE(wait_until([&] { return urls_of(service) == two; }, k_noticed))
        << int(service.status().kind) << " " << fmt::format("{}", fmt::join(service.urls(), " "));
    EXPECT_TRUE(answers("192.168.77.1"));

    ip({"addr", "flush", "dev", "tovr0"});
    ip({"addr", "flush", "dev", "tovr1"});
    EXPECT_TRUE(wait_until([&] { return service.status().kind == Kind::no_address; }, k_noticed));

    ip({"addr", "add", "10.204.0.2/24", "dev", "tovr0"});
    const std::vector<std::string> back{"https://10.204.0.2:8463/"};
    EXPECT_TRUE(wait_until([&] { return urls_of(service) == back; }, k_noticed));
    EXPECT_TRUE(answers("10.204.0.2"));
  });
}

// An address that comes while the server starts, after it read the
// addresses and before its watch runs, is followed: the kernel's
// announcement of it waits for the watch. The adapters here make no
// addresses of their own, so nothing else is announced after the start.
TEST_F(AddressWatchTest, AnAddressThatCameWhileTheServerStartedIsFollowed) {
  for (const char* adapter : {"tovr0", "tovr1"}) {
    ip({"link", "set", adapter, "down"});
    ip({"link", "set", adapter, "addrgenmode", "none"});
    ip({"-6", "addr", "flush", "dev", adapter});
    ip({"link", "set", adapter, "up"});
  }
  // Atomic: the watch reads the interfaces again on the pool while the test
  // looks.
  std::atomic<bool> added{false};
  auto add_after_the_first_read = [&](remote::RemoteParts& parts) {
    parts.interfaces = [&] {
      auto rows = platform::interface_addresses();
      if (!added.exchange(true))
        ip({"addr", "add", "10.204.0.1/24", "dev", "tovr0"});
      return rows;
    };
  };
  with_service(
      "",
      [&](remote::Remote& service) {
        EXPECT_TRUE(added);
        const std::vector<std::string> one{"https://10.204.0.1:8463/"};
        EXPECT_TRUE(wait_until([&] { return urls_of(service) == one; }, k_noticed)) << service.urls().size();
      },
      add_after_the_first_read);
}

TEST_F(AddressWatchTest, AChosenAddressIsKeptWhateverComesAndGoes) {
  ip({"addr", "add", "10.204.0.1/24", "dev", "tovr0"});
  with_service("10.204.0.1", [&](remote::Remote& service) {
    ASSERT_EQ(urls_of(service), std::vector<std::string>{"https://10.204.0.1:8463/"});
    auto generation = service.generation();
    ip({"addr", "add", "10.205.0.1/24", "dev", "tovr1"});
    // Longer than the watch would take to notice, were there one.
    std::this_thread::sleep_for(remote::k_watch_settle * 2);
    EXPECT_EQ(service.generation(), generation);
    EXPECT_EQ(urls_of(service), std::vector<std::string>{"https://10.204.0.1:8463/"});
  });
}

} // namespace
} // namespace tov::test
