// The remote control as the application object runs it: made with the
// object, configured from the settings and again when they change (by a
// worker, so that the logic step never waits for a restart), paired
// phones' requests answered by the logic step, and stopped at teardown.
// Everything listens on 127.0.0.1 only.
#include <atomic>
#include <cstdlib>
#include <future>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/app/logic_step.hpp"
#include "app/core/requests/remote_control.hpp"
#include "app/core/requests/requests.hpp"
#include "app_support.hpp"
#include "support/env_guard.hpp"
#include "support/https_client.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"

namespace tov::app::test {
namespace {

using namespace std::chrono_literals;
using tov::test::HttpsClient;
using tov::test::tcp;
namespace http = tov::test::http;

using tov::test::loopback_accepts;

class RemoteControl : public AppTest {
protected:
  void SetUp() override {
    // The server's folder is the data folder's "remote".
    data_dir_.emplace("TOV_DATA_DIR", (dir_ / "data").string());
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
  }
  void TearDown() override {
    engine_.reset();
    runtime_->stop();
    data_dir_.reset();
    AppTest::TearDown();
  }

  std::unique_ptr<App> make_served(std::uint16_t port) {
    store::DownloadList list;
    list.settings.remote_on = true;
    list.settings.remote_listen = "127.0.0.1";
    list.settings.remote_port = port;
    list.items.push_back(plain_item(7));
    auto queue = ipc::make_automation_queue();
    AppStart start;
    start.engine = engine_;
    start.list = std::move(list);
    start.list_path = list_path();
    start.automation = std::move(queue.receiver);
    return app_new(std::move(start)).value();
  }

  // A pass, and then the configuration it handed over applied.
  static void step_applied(App& app) {
    app_logic_step(app);
    remote_control(app)->wait_applied();
  }

  // The data folder for the test: the server keeps its files there.
  std::optional<tov::test::EnvGuard> data_dir_;
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

TEST_F(RemoteControl, StartsWithTheObjectFollowsTheSettingsAndStopsAtTeardown) {
  const std::uint16_t first = tov::test::free_port();
  auto app = make_served(first);
  ASSERT_TRUE(remote_control(*app));
  remote_control(*app)->wait_applied();
  remote::Remote& server = remote_control(*app)->server();
  EXPECT_EQ(server.urls(), std::vector<std::string>{fmt::format("https://127.0.0.1:{}/", first)});
  EXPECT_TRUE(loopback_accepts(first));

  const std::uint16_t second = tov::test::free_port();
  app->settings.remote_port = second;
  step_applied(*app);
  EXPECT_EQ(server.urls(), std::vector<std::string>{fmt::format("https://127.0.0.1:{}/", second)});
  EXPECT_TRUE(tov::test::wait_until([&] { return !loopback_accepts(first); }, 5s));
  EXPECT_TRUE(loopback_accepts(second));

  // A pass with nothing changed restarts nothing.
  auto generation = server.generation();
  step_applied(*app);
  EXPECT_EQ(server.generation(), generation);

  app->settings.remote_on = false;
  step_applied(*app);
  EXPECT_EQ(server.status().kind, remote::RemoteStatus::Kind::stopped);
  EXPECT_TRUE(tov::test::wait_until([&] { return !loopback_accepts(second); }, 5s));

  app->settings.remote_on = true;
  step_applied(*app);
  EXPECT_TRUE(loopback_accepts(second));
  std::weak_ptr<remote::Remote> held = server.shared_from_this();
  app_teardown(std::move(app));
  EXPECT_TRUE(tov::test::wait_until([&] { return !loopback_accepts(second); }, 5s));
  EXPECT_TRUE(held.expired());
}

TEST_F(RemoteControl, APairedPhoneIsAnsweredByTheLogicStep) {
  const std::uint16_t port = tov::test::free_port();
  auto app = make_served(port);
  remote_control(*app)->wait_applied();
  ipc::Envelope pair;
  pair.pair = true;
  auto answer = nlohmann::json::parse(answer_request(*app, pair));
  ASSERT_TRUE(answer.contains("code")) << answer;
  EXPECT_EQ(answer.at("urls"), nlohmann::json::array({fmt::format("https://127.0.0.1:{}/", port)}));
  EXPECT_FALSE(answer.at("qr").get<std::string>().empty());

  const tcp::endpoint server(boost::asio::ip::make_address("127.0.0.1"), port);
  const std::string host = fmt::format("127.0.0.1:{}", port);
  // The phone's side runs on a thread of its own; this thread is the
  // application's owner and steps it until the phone has its answers.
  auto phone = std::async(std::launch::async, [&] {
    HttpsClient client(server);
    auto paired = client.send(http::verb::post, "/api/pair", host,
                              R"({"code":")" + answer.at("code").get<std::string>() + R"(","name":"Phone"})",
                              {{"content-type", "application/json"}});
    auto token = nlohmann::json::parse(paired.body()).at("token").get<std::string>();
    return client.send(http::verb::get, "/api/list", host, {}, {{"authorization", "Bearer " + token}});
  });
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        app_logic_step(*app);
        return phone.wait_for(0s) == std::future_status::ready;
      },
      10s));
  auto list = phone.get();
  ASSERT_EQ(list.result_int(), 200U) << list.body();
  auto downloads = nlohmann::json::parse(list.body()).at("downloads");
  ASSERT_EQ(downloads.size(), 1U);
  EXPECT_EQ(downloads[0].at("id"), 7);
  // A phone never learns where files are kept on the computer.
  EXPECT_EQ(downloads[0].value("dest", ""), "");
  EXPECT_EQ(remote_control(*app)->server().devices().size(), 1U);
  app_teardown(std::move(app));
}

