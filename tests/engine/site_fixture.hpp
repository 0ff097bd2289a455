#pragma once
// What the site resolution and range probe tests share: a runtime with a
// job client (the job's redirect rules with the Drive tests) whose names all
// lead to 127.0.0.1, so that Drive hosts and made-up mirrors are served by
// the test's own servers; scripted answers; and a runner that reads back
// what resolution returned.

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "engine/download/gdrive_rules.hpp"
#include "engine/download/site.hpp"
#include "engine/net/server_client.hpp"
#include "http_fixture.hpp"
#include "support/recording_server.hpp"

namespace tov::download::test {

// Every name the tests use resolves to 127.0.0.1; any other is refused, so
// no request can leave this computer.
class LoopbackNames final : public http::Resolver {
public:
  Task<Result<http::Addresses>> resolve(std::string host, std::uint16_t, CancelToken) override {
    static const std::set<std::string, std::less<>> k_names{
        "drive.google.com", "drive.usercontent.google.com",
        "docs.google.com",  "accounts.google.com",
        "files.test",       "mirror.test"};
    if (k_names.contains(host))
      co_return http::Addresses{asio::ip::make_address("127.0.0.1")};
    co_return std::unexpected(Error("no such name in the test"));
  }
};

// One scripted answer: status line, fields, Content-Length and body.
inline std::string reply(int status, const std::vector<std::string>& fields, std::string_view body = {}) {
  std::string text = fmt::format("HTTP/1.1 {} X\r\n", status);
  for (const auto& field : fields)
    text += field + "\r\n";
  text += fmt::format("Content-Length: {}\r\n\r\n", body.size());
  text += body;
  return text;
}

// The request target ("/path?query") and the Host field of a recorded request.
struct Asked {
  std::string method;
  std::string target;
  std::string host;
  std::string head;

  explicit Asked(const std::string& request) {
    head = request.substr(0, request.find("\r\n\r\n") + 2);
    auto space = request.find(' ');
    method = request.substr(0, space);
    target = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
    auto at = request.find("\r\nHost: ");
    if (at != std::string::npos) {
      auto begin = at + 8;
      host = request.substr(begin, request.find("\r\n", begin) - begin);
      host = host.substr(0, host.find(':'));
    }
  }
  // The value of a request field, or none.
  std::optional<std::string> field(std::string_view name) const {
    auto at = head.find(fmt::format("\r\n{}: ", name));
    if (at == std::string::npos)
      return std::nullopt;
    auto begin = at + name.size() + 4;
    return head.substr(begin, head.find("\r\n", begin) - begin);
  }
};

// What resolution returned, with the returned answer's body read here (it
// is still whole: resolution never reads it).
struct Resolved {
  int status = 0;
  std::string final_url;
  http::HeaderMap headers; // the request headers carried to the final address
  std::string body;
  std::chrono::nanoseconds elapsed{0};
};

inline Task<std::expected<Resolved, EngineError>> resolve_and_read(http::Client client, std::string address,
                                                                   http::HeaderMap headers,
                                                                   std::optional<std::string> body,
                                                                   CancelToken cancel) {
  std::shared_ptr<const http::Bytes> bytes;
  if (body) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(body->data());
    bytes = std::make_shared<const http::Bytes>(data, data + body->size());
  }
  auto parsed = url::Url::parse(address);
  auto site = co_await resolve_site(client, std::move(*parsed), std::move(headers), "tolvane-test",
                                    std::move(bytes), cancel);
  if (!site)
    co_return std::unexpected(site.error());
  Resolved out{site->answer.status(), site->answer.url().serialize(), site->headers, {}, site->elapsed};
  auto whole = co_await site->answer.bytes(cancel, 64 << 20);
  if (whole)
    out.body = http::test::text_of(*whole);
  co_return out;
}

class SiteFixture : public http::test::HttpFixture {
protected:
  // The job's client for a download without (or with) a request body.
  http::Client job_client(bool has_body = false) {
    server::JobClientSettings settings;
    settings.user_agent = "tolvane-test";
    settings.has_body = has_body;
    settings.connect_timeout = std::chrono::milliseconds(5'000);
    settings.read_timeout = std::chrono::milliseconds(10'000);
    server::NetworkRoute route;
    route.resolver = std::make_shared<LoopbackNames>();
    auto made = server::client_for(settings, route, std::make_shared<server::RedirectSet>(), nullptr, multi,
                                   gdrive::drive_rules());
    EXPECT_TRUE(made) << made.error().message();
    return *made;
  }

  std::expected<Resolved, EngineError> resolve(const std::string& address, http::HeaderMap headers = {},
                                               std::optional<std::string> body = std::nullopt,
                                               CancelToken cancel = {}) {
    bool posting = body.has_value();
    return run(resolve_and_read(job_client(posting), address, std::move(headers), std::move(body), cancel));
  }
};

} // namespace tov::download::test
