// The HTTP client against a real server: whole files, ranges, redirects,
// rate-limited bodies, back-pressure and TLS.

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "base/wait.hpp"
#include "engine/http/http.hpp"
#include "http_fixture.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace tov::http::test {
namespace {

using namespace std::chrono_literals;
using tov::test::random_bytes;

// Runs the client against an nginx started afresh for each test, once over plain HTTP and once
// over TLS with certificates made on the spot. A fixture writes random files under the server's
// root, keeps their bytes in memory, and the tests compare what fetch brings back with those
// bytes. The servers are text templates whose placeholders are filled before nginx starts. Client
// settings vary per test, while the runtime and the multi come from HttpFixture.
constexpr const char* k_nginx_servers = R"(
  server {
    listen 127.0.0.1:{port};
    root {root};
    location = /loop { return 302 /loop; }
    location = /r301 { return 301 /small.bin; }
    location = /r302 { return 302 /small.bin; }
    location = /r303 { return 303 /small.bin; }
    location = /r307 { return 307 /small.bin; }
    location = /r308 { return 308 /small.bin; }
    location = /chain { return 302 /r301; }
    location /slow/ { limit_rate 64k; }
  }
)";

// Keeps in memory the bytes of the files that tests compare in full; slow/file.bin is not kept, as
// its one reader stops part-way.
class NginxTest : public HttpFixture {
protected:
  void SetUp() override {
    // The base goes first: it makes the runtime and the multi that client() needs.
    HttpFixture::SetUp();
    server = std::make_unique<tov::test::Nginx>(folder.path(), k_nginx_servers);
    // The length matters: the range and HEAD tests spell out 100000 in the headers they expect.
    small = random_bytes(100'000, 1);
    tov::test::write_file(server->root() / "small.bin", small);
    std::filesystem::create_directories(server->root() / "slow");
    // 4 MiB at the 64k per second of /slow/ takes about 64 seconds, so a test that stops this
    // transfer is sure to be mid-body.
    tov::test::write_file(server->root() / "slow/file.bin", random_bytes(4 << 20, 2));
    large = random_bytes(24 << 20, 3);
    tov::test::write_file(server->root() / "large.bin", large);
    ASSERT_TRUE(server->start()) << server->error_log();
  }
  void TearDown() override {
    // The client side ends first, while the server is still up, so no transfer sees its server
    // vanish during the shutdown.
    HttpFixture::TearDown();
    server.reset();
  }
  // Has no slash at its end; callers append a path that begins with one.
  std::string base() const { return "http://127.0.0.1:" + std::to_string(server->port()); }

  tov::test::TempDir folder;
  std::unique_ptr<tov::test::Nginx> server;
  std::string small;
  std::string large;
};

TEST_F(NginxTest, WholeFileArrivesIntact) {
  auto fetched = get(client(), base() + "/large.bin");
  ASSERT_FALSE(fetched.error) << fetched.error->message();
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.version, HttpVersion::http1_1);
  // The hint must be exact, as the answer carries its length.
  EXPECT_EQ(fetched.size_hint.exact(), large.size());
  // Digests are compared so that a mismatch prints two short strings instead of 24 MiB of binary.
  EXPECT_EQ(sha256_hex(fetched.body), sha256_hex(large));
}

TEST_F(NginxTest, RangedGetGivesTheAskedBytes) {
  Request request(address(base() + "/small.bin"));
  // Both ends of a byte range count: 1000-1999 is 1000 bytes, which is why substr below takes 1000
  // from offset 1000.
  request.headers.append("Range", "bytes=1000-1999");
  auto fetched = run(fetch(client(), std::move(request)));
  ASSERT_FALSE(fetched.error) << fetched.error->message();
  EXPECT_EQ(fetched.status, 206);
  EXPECT_EQ(fetched.headers.get("Content-Range"), "bytes 1000-1999/100000");
  EXPECT_EQ(fetched.body, small.substr(1000, 1000));
}

TEST_F(NginxTest, EveryRedirectStatusIsFollowedToTheFile) {
  // /chain needs two hops, first to /r301 and from there to the file; the others need one.
  for (std::string path : {"/r301", "/r302", "/r303", "/r307", "/r308", "/chain"}) {
    SCOPED_TRACE(path);
    auto fetched = get(client(), base() + path);
    ASSERT_FALSE(fetched.error) << fetched.error->message();
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.final_url, base() + "/small.bin");
    EXPECT_EQ(fetched.body, small);
  }
}

