// A sign-in given with an address stays with that address's server and the
// user it names, from every door that adds a download: servers that record
// what they receive show that no password reaches another port, another
// scheme, another user of the same server or an anonymous address, and that
// the download's own sign-in still serves it after the program starts again.
#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/core/actions/new_download.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/requests/requests.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/dialogs/file_info/intake.hpp"
#include "base/base64.hpp"
#include "ipc/envelope.hpp"
#include "served_app_support.hpp"
#include "support/ftp_servers.hpp"
#include "support/recording_server.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_body = "the file's bytes";

// Answers every request with the same small file, as a plain server does.
tov::test::RecordingServer::Script file_server() {
  return [](tov::test::RecordingServer::Exchange& exchange) {
    const bool head = exchange.request.starts_with("HEAD ");
    exchange.send(fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
                              k_body.size(), head ? "" : k_body));
    exchange.close();
  };
}

// The "Authorization" values of the requests from the `from`th on.
std::vector<std::string> authorizations(const tov::test::RecordingServer& server, std::size_t from) {
  std::vector<std::string> found;
  const auto requests = server.requests();
  for (std::size_t i = from; i < requests.size(); ++i) {
    std::string_view request = requests[i];
    for (std::size_t at = request.find("\r\n"); at != std::string_view::npos;
         at = request.find("\r\n", at + 2)) {
      std::string_view line = request.substr(at + 2, request.find("\r\n", at + 2) - at - 2);
      if (line.size() > 15 && std::equal(line.begin(), line.begin() + 15, "Authorization: ",
                                         [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        found.emplace_back(line.substr(15));
    }
  }
  return found;
}

std::string basic(std::string_view user_password) {
  return "Basic " + base64::encode(user_password);
}

class SignInRoads : public test::ServedAppTest {
protected:
  // Adds `address` through `door` and runs the download to its end; its id.
  std::optional<std::uint64_t> add(App& app, const std::string& door, const std::string& address,
                                   bool later = false) {
    const std::size_t before = app.items.size();
    if (door == "window") {
      // The add-address window's OK, then the new-download window's Start
      // with what it shows.
      dialogs::DialogStates states;
      dialogs::take_typed_address(app, states, url::Url::parse(address).value(), std::nullopt);
      const auto* info = states.find<dialogs::FileInfoState>(dialogs::k_file_info_name);
      if (!info)
        return std::nullopt;
      NewDownloadChoice choice{.address = info->address,
                               .dest = app.downloads_dir / fmt::format("w{}.bin", before)};
      auto id = add_new_download(app, choice);
      if (id && !later)
        start_download(app, *id);
      return id;
    }
    ipc::Envelope request;
    request.url = address;
    request.later = later;
    if (door == "assistant")
      request.automation = true;
    else if (door == "phone")
      request.from_device = true;
    else if (door == "browser host") {
      request.referer = "http://127.0.0.1:9/page.html";
      request.cookies = "session=1";
      request.user_agent = "Mozilla/5.0";
    }
    const std::string answer = answer_request(app, request);
    if (app.items.size() != before + 1) {
      ADD_FAILURE() << door << ": " << answer;
      return std::nullopt;
    }
    return app.items.back().id;
  }

  bool run_to_end(App& app, std::uint64_t id) {
    return step_until(app, [&] {
      const model::Item* item = app.find(id);
      return item && item->status != model::DownloadStatus::downloading &&
             item->status != model::DownloadStatus::queued;
    });
  }

  std::unique_ptr<App> fresh_app() {
    auto app = make_running();
    app->settings.automation_api = true;
    app->settings.remote_on = true;
    app->settings.show_start_dialog = false;
    return app;
  }
};

TEST_F(SignInRoads, ASignInServesItsOwnServerAndUserAlone) {
  using tov::test::PyFtpd;
  PyFtpd alice_server(dir_ / "ftp-alice", {.user = "alice", .password = "p@ss:w0rd"});
  PyFtpd anonymous_server(dir_ / "ftp-anonymous");
  PyFtpd other_server(dir_ / "ftp-other", {.user = "hcftp", .password = "hc-pw"});
  for (PyFtpd* server : {&alice_server, &anonymous_server, &other_server}) {
    for (const char* name : {"small.bin", "later.bin"})
      std::ofstream(server->root() / name, std::ios::binary) << k_body;
    ASSERT_TRUE(server->start()) << server->output();
  }
  tov::test::RecordingServer web(file_server());
  tov::test::RecordingServer other_web(file_server());
  const auto ftp = [](const PyFtpd& server, std::string_view sign_in, std::string_view name) {
    return fmt::format("ftp://{}127.0.0.1:{}/{}", sign_in, server.port(), name);
  };
  const auto http = [](const tov::test::RecordingServer& server, std::string_view sign_in,
                       std::string_view name) {
    return fmt::format("http://{}127.0.0.1:{}/{}", sign_in, server.port(), name);
  };

  // Where each server's record stood when a row began.
  struct Seen {
    std::size_t alice, anonymous, other, web, other_web;
  };
  const auto now = [&] {
    return Seen{alice_server.commands().size(), anonymous_server.commands().size(),
                other_server.commands().size(), web.requests().size(), other_web.requests().size()};
  };
  const auto only = [](const std::vector<std::string>& seen, const std::string& value) {
    return !seen.empty() && std::ranges::all_of(seen, [&](const std::string& v) { return v == value; });
  };
  struct Row {
    const char* target;
    std::string address;
    bool completes;
    std::function<void(const Seen&)> check;
  };
  const Row rows[] = {
      {"its own server, with the password in the address",
       ftp(alice_server, "alice:p%40ss%3Aw0rd@", "small.bin"), true,
       [&](const Seen& at) {
         EXPECT_NE(alice_server.commands().find("PASS p@ss:w0rd", at.alice), std::string::npos);
       }},
      {"another scheme and port of the host", http(web, "", "other.bin"), true,
       [&](const Seen& at) { EXPECT_TRUE(authorizations(web, at.web).empty()); }},
      {"an anonymous address on the host", ftp(anonymous_server, "", "small.bin"), true,
       [&](const Seen& at) {
         const std::string seen = anonymous_server.commands().substr(at.anonymous);
         EXPECT_NE(seen.find("USER anonymous"), std::string::npos) << seen;
         EXPECT_EQ(seen.find("alice"), std::string::npos) << seen;
       }},
      {"another user's server on the host, with its own password",
       ftp(other_server, "hcftp:hc-pw@", "small.bin"), true,
       [&](const Seen& at) {
         const std::string seen = other_server.commands().substr(at.other);
         EXPECT_NE(seen.find("PASS hc-pw"), std::string::npos) << seen;
         EXPECT_EQ(seen.find("alice"), std::string::npos) << seen;
       }},
      {"another user of the first server, without a password", ftp(alice_server, "bob@", "small.bin"), false,
       [&](const Seen& at) {
         const std::string seen = alice_server.commands().substr(at.alice);
         EXPECT_NE(seen.find("USER bob"), std::string::npos) << seen;
         EXPECT_EQ(seen.find("p@ss:w0rd"), std::string::npos) << seen;
       }},
      {"a web server, with the password in the address", http(web, "dave:pw4@", "d.bin"), true,
       [&](const Seen& at) { EXPECT_TRUE(only(authorizations(web, at.web), basic("dave:pw4"))); }},
      {"the same web server and user, without the password", http(web, "dave@", "e.bin"), true,
       [&](const Seen& at) { EXPECT_TRUE(only(authorizations(web, at.web), basic("dave:pw4"))); }},
      {"the same user on another port", http(other_web, "dave@", "f.bin"), true,
       [&](const Seen& at) {
         // The user the address names, with no password.
         const auto seen = authorizations(other_web, at.other_web);
         EXPECT_TRUE(seen.empty() || only(seen, basic("dave:"))) << seen.front();
       }},
      {"another port of the first FTP host, anonymous", ftp(anonymous_server, "", "later.bin"), true,
       [&](const Seen& at) {
         EXPECT_EQ(anonymous_server.commands().substr(at.anonymous).find("alice"), std::string::npos);
       }},
  };

  for (const std::string door : {"channel", "assistant", "phone", "browser host", "window"}) {
    SCOPED_TRACE(door);
    fs::remove_all(dir_ / "data");
    fs::remove_all(dir_ / "downloads");
    auto app = fresh_app();
    for (const Row& row : rows) {
      SCOPED_TRACE(row.target);
      const Seen at = now();
      auto id = add(*app, door, row.address);
      ASSERT_TRUE(id);
      ASSERT_TRUE(run_to_end(*app, *id));
      const model::Item& item = *app->find(*id);
      if (row.completes) {
        EXPECT_EQ(item.status, model::DownloadStatus::complete) << item.error.value_or("");
        EXPECT_EQ(store::test::read_text(item.dest), k_body);
      } else {
        EXPECT_EQ(item.status, model::DownloadStatus::error);
        // The server's own answer.
        EXPECT_NE(item.error.value_or("").find("530"), std::string::npos) << item.error.value_or("");
      }
      row.check(at);
    }
    // Each sign-in is kept for its own server and user alone.
    std::vector<std::string> sites;
    for (const auto& login : app->settings.site_logins)
      sites.push_back(login.site + " " + login.user);
    std::ranges::sort(sites);
    EXPECT_EQ(sites, (std::vector<std::string>{
                         fmt::format("ftp://alice@127.0.0.1:{} alice", alice_server.port()),
                         fmt::format("ftp://hcftp@127.0.0.1:{} hcftp", other_server.port()),
                         fmt::format("http://dave@127.0.0.1:{} dave", web.port()),
                     }));

    // A download of alice's waits in the list while the program ends, and
    // starts after it starts again: it signs in as alice, with her password.
    auto waiting = add(*app, door, ftp(alice_server, "alice:p%40ss%3Aw0rd@", "later.bin"), true);
    ASSERT_TRUE(waiting);
    app_teardown(std::move(app));
    EXPECT_EQ(store::test::read_text(list_path()).find("p@ss:w0rd"), std::string::npos);
    const Seen at = now();
    app = make(store::load_list_file(list_path(), 0));
    app->engine = engine_;
    ASSERT_NE(app->find(*waiting), nullptr);
    start_download(*app, *waiting);
    ASSERT_TRUE(run_to_end(*app, *waiting));
    EXPECT_EQ(app->find(*waiting)->status, model::DownloadStatus::complete)
        << app->find(*waiting)->error.value_or("");
    const std::string seen = alice_server.commands().substr(at.alice);
    EXPECT_NE(seen.find("USER alice"), std::string::npos) << seen;
    EXPECT_NE(seen.find("PASS p@ss:w0rd"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("hcftp"), std::string::npos) << seen;
    app_teardown(std::move(app));
  }
}

} // namespace
} // namespace tov::app
