// An FTP address with a sign-in reaches its server with that sign-in from
// every door that adds without the window (the channel, the assistant, a
// paired device, headless mode), as it does typed into the window: the list
// keeps the address without its password, the sign-in store keeps the
// password, and the start signs in with it.
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/core/requests/requests.hpp"
#include "ipc/envelope.hpp"
#include "served_app_support.hpp"
#include "support/ftp_servers.hpp"
#include "support/random_bytes.hpp"

namespace tov::app {
namespace {

class FtpSignIn : public test::ServedAppTest {};

TEST_F(FtpSignIn, EveryDoorSignsInWithTheAddressesPassword) {
  tov::test::PyFtpd server(dir_ / "ftp", {.user = "ann", .password = "s3cr3t"});
  const std::string content = tov::test::random_bytes(64 * 1024 + 3, 5);
  std::ofstream(server.root() / "file.bin", std::ios::binary) << content;
  ASSERT_TRUE(server.start()) << server.output();
  const std::string address = fmt::format("ftp://ann:s3cr3t@127.0.0.1:{}/file.bin", server.port());
  const std::string kept = fmt::format("ftp://ann@127.0.0.1:{}/file.bin", server.port());

  const struct {
    const char* name;
    bool headless;
    void (*fill)(ipc::Envelope&);
  } doors[] = {
      {"channel", false, [](ipc::Envelope&) {}},
      {"assistant", false, [](ipc::Envelope& e) { e.automation = true; }},
      {"paired device", false, [](ipc::Envelope& e) { e.from_device = true; }},
      {"headless channel", true, [](ipc::Envelope&) {}},
  };
  for (const auto& door : doors) {
    SCOPED_TRACE(door.name);
    auto app = make_running();
    app->headless = door.headless;
    app->settings.automation_api = true;
    app->settings.remote_on = true;
    app->settings.show_start_dialog = false;
    ipc::Envelope request;
    request.url = address;
    door.fill(request);
    const std::string answer = answer_request(*app, request);
    EXPECT_EQ(answer.find("\"error\""), std::string::npos) << answer;
    ASSERT_EQ(app->items.size(), 1u) << answer;
    const std::uint64_t id = app->items.front().id;
    EXPECT_EQ(app->items.front().url, kept) << "the list keeps no password";
    ASSERT_TRUE(step_until(*app, [&] {
      const model::Item* item = app->find(id);
      return item && item->status != model::DownloadStatus::downloading &&
             item->status != model::DownloadStatus::queued;
    }));
    const model::Item& item = *app->find(id);
    EXPECT_EQ(item.status, model::DownloadStatus::complete) << item.error.value_or("") << server.commands();
    EXPECT_TRUE(store::test::read_text(item.dest) == content) << "the server's bytes, whole";
    app_teardown(std::move(app));
    EXPECT_EQ(store::test::read_text(list_path()).find("s3cr3t"), std::string::npos)
        << "the list file holds no password";
  }
  EXPECT_NE(server.commands().find("PASS s3cr3t"), std::string::npos) << server.commands();
}

} // namespace
} // namespace tov::app
