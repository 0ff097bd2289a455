// The adapter watch with an injected adapter table and change source: the
// thread follows the table, and the logic step stops and restarts running
// downloads when the binding changes.

#include "app/core/health/adapter_watch.hpp"

#include <condition_variable>
#include <latch>

#include <gtest/gtest.h>

#include "app/core/app/logic_step.hpp"
#include "app/model/job_progress.hpp"
#include "app/settings/net_config.hpp"
#include "app_support.hpp"
#include "base/thread.hpp"
#include "worker_support.hpp"

namespace tov::app::test {
namespace {

using Binding = net::AdapterBinding;

Binding connected(std::string name, std::string ipv4) {
  auto adapter = std::make_shared<net::BoundAdapter>();
  adapter->label = adapter->name = std::move(name);
  adapter->ipv4 = boost::asio::ip::make_address_v4(ipv4);
  return {Binding::Connected{adapter}};
}
Binding missing(std::string name) {
  return {Binding::Missing{std::move(name)}};
}

// The adapter table the test controls, and a change source it rings.
struct FakeNetwork {
  std::mutex mutex;
  std::condition_variable_any rung;
  std::map<std::string, Binding> table;
  int changes = 0;

  Binding resolve(std::string_view name) {
    std::lock_guard lock(mutex);
    if (name.empty())
      return {};
    auto it = table.find(std::string(name));
    return it == table.end() ? missing(std::string(name)) : it->second;
  }
  void set(const std::string& name, std::optional<Binding> binding) {
    std::lock_guard lock(mutex);
    if (binding)
      table[name] = *binding;
    else
      table.erase(name);
    ++changes;
    rung.notify_all();
  }
  struct Events final : platform::AdapterEvents {
    FakeNetwork& network;
    int seen = 0;
    explicit Events(FakeNetwork& n) : network(n) {}
    void wait(std::stop_token stop, std::chrono::milliseconds) override {
      std::unique_lock lock(network.mutex);
      network.rung.wait(lock, stop, [&] { return network.changes != seen; });
      seen = network.changes;
    }
  };
};

TEST(AdapterLogText, Forms) {
  EXPECT_EQ(binding_log_text({}), "any");
  EXPECT_EQ(binding_log_text(missing("eth9")), "eth9 down");
  EXPECT_EQ(binding_log_text(connected("eth0", "10.0.0.2")), "eth0 10.0.0.2 -");
}

TEST(AdapterWatchThread, FollowsChangesAndAsksForAFrame) {
  FakeNetwork network;
  network.table["eth0"] = connected("eth0", "10.0.0.2");
  auto watch = std::make_shared<AdapterWatch>();
  watch->wanted = "eth0";
  watch->binding = network.resolve("eth0");
  std::latch repainted(1);
  watch->repaint = [&] { repainted.count_down(); };
  FakeNetwork::Events events(network);
  std::jthread thread([&](std::stop_token stop) {
    watch_adapter(
        stop, watch, [&](std::string_view name) { return network.resolve(name); }, events);
  });
  network.set("eth0", std::nullopt); // unplugged
  repainted.wait();
  std::lock_guard lock(watch->mutex);
  EXPECT_EQ(watch->binding, missing("eth0"));
}

class AdapterStepTest : public AppTest {
protected:
  void TearDown() override {
    settings::publish_adapter_binding({});
    AppTest::TearDown();
  }
  std::unique_ptr<App> app_on(FakeNetwork& network) {
    auto app = make();
    app->adapter.sources.resolve = [&network](std::string_view name) { return network.resolve(name); };
    app->adapter.sources.events = [&network] { return std::make_unique<FakeNetwork::Events>(network); };
    for (std::uint64_t id : {1, 2, 3}) {
      app->items.push_back(plain_item(id));
      if (id != 3)
        app->items.back().runtime.task = std::make_shared<RunningTask>();
    }
    return app;
  }
  static void task_ended(model::Item& item) { item.runtime.task.reset(); }
};

TEST_F(AdapterStepTest, UnpluggedAdapterStopsDownloadsUntilItIsBack) {
  FakeNetwork network;
  network.table["eth0"] = connected("eth0", "10.0.0.2");
  auto app = app_on(network);
  std::atomic<int> frames_asked{0};
  app->wake = [&] {
    ++frames_asked;
    frames_asked.notify_all();
  };
  app->settings.net_adapter = "eth0";
  app_logic_step(*app); // from any adapter to eth0: running downloads restart
  EXPECT_EQ(app->items[0].log.back().text, "Stopped: the network adapter changed; starting again");
  EXPECT_EQ(settings::current_adapter_binding(), connected("eth0", "10.0.0.2"));
  for (auto& item : app->items)
    task_ended(item);
  app_logic_step(*app);
  EXPECT_TRUE(app->adapter.stopped.empty());
  app->items[0].runtime.task = std::make_shared<RunningTask>();
  app->items[1].runtime.task = std::make_shared<RunningTask>();

  // The thread stores the new binding and asks for a frame; the step reads it.
  network.set("eth0", std::nullopt);
  frames_asked.wait(0);
  app_logic_step(*app);
  EXPECT_EQ(app->adapter.stopped, (std::vector<std::uint64_t>{1, 2}));
  for (int i : {0, 1}) {
    EXPECT_TRUE(std::static_pointer_cast<RunningTask>(app->items[i].runtime.task)->stopped);
    EXPECT_EQ(app->items[i].log.back().text, "Stopped: eth0 is not connected; it goes on when it is back");
    task_ended(app->items[i]);
  }
  EXPECT_TRUE(app->items[2].log.empty());
  app_logic_step(*app);
  EXPECT_EQ(app->adapter.stopped.size(), 2u); // waits while the adapter is away

  // One download the user starts again stays listed; a removed one leaves.
  app->items[0].runtime.task = std::make_shared<RunningTask>();
  std::erase_if(app->items, [](const model::Item& item) { return item.id == 2; });
  network.set("eth0", connected("eth0", "10.0.0.3"));
  frames_asked.wait(1);
  app_logic_step(*app);
  EXPECT_EQ(app->adapter.binding, connected("eth0", "10.0.0.3"));
  EXPECT_EQ(app->adapter.stopped, (std::vector<std::uint64_t>{1}));
}

// Without its thread the watch cannot follow changes, but the program goes
// on with the binding found at the start.
TEST_F(AdapterStepTest, ARefusedWatchKeepsTheBindingFoundAtTheStart) {
  FakeNetwork network;
  network.table["eth0"] = connected("eth0", "10.0.0.2");
  auto app = app_on(network);
  app->settings.net_adapter = "eth0";
  {
    RefuseThreads refused("netwatch");
    EXPECT_NO_THROW(app_logic_step(*app));
  }
  EXPECT_FALSE(app->adapter.thread.joinable());
  EXPECT_EQ(settings::current_adapter_binding(), connected("eth0", "10.0.0.2"));
  EXPECT_EQ(app->items[0].log.back().text, "Stopped: the network adapter changed; starting again");
  app_teardown(std::move(app));
}

TEST_F(AdapterStepTest, ChangedSettingTakesEffectInTheSameFrame) {
  FakeNetwork network;
  network.table["eth0"] = connected("eth0", "10.0.0.2");
  network.table["wlan0"] = connected("wlan0", "10.0.1.2");
  auto app = app_on(network);
  app->settings.net_adapter = "wlan0";
  app_logic_step(*app);
  EXPECT_EQ(app->adapter.binding, connected("wlan0", "10.0.1.2"));
  EXPECT_EQ(app->adapter.stopped, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_TRUE(app->list_dirty);
}

// A job that ends as soon as it is told to stop, as a job between two reads
// does.
struct EndsWhenStopped final : model::Task {
  EndsWhenStopped() : Task(model::TaskKind::engine_job) {}
  void stop() override { stopped = true; }
  void set_limit(model::SpeedLimit) override {}
  std::shared_ptr<const download::JobSnapshot> poll() override {
    auto copy = model::new_snapshot(url::Url::parse("http://127.0.0.1/f").value());
    copy.status = stopped ? download::k_stopped : download::k_downloading;
    return std::make_shared<const download::JobSnapshot>(std::move(copy));
  }
  bool stopped = false;
};

// The binding is looked at before the pass reads the downloads: a download
// stopped for a new binding ends in the same pass, and is started again in
// the next one.
TEST_F(AdapterStepTest, ADownloadStoppedForTheBindingEndsInTheSamePass) {
  FakeNetwork network;
  network.table["eth0"] = connected("eth0", "10.0.0.2");
  auto app = app_on(network);
  for (auto& item : app->items)
    if (item.runtime.task)
      item.runtime.task = std::make_shared<EndsWhenStopped>();
  app->settings.net_adapter = "eth0";
  app_logic_step(*app);
  for (std::size_t i : {0u, 1u}) {
    EXPECT_FALSE(app->items[i].runtime.task) << i;
    EXPECT_EQ(app->items[i].status, model::DownloadStatus::stopped) << i;
  }
  EXPECT_EQ(app->adapter.stopped, (std::vector<std::uint64_t>{1, 2}));
  app_logic_step(*app);
  EXPECT_TRUE(app->adapter.stopped.empty());
}

} // namespace
} // namespace tov::app::test
