// What a failed download tells every door of the application (the list,
// its channel and remote answers, the assistant): the failure that
// happened, in the words the console uses for the same kind: a redirect
// refused is no redirect loop, a file where the folder should be is no
// removed drive.
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/core/requests/requests.hpp"
#include "app/model/status_key.hpp"
#include "app/settings/net_config.hpp"
#include "ipc/envelope.hpp"
#include "served_app_support.hpp"

namespace tov::app {
namespace {

class DoorErrors : public test::ServedAppTest {
protected:
  DoorErrors()
      : test::ServedAppTest(R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      location = /to-file { return 302 file:///etc/passwd; }
      location = /loop { return 302 /loop; }
    })") {}
};

TEST_F(DoorErrors, EachFailureIsToldAsWhatHappened) {
  serve("f.bin", "some bytes");
  struct Case {
    const char* name;
    std::string url;
    std::optional<std::string> dir;
    std::string error;       // what the error says
    std::uint16_t proxy = 0; // a manual HTTP proxy at this port
  };
  const std::uint16_t closed = tov::test::free_port();
  const Case cases[] = {
      {"a redirect to a file address", url("/to-file"), std::nullopt, "the redirect was refused"},
      {"a redirect loop", url("/loop"), std::nullopt, "too many redirects"},
      {"a file where the folder should be", url("/f.bin"), "/dev/null", "/dev/null is a file, not a folder)"},
      {"a folder of the kernel's", url("/f.bin"), "/proc/self",
       "/proc/self is not available (Read-only file system)"},
      {"a proxy no one listens at", url("/f.bin"), std::nullopt,
       fmt::format("cannot connect to the proxy http://127.0.0.1:{} (", closed), closed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = make_running();
    app->settings.show_start_dialog = false;
    if (c.proxy) {
      app->settings.proxy_mode = 3;
      app->settings.proxy_host = "127.0.0.1";
      app->settings.proxy_port = std::to_string(c.proxy);
      app->settings.proxy_http = true;
    }
    ipc::Envelope request;
    request.url = c.url;
    request.dir = c.dir;
    const std::string answer = answer_request(*app, request);
    ASSERT_EQ(app->items.size(), 1u) << answer;
    const std::uint64_t id = app->items.front().id;
    ASSERT_TRUE(step_until(*app, [&] { return app->find(id)->status == model::DownloadStatus::error; }))
        << model::status_key(app->find(id)->status);
    const std::string error = app->find(id)->error.value_or("");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    app_teardown(std::move(app));
    settings::publish_proxy(proxy::System{});
  }
}

} // namespace
} // namespace tov::app
