#pragma once
// An application object with a running engine and a private nginx serving
// files from its root on 127.0.0.1, stepped as the headless loop would.

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/core/app/logic_step.hpp"
#include "app_support.hpp"
#include "base/runtime.hpp"
#include "engine/download/engine_context.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"

namespace tov::app::test {

class ServedAppTest : public AppTest {
protected:
  // `servers`: nginx's server blocks (test::Nginx); by default one server
  // with a slow location.
  explicit ServedAppTest(const std::string& servers = k_servers) : nginx_{dir_ / "nginx", servers} {}

  void SetUp() override {
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
  }
  void TearDown() override {
    engine_.reset();
    runtime_->stop();
    AppTest::TearDown();
  }

  std::unique_ptr<App> make_running() {
    auto app = make();
    app->engine = engine_;
    return app;
  }
  std::string url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", nginx_.port(), path);
  }
  void serve(const std::string& name, std::string_view bytes) {
    std::ofstream(nginx_.root() / name, std::ios::binary) << bytes;
  }

  // Runs passes until `done`, as the headless loop would; the limit is for a
  // machine under load (a parallel test run), not a figure to meet.
  template <class Done> bool step_until(App& app, Done done) {
    return tov::test::wait_until(
        [&] {
          app_logic_step(app);
          return done();
        },
        std::chrono::seconds(60));
  }

  // What nginx was asked, one line a request.
  std::string asked() const {
    std::ifstream log(dir_ / "nginx" / "logs" / "asked.log");
    return std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
  }

  static constexpr const char* k_servers = R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      access_log {root}/../logs/asked.log;
      # Downloads that stay running while a test looks at them.
      location /slow/ { alias {root}/; limit_rate 16k; }
    })";
  tov::test::Nginx nginx_;
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

} // namespace tov::app::test