// The logic step hands the configuration over and goes on: the restart
// runs on the worker, the status answers meanwhile, and of the
// configurations handed over during one restart only the last runs next.
TEST_F(RemoteControl, ApplyReturnsWhileTheRestartRunsAndTheLatestWins) {
  tov::test::Latch entered;
  tov::test::Latch release;
  std::atomic<bool> returned{false}; // the first restart's hook has returned
  tov::test::Count restarts;
  tov::test::Count wakes;
  auto queue = ipc::make_automation_queue();
  remote::RemoteParts parts;
  parts.runtime = runtime_.get();
  parts.queue = std::move(queue.sender);
  parts.wake = [] {};
  parts.folder = dir_ / "remote";
  parts.restarting = [&] {
    restarts.add();
    if (restarts.value() > 1)
      return;
    entered.release();
    (void)release.wait();
    returned = true;
  };
  auto control =
      tov::app::RemoteControl::create(remote::Remote::make(std::move(parts)), std::move(queue.receiver), [&] {
        wakes.add();
      }).value();
  remote::Remote& server = control->server();
  auto config_at = [](std::uint16_t port) {
    remote::RemoteConfig config;
    config.listen = "127.0.0.1";
    config.port = port;
    config.on = true;
    return config;
  };

  control->apply(config_at(tov::test::free_port()));
  EXPECT_FALSE(returned) << "the apply waited for the restart";
  ASSERT_TRUE(entered.wait());
  EXPECT_EQ(server.status().kind, remote::RemoteStatus::Kind::stopped);
  EXPECT_TRUE(server.urls().empty());
  // Handed over while the first restart is held: the second is replaced
  // before it begins.
  const std::uint16_t last = tov::test::free_port();
  control->apply(config_at(tov::test::free_port()));
  control->apply(config_at(last));
  EXPECT_EQ(restarts.value(), 1U);
  release.release();
  control->wait_applied();
  EXPECT_EQ(restarts.value(), 2U);
  EXPECT_EQ(wakes.value(), 2U) << "the application is woken after each configuration applied";
  EXPECT_EQ(server.urls(), std::vector<std::string>{fmt::format("https://127.0.0.1:{}/", last)});
  EXPECT_TRUE(loopback_accepts(last));

  // The same configuration again restarts nothing.
  control->apply(config_at(last));
  control->wait_applied();
  EXPECT_EQ(restarts.value(), 2U);

  // Dropped with a stop still waiting: the worker applies it before it ends.
  remote::RemoteConfig off = config_at(last);
  off.on = false;
  control->apply(off);
  std::weak_ptr<remote::Remote> held = server.shared_from_this();
  control.reset();
  EXPECT_EQ(restarts.value(), 3U);
  EXPECT_TRUE(tov::test::wait_until([&] { return !loopback_accepts(last); }, 5s));
  EXPECT_TRUE(tov::test::wait_until([&] { return held.expired(); }, 5s));
}

TEST(RemoteConfigFromSettings, TakesTheHostNamesFromTheVariable) {
  struct Case {
    const char* variable; // nullptr: unset
    std::vector<std::string> hosts;
  };
  const Case cases[] = {
      {nullptr, {}},
      {"", {}},
      {" Phone.Example , ,LAN.local,", {"phone.example", "lan.local"}},
      {"phone.example,caf\xe9.local", {}}, // not UTF-8: as if unset
  };
  settings::Settings settings;
  settings.remote_listen = "eth0";
  settings.remote_port = 9000;
  settings.remote_on = true;
  for (const Case& c : cases) {
    const tov::test::EnvGuard hosts("TOV_REMOTE_HOSTS", c.variable);
    auto config = remote_config(settings);
    EXPECT_EQ(config.hosts, c.hosts) << (c.variable ? c.variable : "unset");
    EXPECT_EQ(config.listen, "eth0");
    EXPECT_EQ(config.port, 9000);
    EXPECT_TRUE(config.on);
  }
}

} // namespace
} // namespace tov::app::test
