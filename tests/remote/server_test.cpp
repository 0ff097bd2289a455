/*
 * Drives the service over real loopback connections and compares status, headers and bodies with
 * what a client should receive. The cases pin the order of the checks: host and origin first, then
 * the device token, then the body, and only after that the automation queue drained by the
 * fixture. Each test gets a service of its own, so codes, devices and connection slots do not
 * carry over. Different 127.0.0.x source addresses play different clients, because pairing delays
 * and connection limits count per address; the system must let a socket bind to them, as Linux
 * does.
 */
#include <cstdio>
#include <future>
#include <string>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "base/log.hpp"
#include "remote/listener.hpp"
#include "run_command.hpp"
#include "server_fixture.hpp"

namespace tov::test {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Everything a plain TCP client gets back for `bytes`.
std::string plain_exchange(const tcp::endpoint& server, std::string_view bytes) {
  asio::io_context io;
  auto socket = connect_from(io, server, "127.0.0.1");
  asio::write(socket, asio::buffer(bytes));
  std::string answer;
  boost::system::error_code ec;
  // Reads until the server closes the connection; that end of file lands in ec and is expected, so
  // the answer is whatever arrived before it. A server that kept the connection open would block
  // here.
  asio::read(socket, asio::dynamic_buffer(answer), ec);
  return answer;
}

std::string json_of(const Answer& answer) {
  return answer.body();
}

// A .torrent of one file, its comment padded so that the whole is `total`
// bytes (at least the unpadded size).
std::string torrent_bytes(std::size_t total = 0) {
  // A file of 1 byte in pieces of 16384 needs one piece, hence a single 20-byte hash. The keys are
  // in sorted order, as bencoding requires, and the final "ee" closes both info and the outer
  // dictionary that with() opens.
  const std::string info =
      "4:infod6:lengthi1e4:name1:a12:piece lengthi16384e6:pieces20:" + std::string(20, 'x') + "ee";
  auto with = [&](std::size_t pad) {
    return "d7:comment" + std::to_string(pad) + ":" + std::string(pad, 'c') + info;
  };
  std::size_t pad = 0;
  auto whole = with(pad);
  if (whole.size() < total) {
    // The pad's own length takes digits: grow by the difference, then trim.
    pad = total - whole.size();
    // For 10,485,760 bytes: the unpadded file has 94, so the pad starts at 10,485,666. Its length
    // now takes 8 digits instead of 1, which makes the whole 7 too long; one pass takes 7 off the
    // pad and the size is exact.
    while ((whole = with(pad)).size() > total)
      pad -= whole.size() - total;
  }
  return whole;
}

using ServerTest = ServerFixture;

TEST_F(ServerTest, CertificateOnTheWireIsTheOneShown) {
  // Empty standard input makes s_client end after the handshake instead of waiting for typing. The
  // second openssl then prints the fingerprint and the two extensions in its own format, which the
  // shown fingerprint has to match character for character.
  auto text = run_command(
      fmt::format("openssl s_client -connect 127.0.0.1:{} -servername localhost </dev/null 2>/dev/null"
                  " | openssl x509 -noout -fingerprint -sha256 -ext subjectAltName,extendedKeyUsage",
                  server.port()));
  EXPECT_NE(text.find("sha256 Fingerprint=" + *service->fingerprint()), std::string::npos) << text;
  EXPECT_NE(text.find("DNS:localhost"), std::string::npos) << text;
  EXPECT_NE(text.find("IP Address:127.0.0.1"), std::string::npos) << text;
  EXPECT_NE(text.find("TLS Web Server Authentication"), std::string::npos) << text;
  // Offers TLS 1.1 and nothing newer. s_client prints a certificate it receives, so the missing
  // PEM header means that the handshake did not get that far.
  auto tls10 = run_command(
      fmt::format("openssl s_client -tls1_1 -connect 127.0.0.1:{} </dev/null 2>&1", server.port()));
  EXPECT_EQ(tls10.find("BEGIN CERTIFICATE"), std::string::npos);
}

TEST_F(ServerTest, PlainHttpIsRedirectedOnTheSamePort) {
  auto port = server.port();
  struct Case {
    std::string request;
    std::string answer;
  };
  const std::string bad = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  // The redirect keeps the host name but not the path or port: /list becomes /, and 8463 becomes
  // the port really listened on. The header name matches in any case, and an IPv6 address keeps
  // its brackets. An unknown or absent host gets 400 rather than a redirect to a place the client
  // chose, and so do 9000 bytes that never form a request head.
  const Case cases[] = {
      {fmt::format("GET /list HTTP/1.1\r\nHost: localhost:{}\r\n\r\n", port),
       fmt::format("HTTP/1.1 301 Moved Permanently\r\nLocation: https://localhost:{}/\r\nContent-Length: "
                   "0\r\nConnection: close\r\n\r\n",
                   port)},
      {"GET / HTTP/1.1\r\nHOST: [fe80::1]:8463\r\n\r\n",
       fmt::format("HTTP/1.1 301 Moved Permanently\r\nLocation: https://[fe80::1]:{}/\r\nContent-Length: "
                   "0\r\nConnection: close\r\n\r\n",
                   port)},
      {"GET / HTTP/1.1\r\nHost: evil.example.org\r\n\r\n", bad},
      {"GET / HTTP/1.1\r\nAccept: */*\r\n\r\n", bad},
      {std::string(9000, 'a'), bad},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plain_exchange(server, c.request), c.answer) << c.request.substr(0, 60);
}

TEST_F(ServerTest, GuardRefusesStrangersWithJsonErrors) {
  auto token = pair();
  auto origin = "https://" + host;
  struct Case {
    const char* name;
    std::string target;
    std::string host;
    Headers headers;
    unsigned status;
    std::string body;
    // Whether the answer must carry the content security policy: the 421 and 403 refusals go out
    // without it, while the 401 and 404 answers have it.
    bool security_headers;
  };
  // The order of checks shows in the pairs: "unknown host" sends no token and still gets 421, not
  // 401, and "other origin" gets 403 although its token is valid. The scheme word must be "Bearer"
  // exactly, but extra spaces after it are accepted. An Origin without the port is another origin,
  // since the service does not listen on 443. /app.css is served to a foreign origin because the
  // origin check covers only paths below /api/.
  const Case cases[] = {
      {"unknown host",
       "/api/list",
       "evil.example.org",
       {},
       421,
       R"({"error":"unknown host","code":"unknown-host"})",
       false},
      {"other origin",
       "/api/list",
       host,
       {{"origin", "https://evil.example.org"}, {"authorization", "Bearer " + token}},
       403,
       R"({"error":"other origin","code":"other-origin"})",
       false},
      {"origin without port",
       "/api/list",
       host,
       {{"origin", "https://127.0.0.1"}},
       403,
       R"({"error":"other origin","code":"other-origin"})",
       false},
      {"cross-site without origin",
       "/api/list",
       host,
       {{"sec-fetch-site", "Cross-Site"}},
       403,
       R"({"error":"other origin","code":"other-origin"})",
       false},
      {"no token",
       "/api/list",
       host,
       {{"origin", origin}},
       401,
       R"({"error":"not paired","code":"not-paired"})",
       true},
      {"wrong token",
       "/api/list",
       host,
       {{"authorization", "Bearer " + std::string(64, 'a')}},
       401,
       R"({"error":"not paired","code":"not-paired"})",
       true},
      {"lower-case bearer",
       "/api/list",
       host,
       {{"authorization", "bearer " + token}},
       401,
       R"({"error":"not paired","code":"not-paired"})",
       true},
      {"own origin",
       "/api/list",
       host,
       {{"origin", origin}, {"authorization", "Bearer   " + token}},
       200,
       R"({"downloads":[]})",
       true},
      {"page from another origin", "/app.css", host, {{"origin", "https://evil.example.org"}}, 200, "", true},
      {"unknown path", "/nothing", host, {}, 404, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpsClient client(server);
    auto answer = client.send(http::verb::get, c.target, c.host, {}, c.headers);
    EXPECT_EQ(answer.result_int(), c.status);
    // An empty expected body means that the body is not compared, as for the style sheet and the
    // 404.
    if (!c.body.empty()) {
      EXPECT_EQ(answer.body(), c.body);
    }
    // Comparing the count with 1 also catches the header being set twice.
    EXPECT_EQ(answer.count("content-security-policy"), c.security_headers ? 1U : 0U);
    if (c.security_headers) {
      EXPECT_EQ(answer["cache-control"], "no-store");
    }
  }
}

// The guard reads the headers as a browser or a stranger sends them: a
// missing or non-ASCII Host, the origins of extensions, other schemes and the
// fetch-site values; paths outside the interface skip the origin check.
TEST_F(ServerTest, GuardReadsHostAndOriginAsSent) {
  const std::string own = "https://" + host;
  const std::string unknown_host = R"({"error":"unknown host","code":"unknown-host"})";
  const std::string other_origin = R"({"error":"other origin","code":"other-origin"})";
  struct Case {
    const char* name;
    std::string head; // the request head after its request line
    std::string target;
    unsigned status;
    std::string body; // empty: not compared
  };
  // /api/texts needs no token, so a 200 there means that the guard let the request through. The
  // port in Host is not compared, which is why 8463 passes. An own Origin does not outweigh a
  // cross-site Sec-Fetch-Site, yet an extension's origin passes with the same value. The value is
  // matched whole, without regard to case: "CROSS-SITE" is refused and "cross-sites" is not. /api
  // with a foreign Origin gives 404 instead of 403, because it is not below /api/.
  const Case cases[] = {
      {"no host", "", "/api/texts", 421, unknown_host},
      {"host not ascii", "Host: caf\xc3\xa9\r\n", "/", 421, unknown_host},
      {"localhost in capitals with a port", "Host: LocalHost:8463\r\n", "/api/texts", 200, ""},
      {"loopback IPv6 with a port", "Host: [::1]:8463\r\n", "/api/texts", 200, ""},
      {"another computer's address", "Host: 192.168.77.9\r\n", "/api/texts", 200, ""},
      {"extension origin, cross-site",
       "Host: " + host + "\r\nOrigin: moz-extension://abc\r\nSec-Fetch-Site: cross-site\r\n", "/api/texts",
       200, ""},
      {"own origin in capitals", "Host: " + host + "\r\nOrigin: HTTPS://" + host + "\r\n", "/api/texts", 200,
       ""},
      {"own origin, cross-site",
       "Host: " + host + "\r\nOrigin: " + own + "\r\nSec-Fetch-Site: CROSS-SITE\r\n", "/api/texts", 403,
       other_origin},
      {"own host over http", "Host: " + host + "\r\nOrigin: http://" + host + "\r\n", "/api/texts", 403,
       other_origin},
      {"origin not ascii", "Host: " + host + "\r\nOrigin: https://\xc3\xa9\r\n", "/api/texts", 200, ""},
      {"same-site without origin", "Host: " + host + "\r\nSec-Fetch-Site: same-site\r\n", "/api/texts", 200,
       ""},
      {"none without origin", "Host: " + host + "\r\nSec-Fetch-Site: none\r\n", "/api/texts", 200, ""},
      {"cross-site padded", "Host: " + host + "\r\nSec-Fetch-Site: cross-sites\r\n", "/api/texts", 200, ""},
      {"/api itself", "Host: " + host + "\r\nOrigin: https://evil.example.org\r\n", "/api", 404, ""},
      {"a trailing slash", "Host: " + host + "\r\n", "/app.js/", 404, ""},
      {"the interface in capitals", "Host: " + host + "\r\n", "/API/list", 404, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpsClient client(server);
    // The head is written by hand so that a case can leave Host out or put raw non-ASCII bytes in
    // it.
    auto answer = client.send_raw("GET " + c.target + " HTTP/1.1\r\n" + c.head + "\r\n");
    EXPECT_EQ(answer.result_int(), c.status) << answer.body();
    if (!c.body.empty()) {
      EXPECT_EQ(answer.body(), c.body);
      EXPECT_EQ(answer[http::field::content_type], "application/json");
    }
    // The guard's own refusals go out bare; what passes carries the headers.
    EXPECT_EQ(answer.count("content-security-policy"), c.status == 421 || c.status == 403 ? 0U : 1U);
  }

  // The methods a path takes, and HEAD answered as GET without the body.
  HttpsClient client(server);
  // No token is sent, and the answer is 405 with the allowed methods rather than 401.
  auto post_page = client.send(http::verb::post, "/", host);
  EXPECT_EQ(post_page.result_int(), 405U);
  EXPECT_EQ(post_page["allow"], "GET,HEAD");
  EXPECT_TRUE(post_page.body().empty());
  auto get_pair = client.send(http::verb::get, "/api/pair", host);
  EXPECT_EQ(get_pair.result_int(), 405U);
  EXPECT_EQ(get_pair["allow"], "POST");
  auto page = client.send(http::verb::get, "/", host);
  http::request<http::string_body> head{http::verb::head, "/", 11};
  head.set(http::field::host, host);
  // A HEAD answer names the length of a body that never comes, so it is read by a call of its own;
  // reading it like a GET answer would wait for those bytes.
  auto headed = client.send_head(std::move(head));
  EXPECT_EQ(headed.result_int(), 200U);
  // The length must be that of the body GET returned for the same path, not 0.
  EXPECT_EQ(headed[http::field::content_length], std::to_string(page.body().size()));
  EXPECT_EQ(headed[http::field::content_type], "text/html; charset=utf-8");
}

TEST_F(ServerTest, PairingOverTheWire) {
  auto code = service->new_pairing_code();
  // The source address is a parameter because a wrong code makes that address wait, while others
  // may go on trying.
  auto pair_from = [&](const char* from, std::string sent) {
    HttpsClient client(server, from);
    return client.send(http::verb::post, "/api/pair", host,
                       R"({"code":")" + sent + R"(","name":"Anna's phone"})",
                       {{"content-type", "application/json"}});
  };
  auto wrong = pair_from("127.0.0.2", "11112222");
  EXPECT_EQ(wrong.result_int(), 403U);
  EXPECT_EQ(json_of(wrong), R"({"code":"wrong-code","error":"wrong code","left":4})");
  auto soon = pair_from("127.0.0.2", code);
  EXPECT_EQ(soon.result_int(), 429U);
  EXPECT_EQ(soon.body(), R"({"error":"too soon","code":"too-soon"})");
  // A space in the middle is accepted, so a code typed as two groups of four works.
  auto right = pair_from("127.0.0.3", code.substr(0, 4) + " " + code.substr(4));
  ASSERT_EQ(right.result_int(), 200U) << right.body();
  auto paired = nlohmann::json::parse(right.body());
  EXPECT_EQ(paired.at("name"), "Anna's phone");
  EXPECT_EQ(paired.at("token").get<std::string>().size(), 64U);
  // Position 1 is right after the opening brace: "id" must be the first member. The parsed object
  // cannot show this, since nlohmann::json sorts its keys.
  EXPECT_EQ(right.body().find("\"id\""), 1U);
  // A code pairs one device; once used it is gone, and even the right digits get 410.
  auto again = pair_from("127.0.0.4", code);
  EXPECT_EQ(again.result_int(), 410U);
  EXPECT_EQ(again.body(), R"({"error":"no code","code":"no-code"})");
  ASSERT_EQ(service->devices().size(), 1U);
  EXPECT_EQ(service->pairing_progress().paired_name, "Anna's phone");

  // The token works until the device forgets itself.
  auto bearer = Headers{{"authorization", "Bearer " + paired.at("token").get<std::string>()}};
  HttpsClient client(server);
  EXPECT_EQ(client.send(http::verb::get, "/api/list", host, {}, bearer).result_int(), 200U);
  EXPECT_EQ(client.send(http::verb::post, "/api/forget", host, {}, bearer).result_int(), 204U);
  // The same token on the same connection is refused at once after the forget, so the device is
  // looked up for each request and not remembered with the connection.
  EXPECT_EQ(client.send(http::verb::get, "/api/list", host, {}, bearer).result_int(), 401U);
  EXPECT_TRUE(service->devices().empty());
}

// Wrong guesses that use the code up leave the owner a record to show and
// a way on: a new code pairs.
TEST_F(ServerTest, ACodeUsedUpByGuessesIsShownAndReplaced) {
  auto code = service->new_pairing_code();
  auto pair_from = [&](const std::string& from, const std::string& sent) {
    HttpsClient client(server, from.c_str());
    return client.send(http::verb::post, "/api/pair", host, R"({"code":")" + sent + R"(","name":"Phone"})",
                       {{"content-type", "application/json"}});
  };
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(pair_from(fmt::format("127.0.0.{}", 40 + i), "00000000").result_int(), 403U);
  // The right code from a fresh address gets 410, which shows that the code itself has gone and
  // not merely that the guessing addresses are held back.
  EXPECT_EQ(pair_from("127.0.0.3", code).result_int(), 410U);
  auto progress = service->pairing_progress();
  EXPECT_FALSE(progress.code);
  EXPECT_EQ(progress.burnt, (ipc::BurntCode{20, 20}));
  auto fresh = service->new_pairing_code();
  // Making a new code clears the record of the used-up one.
  EXPECT_FALSE(service->pairing_progress().burnt);
  EXPECT_EQ(pair_from("127.0.0.4", fresh).result_int(), 200U);
}

TEST_F(ServerTest, DownloadRoutesCheckTheirBodies) {
  auto token = pair();
  const std::string json = "application/json";
  // 10,001 valid ids make about 20 KB, far below the size limit of a body, so the 400 for this
  // case comes from the number of ids.
  std::string many_ids = "[";
  for (int i = 0; i < 10'001; ++i)
    many_ids += (i ? ",1" : "1");
  many_ids += "]";
  struct Case {
    const char* name;
    std::string target;
    std::string type;
    std::string body;
    unsigned status;
    std::string begins;
  };
  // The statuses tell the stages apart: 415 for the wrong content type, 400 for text that is not
  // JSON, 422 for JSON of the wrong shape, and 400 with a JSON error for values that were read but
  // refused. 18446744073709551616 is 2^64, one more than an unsigned 64-bit id can hold.
  // /api/torrent does not look at the content type: text/plain and none at all both reach the
  // torrent check.
  const Case cases[] = {
      {"add", "/api/add", json, R"({"url":"  https://example.org/a  \n","category":"","start":true})", 200,
       "{"},
      {"add array form", "/api/add", json, R"(["https://example.org/b"])", 200, "{"},
      {"add not json", "/api/add", json, "{url:", 400, "Failed to parse the request body as JSON"},
      {"add text type", "/api/add", "text/plain", R"({"url":"x"})", 415, "Expected request with"},
      {"add url twice", "/api/add", json, R"({"url":"a","url":"b"})", 422, "Failed to deserialize"},
      {"add start null", "/api/add", json, R"({"url":"a","start":null})", 422, "Failed to deserialize"},
      {"add blank url", "/api/add", json, R"({"url":"  "})", 400, R"({"error":"bad address")"},
      {"add long url", "/api/add", json, R"({"url":")" + std::string(8193, 'a') + "\"}", 400,
       R"({"error":"bad address")"},
      {"act", "/api/act", json, R"({"action":"delete","ids":[1,2]})", 200, "{"},
      {"act negative id", "/api/act", json, R"({"action":"pause","ids":[-1]})", 422, "Failed to deserialize"},
      {"act id past 2^64", "/api/act", json, R"({"action":"pause","ids":[18446744073709551616]})", 422,
       "Failed to deserialize"},
      {"act fraction", "/api/act", json, R"({"action":"pause","ids":[1.5]})", 422, "Failed to deserialize"},
      {"act unknown action", "/api/act", json, R"({"action":"Pause","ids":[]})", 400,
       R"({"error":"bad action")"},
      {"act too many ids", "/api/act", json, R"({"action":"pause","ids":)" + many_ids + "}", 400,
       R"({"error":"bad action")"},
      {"queue", "/api/queue", json, R"({"name":"Main","start":false})", 200, "{"},
      {"queue without start", "/api/queue", json, R"({"name":"Main"})", 422, "Failed to deserialize"},
      {"torrent", "/api/torrent?category=&start=true", "text/plain", torrent_bytes(), 200, "{"},
      {"torrent empty", "/api/torrent", "", "", 400, R"({"error":"not a torrent")"},
      {"torrent not bencoded", "/api/torrent", "", " d", 400, R"({"error":"not a torrent")"},
      {"torrent bad query", "/api/torrent?start=TRUE", "", torrent_bytes(), 400,
       "Failed to deserialize query string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpsClient client(server);
    Headers headers{{"authorization", "Bearer " + token}};
    // An empty type leaves the header out altogether instead of sending it empty.
    if (!c.type.empty())
      headers.emplace_back("content-type", c.type);
    auto answer = client.send(http::verb::post, c.target, host, c.body, headers);
    EXPECT_EQ(answer.result_int(), c.status);
    // Only the start is compared, as the parse errors go on with details of the position or the
    // field.
    EXPECT_TRUE(answer.body().starts_with(c.begins)) << answer.body().substr(0, 200);
  }
  // Limits: the most a route takes, and one byte more.
  struct Limit {
    const char* target;
    std::size_t limit;
  };
  // The limits are 2 MiB and 10 MiB, and both are inclusive: a body of exactly that size passes.
  for (const auto& l : {Limit{"/api/add", 2'097'152}, Limit{"/api/torrent", 10'485'760}}) {
    SCOPED_TRACE(l.target);
    HttpsClient client(server);
    http::request<http::string_body> request{http::verb::post, l.target, 11};
    request.set(http::field::host, host);
    request.set(http::field::authorization, "Bearer " + token);
    request.set(http::field::content_type, json);
    // The request has no body yet; the length is passed as a number, 2,097,153 for /api/add, and
    // has to be refused with 413.
    auto over = client.send_head_only(request, l.limit + 1);
    EXPECT_EQ(over.result_int(), 413U);
    EXPECT_EQ(over.body(), "Failed to buffer the request body: length limit exceeded");
    HttpsClient fits(server);
    // {"url":"x"} is 11 bytes and JSON allows trailing spaces, so padding by limit - 11 gives a
    // valid body of exactly the limit. The torrent is padded through its comment, since bytes
    // after its end would not belong to it.
    if (std::string_view(l.target) == "/api/add")
      request.body() = R"({"url":"x"})" + std::string(l.limit - 11, ' ');
    else
      request.body() = torrent_bytes(l.limit);
    ASSERT_EQ(request.body().size(), l.limit);
    EXPECT_EQ(fits.send(request).result_int(), 200U);
  }
  auto sent = envelopes();
  // Two adds, one act, one queue and one torrent from the cases, then the two bodies at the limit.
  // The refused requests must not reach the application, and the count is asserted before the
  // entries are indexed.
  ASSERT_EQ(sent.size(), 7U);
  // The spaces and the line break around the address are gone, and the empty category has become
  // no category.
  EXPECT_EQ(sent[0].url, "https://example.org/a");
  EXPECT_FALSE(sent[0].category);
  EXPECT_FALSE(sent[0].later);
  EXPECT_TRUE(sent[0].silent);
  EXPECT_TRUE(sent[0].from_device);
  // The array form gave no start value, and without one a download is added for later.
  EXPECT_TRUE(sent[1].later);
  EXPECT_EQ(sent[2].action, "delete");
  EXPECT_EQ(sent[2].ids, (std::vector<std::uint64_t>{1, 2}));
  // One route serves both directions: "start":false turns into the action stop_queue.
  EXPECT_EQ(sent[3].action, "stop_queue");
  EXPECT_EQ(sent[3].queue, "Main");
  const auto torrent = torrent_bytes();
  EXPECT_EQ(sent[4].torrent_data, (std::vector<std::uint8_t>(torrent.begin(), torrent.end())));
  EXPECT_FALSE(sent[4].later);
}

// Bytes the session would not take as a torrent are refused while the phone
// waits, and the log says so: the application would open them later and
// could answer only "pending".
TEST_F(ServerTest, JunkTorrentsAreRefusedAndLogged) {
  auto token = pair();
  auto logger = log::logger("tov_remote::http");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  const auto level = logger->level();
  // The logger is shared by the whole process, so the sink and the level set here have to be
  // undone below. Info is set so that the refusals are logged whatever the level was.
  logger->sinks().push_back(sink);
  logger->set_level(spdlog::level::info);
  const std::string pieces = "6:pieces20:" + std::string(20, 'x');
  const std::string not_a_torrent = R"({"error":"not a torrent","code":"not-a-torrent"})";
  const struct {
    const char* name;
    std::string body;
    std::string answer;
  } cases[] = {
      {"a dictionary of nothing", "d3:fooi1ee", not_a_torrent},
      {"no pieces", "d4:infod6:lengthi1e4:name1:aee", not_a_torrent},
      // A torrent all the same: the phone is told which name was refused.
      {"a name that climbs out", "d4:infod6:lengthi1e4:name2:..12:piece lengthi16384e" + pieces + "ee",
       R"({"error":"this torrent has a file name that isn't safe to write here: .. )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpsClient client(server);
    auto answer =
        client.send(http::verb::post, "/api/torrent", host, c.body, {{"authorization", "Bearer " + token}});
    EXPECT_EQ(answer.result_int(), 400U);
    // For the unsafe name the expected text is only the beginning of the answer; its end, with the
    // code, is checked separately below.
    EXPECT_EQ(answer.body().substr(0, c.answer.size()), c.answer);
    if (c.answer != not_a_torrent) {
      EXPECT_TRUE(answer.body().ends_with(R"(,"code":"unsafe-name"})")) << answer.body();
    }
  }
  // pop_back takes off the sink pushed above, as long as nothing else has added one since. The
  // checks in the loop are EXPECTs, which do not return early, so a failed one still leads here.
  logger->sinks().pop_back();
  logger->set_level(level);
  EXPECT_TRUE(envelopes().empty());
  auto lines = sink->last_formatted();
  // One line for each refused body, in the order of the cases; any further info line from this
  // logger would fail the test.
  ASSERT_EQ(lines.size(), std::size(cases));
  EXPECT_NE(lines[0].find("a .torrent from 127.0.0.1 was refused: "), std::string::npos) << lines[0];
}

TEST_F(ServerTest, NoBodyIsReadBeforeTheDeviceCheck) {
  HttpsClient client(server);
  // With a token this broken JSON gets 400, as "add not json" shows. Here 401 must win, so a
  // stranger cannot make the server parse anything.
  auto answer =
      client.send(http::verb::post, "/api/add", host, "{not json", {{"content-type", "application/json"}});
  EXPECT_EQ(answer.result_int(), 401U);
}

TEST_F(ServerTest, PageTextsFollowTheLanguage) {
  HttpsClient client(server);
  // The whole list "he-IL,en" reaches the fixture's texts function, which looks only at its start
  // and picks Hebrew, written right to left. The v parameter changes nothing in the answer, but a
  // repeated lang is refused.
  auto hebrew = client.send(http::verb::get, "/api/texts?lang=he-IL,en&v=2", host);
  EXPECT_EQ(hebrew.body(), R"({"lang":"he","rtl":true,"texts":{"Add":"Add","unit:{n} KB":"{n} KB"}})");
  EXPECT_EQ(client.send(http::verb::get, "/api/texts?lang=a&lang=b", host).result_int(), 400U);
  auto method = client.send(http::verb::post, "/api/texts", host);
  EXPECT_EQ(method.result_int(), 405U);
  EXPECT_EQ(method["allow"], "GET,HEAD");
}

TEST_F(ServerTest, RequestsOfAStoppedRunAreRefused) {
  HttpsClient client(server);
  // Ties this connection to the first run before the configuration changes.
  EXPECT_EQ(client.send(http::verb::get, "/", host).result_int(), 200U);
  remote::RemoteConfig config;
  config.on = true;
  config.listen = "127.0.0.1";
  config.port = 0;
  config.hosts = {"nas.example"};
  service->apply_config(config);
  // Goes over the connection of the old run, which has to answer 503 in words rather than just
  // drop. The fixture's server and host still name the old port.
  auto answer = client.send(http::verb::get, "/", host);
  EXPECT_EQ(answer.result_int(), 503U);
  EXPECT_EQ(answer.body(), R"({"error":"stopped","code":"stopped"})");
}

// One host that never pairs may not hold every slot of the listener.
TEST_F(ServerTest, ConnectionsAreCappedPerClientAddress) {
  asio::io_context io;
  std::vector<tcp::socket> idle;
  for (std::size_t i = 0; i < remote::k_connections_per_address; ++i)
    idle.push_back(connect_from(io, server, "127.0.0.2"));
  // The next ones from that address are closed at once...
  for (std::size_t i = remote::k_connections_per_address; i < remote::k_stranger_slots; ++i) {
    auto extra = connect_from(io, server, "127.0.0.2");
    char byte = 0;
    boost::system::error_code ec;
    // Reading is how the close shows: the connect itself succeeds, and the end of file arrives
    // only when the server hangs up.
    extra.read_some(asio::buffer(&byte, 1), ec);
    ASSERT_EQ(ec, asio::error::eof) << i;
    idle.push_back(std::move(extra));
  }
  // ...so another host is served now, not once the idle ones time out (10 s).
  auto served = std::async(std::launch::async, [&] {
    HttpsClient other(server, "127.0.0.3");
    return other.send(http::verb::get, "/", host).result_int();
  });
  // 5 seconds is well under the idle timeout, so a request that got through merely because the
  // idle connections expired would still fail.
  ASSERT_EQ(served.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(served.get(), 200U);
}

// Idle TLS connections from many addresses (one phone alone may have eight)
// cannot keep a paired phone out: a newcomer takes the slot of the oldest
// idle one, and a connection that has carried the phone's request keeps its
// own slot through the flood.
TEST_F(ServerTest, IdleConnectionsFromManyAddressesLeaveRoomForAPairedPhone) {
  auto token = pair("127.0.0.20");
  const Headers signed_in{{"authorization", "Bearer " + token}};
  HttpsClient kept(server, "127.0.0.21");
  ASSERT_EQ(kept.send(http::verb::get, "/api/list", host, {}, signed_in).result_int(), 200U);
  std::vector<std::unique_ptr<HttpsClient>> idle;
  const std::vector<std::string> addresses = {"127.0.0.30", "127.0.0.31", "127.0.0.32", "127.0.0.33",
                                              "127.0.0.34", "127.0.0.35", "127.0.0.36", "127.0.0.37"};
  // Opened one after another, so idle.front() is the oldest. There must be enough of them to fill
  // the slots, or the last check would find it still connected.
  for (const auto& address : addresses)
    for (std::size_t i = 0; i < remote::k_connections_per_address; ++i)
      idle.push_back(std::make_unique<HttpsClient>(server, address.c_str()));
  // Served now, not once the idle ones time out.
  auto served = std::async(std::launch::async, [&] {
    HttpsClient phone(server, "127.0.0.22");
    return phone.send(http::verb::get, "/api/list", host, {}, signed_in).result_int();
  });
  ASSERT_EQ(served.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(served.get(), 200U);
  // Older than the whole flood, yet still served, because it has carried a signed-in request.
  EXPECT_EQ(kept.send(http::verb::get, "/api/list", host, {}, signed_in).result_int(), 200U);
  // The oldest idle connection gave its slot up.
  EXPECT_THROW(idle.front()->send(http::verb::get, "/", host), boost::system::system_error);
}

// A head the parser refuses gets its answer before the connection closes.
TEST_F(ServerTest, RefusedHeadsAreAnswered) {
  // A valid start, so that in the first two cases the added header alone is at fault. 17,000 bytes
  // exceed the 16,384 of the head limit and get 431; malformed bytes get 400.
  const std::string start = "GET / HTTP/1.1\r\nHost: " + host + "\r\n";
  const struct {
    const char* name;
    std::string bytes;
    unsigned status;
  } cases[] = {
      {"head over 16 KiB", start + "X-Long: " + std::string(17000, 'a') + "\r\n\r\n", 431},
      {"control character in a value", start + "X-Bad: a\x01b\r\n\r\n", 400},
      {"control character in the target", "GET /\x7f HTTP/1.1\r\nHost: " + host + "\r\n\r\n", 400},
      {"no request line", "\x01\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpsClient client(server);
    auto answer = client.send_raw(c.bytes);
    EXPECT_EQ(answer.result_int(), c.status);
    // After a refused head it is unclear where the next request would begin, so the answer has to
    // announce the close.
    EXPECT_FALSE(answer.keep_alive());
  }
}

class SlowAppTest : public ServerFixture {
protected:
  // Nobody takes requests off the queue and the service waits just 300 ms, so the test below plays
  // the application itself.
  void SetUp() override { start(std::chrono::milliseconds(300), false); }
};

// The request stays queued and the application still carries it out: the
// device must not be told it failed.
TEST_F(SlowAppTest, TimedOutRequestIsReportedAsAccepted) {
  // Pairing works with no application running, as the service answers it without the queue.
  auto token = pair();
  HttpsClient client(server);
  auto answer = client.send(http::verb::post, "/api/act", host, R"({"action":"pause","ids":[3]})",
                            {{"authorization", "Bearer " + token}, {"content-type", "application/json"}});
  EXPECT_EQ(answer.result_int(), 202U);
  EXPECT_EQ(answer.body(), R"({"pending":true,"code":"no-answer-yet"})");
  // The request is still in the queue after the 202, which is what makes "pending" true.
  auto queued = receiver->try_recv();
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->envelope.action, "pause");

  receiver.reset(); // the application is gone
  // With the receiver destroyed nobody can take the request any more, so this is a plain failure:
  // 503 and "no-answer", where the timeout gave 202 and "no-answer-yet".
  auto gone = client.send(http::verb::get, "/api/list", host, {}, {{"authorization", "Bearer " + token}});
  EXPECT_EQ(gone.result_int(), 503U);
  EXPECT_EQ(gone.body(), R"({"error":"no answer","code":"no-answer"})");
}

} // namespace
} // namespace tov::test