TEST_F(NginxTest, RedirectLoopEndsWithTooManyRedirects) {
  std::atomic<int> hops{0};
  ClientSettings settings;
  // The rule counts each attempt before it hands the decision to limited, so the refused hop is
  // counted too. The counter is atomic, so it holds whichever thread runs the rule.
  settings.redirect = [&hops](const RedirectAttempt& attempt) {
    ++hops;
    return limited(attempt, 20);
  };
  auto fetched = get(client(std::move(settings)), base() + "/loop");
  ASSERT_TRUE(fetched.error);
  EXPECT_TRUE(fetched.error->is_redirect());
  // A loop would only loop again, so the engine must not retry it.
  EXPECT_FALSE(transient(*fetched.error));
  EXPECT_EQ(fetched.error->message(), "too many redirects");
  EXPECT_EQ(hops.load(), 21); // 20 followed, the 21st refused
}

TEST_F(NginxTest, WithoutARuleTheRedirectAnswerComesBack) {
  ClientSettings settings;
  // A null rule means that redirects are not followed; the 302 is then an ordinary answer and no
  // error.
  settings.redirect = nullptr;
  auto fetched = get(client(std::move(settings)), base() + "/r302");
  ASSERT_FALSE(fetched.error);
  EXPECT_EQ(fetched.status, 302);
  // The configuration names just a path; nginx makes the full address out of it.
  EXPECT_EQ(fetched.headers.get("Location"), base() + "/small.bin");
}

TEST_F(NginxTest, ManyTransfersAtOnceShareOneMulti) {
  // Forty ranged reads in flight together on one client, each checked.
  auto http = client();
  // The lambda captures nothing and takes its arguments by value: they are copied into the
  // coroutine's frame, which outlives this call. Captures would stay behind in the lambda object.
  auto task = [](Client http, std::string at, std::size_t start, std::size_t end) -> Task<std::string> {
    Request request(address(at));
    // end is one past the last byte, while the header wants the last byte itself. With 25,165,824
    // bytes in 40 parts, part 0 runs from 0 to 629,145 and asks for 0-629144; part 1 then starts
    // at 629145.
    request.headers.append("Range", fmt::format("bytes={}-{}", start, end - 1));
    auto fetched = co_await fetch(http, std::move(request));
    // An error's text takes the place of the part's bytes, so a failed part spoils the digest at
    // the end.
    co_return fetched.error ? "error: " + fetched.error->message() : fetched.body;
  };
  constexpr std::size_t k_parts = 40;
  std::vector<JoinHandle<std::string>> parts;
  for (std::size_t i = 0; i < k_parts; ++i)
    parts.push_back(runtime->spawn(
        task(http, base() + "/large.bin", large.size() * i / k_parts, large.size() * (i + 1) / k_parts)));
  std::string joined;
  // Joined in the order of the ranges, not in the order the transfers finish, so the parts line up
  // as in the file.
  for (auto& part : parts) {
    auto body = part.join();
    ASSERT_TRUE(body);
    joined += *body;
  }
  EXPECT_EQ(sha256_hex(joined), sha256_hex(large));
}

TEST_F(NginxTest, HeadAnswerHasNoBody) {
  auto fetched = run(fetch(client(), Request(address(base() + "/small.bin"), "HEAD")));
  ASSERT_FALSE(fetched.error) << fetched.error->message();
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.headers.get("Content-Length"), "100000");
  // The header tells the length of the file, but the hint tells what is left to read, and a HEAD
  // answer brings nothing.
  EXPECT_EQ(fetched.size_hint.exact(), 0u);
  EXPECT_TRUE(fetched.body.empty());
}

TEST_F(NginxTest, CancelMidBodyEndsTheReadPromptly) {
  auto http = client();
  CancelToken token;
  std::atomic<bool> reading{false};
  // The token is passed by value and still reaches the same stop state as the test's own. reading
  // is a reference, so the flag has to outlive the task; the join below sees to that.
  auto task = [](Client http, std::string at, CancelToken token,
                 std::atomic<bool>& reading) -> Task<std::optional<HttpError>> {
    auto response = co_await http.send(Request(address(at)), token);
    if (!response)
      co_return response.error();
    for (;;) {
      auto piece = co_await response->next_chunk(token);
      if (!piece)
        co_return piece.error();
      if (!*piece)
        co_return std::nullopt;
      // Set only after a piece has arrived, so the test does not stop the transfer while it is
      // still connecting or waiting for the head.
      reading = true;
    }
  };
  auto reader = task(http, base() + "/slow/file.bin", token, reading);
  auto handle = runtime->spawn(std::move(reader));
  EXPECT_TRUE(tov::test::wait_until([&] { return reading.load(); })); // mid-body
  auto stopped_at = std::chrono::steady_clock::now();
  token.stop();
  auto ended = handle.join();
  auto took = std::chrono::steady_clock::now() - stopped_at;
  // Two layers are checked in turn: that the task finished at all, and that it ended with an error
  // and not at the end of the body.
  ASSERT_TRUE(ended);
  ASSERT_TRUE(*ended);
  EXPECT_TRUE((*ended)->is_cancelled());
  // Far below the minute the file would still need, so the read was ended by the token.
  EXPECT_LT(took, 100ms);
}

