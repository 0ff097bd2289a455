// The proxy options handed to libcurl, against a recording HTTP peer on
// 127.0.0.1 that plays the proxy (or the server, for a request that must not
// go through the proxy).

#include <atomic>
#include <mutex>
#include <thread>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/net/proxy.hpp"
#include "support/env_guard.hpp"

namespace tov::proxy {
namespace {

// Answers every connection with "ok" and keeps the request heads it saw.
class RecordingPeer {
public:
  // Binding to port 0 lets the kernel pick a free port, which getsockname() then reads back. If
  // any step fails, port_ stays 0 and no thread runs, so a test has to check port() before using
  // the peer.
  RecordingPeer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    // The thread starts in the constructor body, when mutex_ and heads_ already exist even though
    // they are declared after thread_.
    thread_ = std::thread([this] { serve(); });
  }
  ~RecordingPeer() {
    // The order matters: the flag is set first, then shutdown() wakes a blocked accept(), and the
    // descriptor is closed only after the join, so serve() cannot call accept() on a number that
    // has been reused.
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    // After a failed setup there is no thread, and joining one that was never started would throw.
    if (thread_.joinable())
      thread_.join();
    ::close(fd_);
  }

  std::uint16_t port() const { return port_; }
  // Hands out a copy made under the lock, because the serving thread may append at the same time.
  std::vector<std::string> heads() const {
    std::lock_guard lock(mutex_);
    return heads_;
  }

private:
  // Serves one connection at a time. The head is stored before the reply goes out, so once a
  // client has its answer, heads() already contains its request.
  void serve() {
    while (!stopping_) {
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0)
        return;
      std::string head;
      char chunk[4096];
      // A head can arrive in several pieces, so reading goes on until the blank line. If the
      // client closes early or recv() fails, whatever came so far is still recorded.
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
        if (got <= 0)
          break;
        head.append(chunk, static_cast<std::size_t>(got));
      }
      {
        std::lock_guard lock(mutex_);
        heads_.push_back(head);
      }
      const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
      (void)::send(client, reply, sizeof reply - 1, MSG_NOSIGNAL);
      ::close(client);
    }
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
};

// libcurl takes any other return value than the full byte count as a write error and would fail
// the transfer.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

// One request, with the proxy options the setup gives for it.
CURLcode fetch(const ProxySetup& setup, const Context& context, const std::string& target) {
  // The options are worked out from this target, so one setup can send one request through the
  // proxy and the next one straight to its server.
  auto options = curl_proxy_for(setup, url::Url::parse(target).value(), context);
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
  // Options set on the handle take precedence over the proxy variables that libcurl would
  // otherwise read from the environment itself.
  curl_easy_setopt(curl, CURLOPT_PROXY, options.proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, options.noproxy.c_str());
  if (options.username)
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, options.username->c_str());
  if (options.password)
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, options.password->c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  // A peer that never answers ends the request with a timeout after 20 seconds instead of hanging
  // the test run.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  // The result covers the transfer only: without CURLOPT_FAILONERROR an HTTP error status would
  // still give CURLE_OK, so the tests also look at the recorded heads.
  CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return result;
}

TEST(ProxyCurl, ManualProxyWithLoginDespiteTheEnvironment) {
  RecordingPeer proxy;
  ASSERT_NE(proxy.port(), 0);
  // The environment would exempt every host and name another proxy: a
  // Manual choice ignores both.
  {
    const tov::test::EnvGuard no_proxy("NO_PROXY", "*");
    const tov::test::EnvGuard http_proxy("http_proxy", "127.0.0.1:1");
    Manual manual{.url = "127.0.0.1:" + std::to_string(proxy.port()),
                  .credentials = Credentials{"ann", "s3cret"},
                  .http = true,
                  .https = false};
    Context context;
    auto setup =
        apply_proxy_choice(manual, context, url::Url::parse("http://downloads.example/file").value());
    ASSERT_TRUE(setup);
    // The .example domain is reserved and has no real hosts, so this request can succeed only by
    // way of the proxy.
    EXPECT_EQ(fetch(*setup, context, "http://downloads.example/file"), CURLE_OK);
  }

  auto heads = proxy.heads();
  ASSERT_EQ(heads.size(), 1u);
  // A request to a proxy names the full URL in its first line, while one sent to the server itself
  // has just the path.
  EXPECT_TRUE(heads[0].starts_with("GET http://downloads.example/file HTTP/1.1\r\n")) << heads[0];
  // Basic base64("ann:s3cret").
  EXPECT_NE(heads[0].find("Proxy-Authorization: Basic YW5uOnMzY3JldA==\r\n"), std::string::npos) << heads[0];
}

TEST(ProxyCurl, SystemChoiceFollowsTheEnvironmentPerRequest) {
  RecordingPeer proxy;
  RecordingPeer server;
  ASSERT_NE(proxy.port(), 0);
  ASSERT_NE(server.port(), 0);
  {
    const tov::test::EnvGuard http_proxy("http_proxy", "127.0.0.1:" + std::to_string(proxy.port()));
    const tov::test::EnvGuard no_proxy("no_proxy", "localhost");
    Context context;
    auto setup = apply_proxy_choice(System{}, context, url::Url::parse("http://downloads.example/a").value());
    ASSERT_TRUE(setup);
    EXPECT_TRUE(setup->system_detection);
    EXPECT_TRUE(setup->through_proxy);
    EXPECT_EQ(fetch(*setup, context, "http://downloads.example/a"), CURLE_OK);
    // An exempt host goes straight to its server.
    auto direct = "http://localhost:" + std::to_string(server.port()) + "/b";
    EXPECT_EQ(fetch(*setup, context, direct), CURLE_OK);
  }

  // One head at each peer shows that neither request reached both, and that the exempt host never
  // touched the proxy.
  ASSERT_EQ(proxy.heads().size(), 1u);
  EXPECT_TRUE(proxy.heads()[0].starts_with("GET http://downloads.example/a HTTP/1.1\r\n"));
  ASSERT_EQ(server.heads().size(), 1u);
  EXPECT_TRUE(server.heads()[0].starts_with("GET /b HTTP/1.1\r\n"));
}

} // namespace
} // namespace tov::proxy
