// The proxy auto-config script of the saved settings is fetched when the
// application object is made, from a private nginx on 127.0.0.1, into the
// engine's script store, from which the proxy choice reads it.

#include "app/core/app/app.hpp"
#include "app/core/app/proxy_script.hpp"
#include "served_app_support.hpp"

namespace tov::app::test {
namespace {

class ProxyScriptAtStart : public ServedAppTest {
protected:
  std::unique_ptr<App> start_with(std::uint8_t mode, const std::string& script) {
    AppStart start;
    start.list.settings.proxy_mode = mode;
    start.list.settings.proxy_script = script;
    start.list_path = list_path();
    start.rss_path = rss_path();
    start.engine = engine_;
    return app_new(std::move(start)).value();
  }
};

TEST_F(ProxyScriptAtStart, TheSavedScriptIsFetched) {
  serve("proxy.pac", "function FindProxyForURL(url, host) { return 'DIRECT'; }\n");
  const std::string address = url("/proxy.pac");
  const auto& scripts = *engine_->auto_config().scripts();
  auto app = start_with(2, " " + address + " ");
  EXPECT_TRUE(
      tov::test::wait_until([&] { return scripts.find(address) != nullptr; }, std::chrono::seconds(30)));
  app_teardown(std::move(app));
}

// Before the first frame has published the adapter binding, a fetch goes
// through the adapter the settings choose: with that adapter absent, nothing
// is asked of the server and nothing is stored.
TEST_F(ProxyScriptAtStart, AFetchGoesThroughTheChosenAdapter) {
  serve("proxy.pac", "function FindProxyForURL(url, host) { return 'DIRECT'; }\n");
  const std::string address = url("/proxy.pac");
  AppStart start;
  start.list.settings.net_adapter = "tovnone9";
  start.list_path = list_path();
  start.rss_path = rss_path();
  start.engine = engine_;
  auto app = app_new(std::move(start)).value();
  app->settings.proxy_mode = 2;
  app->settings.proxy_script = address;

  pacfetch::FetchContext context = proxy_fetch_context(*app);
  EXPECT_EQ(context.binding, (net::AdapterBinding{net::AdapterBinding::Missing{"tovnone9"}}));
  auto fetched = runtime_->block_on(pacfetch::fetch_script(address, std::move(context)));
  ASSERT_TRUE(fetched) << fetched.error().message();
  ASSERT_FALSE(*fetched) << "the script was fetched around the chosen adapter";
  EXPECT_EQ(fetched->error().message(), "the network adapter tovnone9 is not connected");
  EXPECT_EQ(engine_->auto_config().scripts()->find(address), nullptr);
  EXPECT_EQ(asked(), "");
  app_teardown(std::move(app));
}

} // namespace
} // namespace tov::app::test
