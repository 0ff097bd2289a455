// The proxy auto-config script of the saved settings is fetched when the
// application object is made, from a private nginx on 127.0.0.1, into the
// engine's script store, from which the proxy choice reads it.

#include "app/core/app/app.hpp"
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
    return app_new(std::move(start));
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

} // namespace
} // namespace tov::app::test