TEST_F(NginxTest, SlowReaderKeepsTheBufferBounded) {
  ClientSettings settings;
  // A limit that no number of whole reads meets exactly.
  settings.body_buffer_limit = 250'000;
  // Fifteen full reads make 245,760 bytes and a sixteenth would make 262,144, so the client has to
  // pause before the limit and not after passing it.
  settings.receive_buffer = 16 * 1024;
  auto http = client(std::move(settings));
  auto task = [](Client http, std::string at) -> Task<std::pair<std::string, std::size_t>> {
    auto response = co_await http.send(Request(address(at)), {});
    if (!response)
      co_return std::pair<std::string, std::size_t>{};
    std::string body;
    for (int pieces = 0;; ++pieces) {
      auto piece = co_await response->next_chunk({});
      // An error and the end of the body both leave the loop; a body cut short shows in the
      // digest.
      if (!piece || !*piece)
        break;
      body += text_of(**piece);
      // A reader far slower than the loopback for the first few megabytes.
      if (body.size() < (4u << 20)) {
        // The pause lets the server run ahead until the buffer fills; later pieces are read at
        // full speed to keep the test short.
        auto paused = co_await tov::sleep(5ms, CancelToken());
        (void)paused;
      }
    }
    // The peak is read after the whole body, so it covers the entire transfer.
    co_return std::pair{std::move(body), response->peak_buffered()};
  };
  auto [body, peak] = run(task(http, base() + "/large.bin"));
  EXPECT_EQ(sha256_hex(body), sha256_hex(large));
  // Without this lower bound the test could pass with a buffer that never came near its limit.
  EXPECT_GE(peak, 128u * 1024); // the reader did fall behind
  EXPECT_LE(peak, 250'000u);    // never past the limit
}

// The cert and key placeholders are filled by SetUp below. The listener offers HTTP/2 and
// HTTP/1.1, and the client's settings decide which is spoken.
constexpr const char* k_tls_servers = R"(
  server {
    listen 127.0.0.1:{port} ssl http2;
    ssl_certificate {cert};
    ssl_certificate_key {key};
    root {root};
  }
)";

class NginxTlsTest : public HttpFixture {
protected:
  void SetUp() override {
    HttpFixture::SetUp();
    // The certificates must exist before the template is filled in, as their paths go into it.
    certificates = tov::test::make_test_certificates(folder.path(), "Tolvane Test CA");
    ASSERT_TRUE(certificates.ok);
    std::string servers = k_tls_servers;
    // 6 and 5 are the lengths of the two placeholders, braces included.
    servers.replace(servers.find("{cert}"), 6, certificates.server_cert.string());
    servers.replace(servers.find("{key}"), 5, certificates.server_key.string());
    server = std::make_unique<tov::test::Nginx>(folder.path() / "nginx", servers);
    body = random_bytes(3 << 20, 4);
    tov::test::write_file(server->root() / "file.bin", body);
    ASSERT_TRUE(server->start()) << server->error_log();
  }
  void TearDown() override {
    HttpFixture::TearDown();
    server.reset();
  }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(server->port()); }
  // Settings that accept this fixture's server: the test authority's certificate goes in as raw
  // DER bytes.
  ClientSettings trusting() const {
    ClientSettings settings;
    settings.added_roots.emplace_back(certificates.ca_der.begin(), certificates.ca_der.end());
    return settings;
  }

  tov::test::TempDir folder;
  tov::test::TestCertificates certificates;
  std::unique_ptr<tov::test::Nginx> server;
  std::string body;
};

TEST_F(NginxTlsTest, AddedRootIsTrustedAndHttp2IsSpoken) {
  auto fetched = get(client(trusting()), base() + "/file.bin");
  ASSERT_FALSE(fetched.error) << fetched.error->message();
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.version, HttpVersion::http2);
  EXPECT_EQ(sha256_hex(fetched.body), sha256_hex(body));
}

TEST_F(NginxTlsTest, Http1OnlyClientStaysOnHttp1) {
  ClientSettings settings = trusting();
  settings.http2 = false;
  auto fetched = get(client(std::move(settings)), base() + "/file.bin");
  ASSERT_FALSE(fetched.error) << fetched.error->message();
  EXPECT_EQ(fetched.version, HttpVersion::http1_1);
  EXPECT_EQ(fetched.body.size(), body.size());
}

TEST_F(NginxTlsTest, ReaderFallingBehindStillGetsEveryByte) {
  // HTTP/2 pauses by refusing a piece (libcurl keeps it); HTTP/1 pauses
  // before the next read, with bytes the TLS layer may already have taken
  // off the socket.
  for (bool http2 : {true, false}) {
    SCOPED_TRACE(http2 ? "HTTP/2" : "HTTP/1.1");
    ClientSettings settings = trusting();
    settings.http2 = http2;
    // Exactly four full reads of 16 KiB. The peak may reach the limit but not pass it, which is
    // why the check at the end is inclusive.
    settings.body_buffer_limit = 64 * 1024;
    settings.receive_buffer = 16 * 1024;
    auto http = client(std::move(settings));
    auto task = [](Client http, std::string at) -> Task<std::pair<std::string, std::size_t>> {
      auto response = co_await http.send(Request(address(at)), {});
      // On failure the error's text is returned as the body, so the digest check fails instead of
      // the test reading a missing answer.
      if (!response)
        co_return std::pair{response.error().message(), std::size_t{0}};
      std::string got;
      for (;;) {
        auto piece = co_await response->next_chunk({});
        if (!piece)
          co_return std::pair{piece.error().message(), std::size_t{0}};
        if (!*piece)
          co_return std::pair{std::move(got), response->peak_buffered()};
        got += text_of(**piece);
        auto paused = co_await tov::sleep(1ms, CancelToken());
        (void)paused;
      }
    };
    auto [got, peak] = run(task(http, base() + "/file.bin"));
    EXPECT_EQ(sha256_hex(got), sha256_hex(body));
    EXPECT_LE(peak, 64u * 1024);
  }
}

TEST_F(NginxTlsTest, UntrustedServerIsRefused) {
  auto fetched = get(client(), base() + "/file.bin");
  ASSERT_TRUE(fetched.error);
  EXPECT_TRUE(fetched.error->is_connect()) << fetched.error->message();
  // The handshake failed before any answer head, so the status keeps its initial 0.
  EXPECT_EQ(fetched.status, 0);
}

TEST_F(NginxTlsTest, RootsAddedForOneClientAreNotTrustedByAnother) {
  // The trusting client goes first and both use the fixture's one multi, so a connection or
  // session it leaves there must not let the second client in.
  auto trusted = get(client(trusting()), base() + "/file.bin");
  ASSERT_FALSE(trusted.error) << trusted.error->message();
  auto other = get(client(), base() + "/file.bin");
  ASSERT_TRUE(other.error);
  EXPECT_TRUE(other.error->is_connect()) << other.error->message();
}

TEST_F(NginxTlsTest, NoTrustedCertificatesFailsTheBuild) {
  ClientSettings settings;
  settings.system_roots_file = (folder.path() / "missing.pem").string();
  auto made = Client::create(std::move(settings), multi);
  ASSERT_FALSE(made);
  EXPECT_TRUE(made.error().is_builder());
  // The reason is checked by its cause, not by its words, so the text may change freely.
  EXPECT_EQ(made.error().cause(), net::NetCause::no_roots());

  // Added roots alone still make a working client.
  ClientSettings only_added = trusting();
  // The same missing file as above is no failure here, because there is still a root to trust.
  only_added.system_roots_file = (folder.path() / "missing.pem").string();
  auto fetched = get(client(std::move(only_added)), base() + "/file.bin");
  EXPECT_FALSE(fetched.error) << fetched.error->message();
}

TEST_F(NginxTlsTest, GarbledAddedRootFailsTheBuild) {
  ClientSettings settings;
  // Ten equal bytes are no certificate. The bad root is reported when the client is made, not at
  // its first request.
  settings.added_roots.push_back(Bytes(10, 0x30));
  auto made = Client::create(std::move(settings), multi);
  ASSERT_FALSE(made);
  EXPECT_TRUE(made.error().is_builder());
}

} // namespace
} // namespace tov::http::test
