// The HTTP client against a recording server: the exact bytes it sends, and
// what it makes of answers a well-behaved server would not give.

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/text_case.hpp"
#include "engine/http/http.hpp"
#include "http_fixture.hpp"
#include "support/latch.hpp"
#include "support/loopback_server.hpp"
#include "support/nginx.hpp"
#include "support/recording_server.hpp"

namespace tov::http::test {
namespace {

using namespace std::chrono_literals;
using tov::test::Latch;
using tov::test::RecordingServer;

// Plays scripted answers from a RecordingServer on the loopback to the client and compares the raw
// request text it recorded. Each script writes its bytes by hand, so a test can send what a real
// server would not, and hold an answer back with a Latch. The small helpers build an answer with a
// matching Content-Length or cut a recorded request apart; header lines passed as extras must
// bring their own CRLF. Most tests go through fetch, and those that need exact timing spawn a task
// and join it.
std::string answer(int status, std::string_view reason, std::string_view body,
                   std::string_view extra_headers = "") {
  return fmt::format("HTTP/1.1 {} {}\r\nContent-Length: {}\r\n{}\r\n{}", status, reason, body.size(),
                     extra_headers, body);
}

// Without a CRLF the whole text comes back, as find then gives npos.
std::string request_line(const std::string& request) {
  return request.substr(0, request.find("\r\n"));
}

// The request must hold the blank line that ends its head; the 4 skips its two CRLFs.
std::string body_of(const std::string& request) {
  return request.substr(request.find("\r\n\r\n") + 4);
}

// Looks for a field by name in the head alone, in any letter case, so text in the body cannot
// count as a header.
bool has_field(const std::string& request, std::string_view name) {
  // The 2 keeps the CRLF of the last field, so each line of the head ends the same way.
  std::string head = request.substr(0, request.find("\r\n\r\n") + 2);
  // Starting at the first CRLF skips the request line. The colon must follow the name directly, so
  // that Content does not match Content-Type.
  for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2))
    if (head.size() > at + 2 + name.size() && text::ascii_iequals(head.substr(at + 2, name.size()), name) &&
        head[at + 2 + name.size()] == ':')
      return true;
  return false;
}

class WireTest : public HttpFixture {
protected:
  // Gives a fixed agent, so whole requests can be compared byte for byte.
  ClientSettings settings_with_agent() {
    ClientSettings settings;
    settings.user_agent = "TestAgent/1";
    return settings;
  }
};

TEST_F(WireTest, GetSendsExactlyTheseBytes) {
  RecordingServer server(
      [](RecordingServer::Exchange& x) { x.send(answer(206, "Partial Content", "0123")); });
  // The part after # belongs to the client and must not appear in the request line below.
  Request request(address(server.base() + "/dir/file.bin?x=1#part"));
  request.headers.append("Range", "bytes=0-3");
  request.headers.append("Cookie", "a=1");
  auto fetched = run(fetch(client(settings_with_agent()), std::move(request)));
  ASSERT_FALSE(fetched.error) << fetched.error->message();
  EXPECT_EQ(fetched.body, "0123");
  ASSERT_EQ(server.requests().size(), 1u);
  // The order counts too: the client's own fields come first, then the request's headers in the
  // order they were appended.
  EXPECT_EQ(server.requests()[0], fmt::format("GET /dir/file.bin?x=1 HTTP/1.1\r\n"
                                              "Host: 127.0.0.1:{}\r\n"
                                              "User-Agent: TestAgent/1\r\n"
                                              "Accept: */*\r\n"
                                              "Range: bytes=0-3\r\n"
                                              "Cookie: a=1\r\n"
                                              "\r\n",
                                              server.port()));
}

TEST_F(WireTest, RequestHeadersReplaceTheDefaults) {
  RecordingServer server([](RecordingServer::Exchange& x) { x.send(answer(200, "OK", "")); });
  Request request(address(server.base() + "/"));
  // Written in lower case on purpose: it must replace the client's User-Agent although the letters
  // differ, and go out as written.
  request.headers.append("user-agent", "Mine");
  request.headers.append("Accept", "text/plain");
  auto fetched = run(fetch(client(settings_with_agent()), std::move(request)));
  ASSERT_FALSE(fetched.error);
  EXPECT_EQ(server.requests()[0], fmt::format("GET / HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n"
                                              "user-agent: Mine\r\nAccept: text/plain\r\n\r\n",
                                              server.port()));
}

TEST_F(WireTest, PostSendsItsBodyAndNoHeaderOfLibcurlsOwn) {
  RecordingServer server([](RecordingServer::Exchange& x) { x.send(answer(200, "OK", "done")); });
  Request request(address(server.base() + "/form"), "POST");
  std::string form(2 << 20, 'x'); // large enough for libcurl to want "Expect: 100-continue"
  // The bytes are copied out of form, which stays whole for the comparison at the end.
  request.body = std::make_shared<Bytes>(reinterpret_cast<const std::uint8_t*>(form.data()),
                                         reinterpret_cast<const std::uint8_t*>(form.data() + form.size()));
  auto fetched = run(fetch(client(), std::move(request)));
  ASSERT_FALSE(fetched.error) << fetched.error->message();
  const std::string sent = server.requests().at(0);
  EXPECT_EQ(request_line(sent), "POST /form HTTP/1.1");
  EXPECT_FALSE(has_field(sent, "Expect"));
  // libcurl would label a POST body as a form by itself; the client leaves the type to the caller.
  EXPECT_FALSE(has_field(sent, "Content-Type"));
  EXPECT_TRUE(has_field(sent, "Content-Length"));
  EXPECT_EQ(body_of(sent), form);
}

TEST_F(WireTest, HeaderThatWouldSmuggleFieldsIsRefusedBeforeSending) {
  RecordingServer server([](RecordingServer::Exchange& x) { x.send(answer(200, "OK", "")); });
  struct Case {
    std::string name;
    std::string value;
  };
  // In turn: a line break in the value, a NUL in the value, a space in the name, and an empty
  // name. The value with the NUL needs its length given, as a plain literal would end at the NUL.
  for (const Case& bad : std::vector<Case>{
           {"X-Note", "a\r\nX-Evil: 1"}, {"X-Note", std::string("a\0b", 3)}, {"X Note", "a"}, {"", "a"}}) {
    Request request(address(server.base() + "/"));
    request.headers.append(bad.name, bad.value);
    auto fetched = run(fetch(client(), std::move(request)));
    ASSERT_TRUE(fetched.error);
    EXPECT_TRUE(fetched.error->is_builder()) << fetched.error->message();
  }
  // Checked after all the cases, so it shows that none of them got as far as the server.
  EXPECT_TRUE(server.requests().empty());
  ClientSettings bad_agent;
  // The agent belongs to the client's settings, so it is refused when the client is made and not
  // per request.
  bad_agent.user_agent = "Agent\nX-Evil: 1";
  EXPECT_FALSE(Client::create(std::move(bad_agent), multi));
}

// What the client makes of an answer, by the server's misbehaviour.
struct Misbehaviour {
  const char* name;
  std::function<void(RecordingServer::Exchange&)> script;
  int status;       // 0: no answer head
  std::string body; // the bytes the reader gets before the end or the error
  std::optional<HttpErrorKind> error;
  // Compared only when the case expects an error.
  bool timed_out = false;
  bool transient = true; // the engine asks again after the error
};

TEST_F(WireTest, MisbehavingServers) {
  // Twenty bytes, the length most scripts announce. The scripts hold it by reference, so it has to
  // outlive the table.
  const std::string file = "0123456789abcdefghij";
  std::vector<Misbehaviour> cases{
      {"ignores Range", [&](auto& x) { x.send(answer(200, "OK", file)); }, 200, file, std::nullopt},
      {"answers 416",
       [](auto& x) { x.send(answer(416, "Range Not Satisfiable", "", "Content-Range: bytes */20\r\n")); },
       416, "", std::nullopt},
      {"closes after ten bytes",
       [&](auto& x) {
         // Twenty bytes are promised and ten come. The ten still reach the reader before the error
         // does.
         x.send("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n" + file.substr(0, 10));
         x.close();
       },
       200, file.substr(0, 10), HttpErrorKind::receive},
      {"claims fewer bytes than it sends",
       [&](auto& x) {
         // The announced length wins: five bytes are read, the other fifteen are dropped, and this
         // is not an error.
         x.send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n" + file);
         x.close();
       },
       200, file.substr(0, 5), std::nullopt},
      {"closes without answering", [](auto& x) { x.close(); }, 0, "", HttpErrorKind::send},
      {"answers garbage",
       [](auto& x) {
         // An answer that is not HTTP would be the same next time, so it is not retried, unlike a
         // lost connection.
         x.send("SPDY/9 what\r\n\r\n");
         x.close();
       },
       0, "", HttpErrorKind::protocol, false, false},
      {"puts a NUL in its head",
       [&](auto& x) {
         // The NUL would cut a plain literal short, hence the explicit length: 17 for the status
         // line, 13 for X-Note, 20 for Content-Length and 2 for the blank line make 52.
         x.send(std::string("HTTP/1.1 200 OK\r\nX-Note: a\0b\r\nContent-Length: 20\r\n\r\n", 52) + file);
         x.close();
       },
       0, "", HttpErrorKind::protocol, false, false},
      {"writes a length that is no number",
       [&](auto& x) {
         // Must be refused as a whole, not read as 2 up to the letter or as 20.
         x.send("HTTP/1.1 200 OK\r\nContent-Length: 2e1\r\n\r\n" + file);
         x.close();
       },
       0, "", HttpErrorKind::protocol, false, false},
      {"writes two lengths",
       [&](auto& x) {
         // Two lengths that disagree leave no way to tell where the body ends, so the answer is
         // refused before any of it is read.
         x.send("HTTP/1.1 200 OK\r\nContent-Length: 20\r\nContent-Length: 2\r\n\r\n" + file);
         x.close();
       },
       0, "", HttpErrorKind::protocol, false, false},
      // Time is the point of these two: each is silent past the read time-out.
      {"sends its head late",
       [&](auto& x) {
         // Three times the client's read time-out. Nothing of the head has come by then, so the
         // failure counts as send.
         std::this_thread::sleep_for(900ms);
         x.send(answer(200, "OK", file));
       },
       0, "", HttpErrorKind::send, true},
      {"stalls in the body",
       [&](auto& x) {
         // The head and four bytes arrive in time, so the status and those bytes stand, and the
         // silence counts as receive.
         x.send("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n" + file.substr(0, 4));
         std::this_thread::sleep_for(900ms);
       },
       200, file.substr(0, 4), HttpErrorKind::receive, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a server and a client of its own, so no connection left by one script reaches
    // the next.
    RecordingServer server(c.script);
    ClientSettings settings;
    // Must stay well below the 900 ms for which the silent scripts sleep.
    settings.read_timeout = 300ms;
    Request request(address(server.base() + "/file"));
    request.headers.append("Range", "bytes=0-9");
    auto fetched = run(fetch(client(std::move(settings)), std::move(request)));
    // fetch stores the status before it reads the body, so it is there even when the body fails
    // later.
    EXPECT_EQ(fetched.status, c.status);
    EXPECT_EQ(fetched.body, c.body);
    // Has to stop the test on a mismatch, because the checks below read both errors.
    ASSERT_EQ(fetched.error.has_value(), c.error.has_value())
        << (fetched.error ? fetched.error->message() : "");
    if (c.error) {
      EXPECT_EQ(fetched.error->kind(), *c.error) << fetched.error->message();
      EXPECT_EQ(fetched.error->is_timeout(), c.timed_out) << fetched.error->message();
      EXPECT_EQ(transient(*fetched.error), c.transient);
    }
  }
}

// Whether this machine has a connection to `port` of 127.0.0.1 whose
// connect is still under way (its SYN unanswered).
bool connecting_to(std::uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  // The table writes address and port in hexadecimal: on a little-endian machine the loopback
  // address reads with its bytes reversed, and port 8080 would be 1F90.
  const std::string remote = fmt::format("0100007F:{:04X}", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, peer, state;
    // The first four columns are enough. The table's heading line is read as well, but its third
    // word never equals the address.
    if (fields >> slot >> local >> peer >> state && peer == remote && state == "02")
      return true;
  }
  return false;
}

// A transfer stopped while it connects leaves its socket to libcurl, which
// closes it without a word; the system then hands the same number to the
// next connection. That connection is watched afresh: its answers, on it
// and on its next request, arrive at once instead of after the silence.
TEST_F(WireTest, ASocketNumberClosedWhileConnectingServesTheNextConnection) {
  // A server whose accept queue is full: a new connect waits for its SYN's
  // answer (it never comes while the test runs).
  std::uint16_t stuck_port = 0;
  // With a backlog of 0 Linux still queues one finished connection, so one more socket is needed
  // to fill the queue.
  const int stuck = tov::test::listen_on_loopback(stuck_port, 0);
  const int queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(stuck_port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Nobody accepts this connection, so it stays in the queue and keeps it full. It must be in
  // place before the first round.
  ASSERT_EQ(::connect(queued, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  RecordingServer server([](RecordingServer::Exchange& x) { x.send(answer(200, "OK", "served")); });
  ClientSettings settings;
  // An answer on its way is read at once: only a socket nobody watches
  // reaches this silence.
  settings.read_timeout = 10s;
  // The number comes back to the next connection most of the time, not
  // always: a few rounds.
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    CancelToken stop;
    auto pending = runtime->spawn(
        fetch(client(), Request(address(fmt::format("http://127.0.0.1:{}/", stuck_port))), stop));
    // Stopping earlier could end the fetch before it has a socket, and the round would then prove
    // nothing.
    ASSERT_TRUE(tov::test::wait_until([&] { return connecting_to(stuck_port); }));
    stop.stop();
    // Joined before the next client starts, so the stopped fetch is over by then.
    auto stopped = pending.join();
    ASSERT_TRUE(stopped) << stopped.error().detail();
    EXPECT_TRUE(stopped->error) << "a fetch from a server that never accepts went through";
    // Made anew in each round, so that its first request opens a connection and may be given the
    // number just closed.
    const Client next = client(settings);
    // The first request tests the new connection, the second an answer on a connection already in
    // use.
    for (int request = 0; request < 2; ++request) {
      SCOPED_TRACE(request);
      auto fetched = get(next, server.base() + "/file");
      // No time is measured: an answer that nobody watches for ends in the read time-out and so
      // appears here as an error.
      ASSERT_FALSE(fetched.error) << fetched.error->message();
      EXPECT_EQ(fetched.body, "served");
    }
  }
  ::close(queued);
  ::close(stuck);
}

TEST_F(WireTest, NobodyListeningIsAConnectFailure) {
  auto fetched = get(client(), "http://127.0.0.1:" + std::to_string(tov::test::free_port()) + "/");
  ASSERT_TRUE(fetched.error);
  EXPECT_TRUE(fetched.error->is_connect());
  EXPECT_TRUE(transient(*fetched.error));
  // rfind with position 0 looks only at the start. The rest is the detail of the failed connect,
  // which may vary.
  EXPECT_EQ(fetched.error->message().rfind("cannot connect to the server", 0), 0u)
      << fetched.error->message();
}

// Each hop's request after a redirect of this status, for a POST with a body
// and credentials; the second server is another origin (another port).
struct HopCase {
  // The status of the redirect; the fields after cross_origin tell what the next request must look
  // like.
  int status;
  bool cross_origin;
  std::string method;
  bool body;
  bool credentials;
};

TEST_F(WireTest, RedirectHopsChangeMethodAndDropCredentialsByTheRules) {
  // 301, 302 and 303 turn the POST into a GET without a body, while 307 and 308 repeat it as it
  // was. Changing the origin drops the credentials whichever of these applies.
  std::vector<HopCase> cases{
      {301, false, "GET", false, true}, {302, false, "GET", false, true}, {303, false, "GET", false, true},
      {307, false, "POST", true, true}, {308, false, "POST", true, true}, {307, true, "POST", true, false},
      {302, true, "GET", false, false},
  };
  // One server for all the cases, so its record of requests grows from case to case.
  RecordingServer other([](auto& x) { x.send(answer(200, "OK", "there")); });
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.status, c.cross_origin ? "cross-origin" : "same origin"));
    std::string target = c.cross_origin ? other.base() + "/end" : "/end";
    RecordingServer server([&](auto& x) {
      // The first request gets the redirect and later ones the final answer, so a hop on the same
      // origin ends here.
      if (x.index == 0)
        x.send(answer(c.status, "Moved", "", "Location: " + target + "\r\n"));
      else
        x.send(answer(200, "OK", "here"));
    });
    // Marks where this case's hop will land. The cross-origin 307 finds 0 and reads entry 0; the
    // 302 after it finds 1 and reads entry 1.
    std::size_t before = other.requests().size();
    Request request(address(server.base() + "/start"), "POST");
    std::string form = "a=1&b=2";
    request.body = std::make_shared<Bytes>(reinterpret_cast<const std::uint8_t*>(form.data()),
                                           reinterpret_cast<const std::uint8_t*>(form.data() + form.size()));
    request.headers.append("Content-Type", "application/x-www-form-urlencoded");
    request.headers.append("Cookie", "sid=1");
    request.headers.append("Authorization", "Basic dTpw");
    request.headers.append("Referer", "http://example.com/");
    auto fetched = run(fetch(client(), std::move(request)));
    ASSERT_FALSE(fetched.error) << fetched.error->message();
    // On the same origin, entry 0 is the original POST and entry 1 is the hop.
    std::string hop = c.cross_origin ? other.requests().at(before) : server.requests().at(1);
    EXPECT_EQ(request_line(hop), c.method + " /end HTTP/1.1");
    EXPECT_EQ(body_of(hop), c.body ? form : "");
    // The type describes the body, so it must go when the body goes.
    EXPECT_EQ(has_field(hop, "Content-Type"), c.body);
    EXPECT_EQ(has_field(hop, "Cookie"), c.credentials);
    EXPECT_EQ(has_field(hop, "Authorization"), c.credentials);
    // Referer is no credential here: it stays on each hop, also to the other origin.
    EXPECT_TRUE(has_field(hop, "Referer"));
  }
}

TEST_F(WireTest, RedirectToAnotherSchemeIsRefused) {
  RecordingServer server(
      [](auto& x) { x.send(answer(302, "Found", "", "Location: ftp://127.0.0.1/file\r\n")); });
  auto fetched = get(client(), server.base() + "/");
  ASSERT_TRUE(fetched.error);
  // The client reports the refusal as an error; it does not hand the 302 back as an answer.
  EXPECT_TRUE(fetched.error->is_redirect());
}

TEST_F(WireTest, RuleMayStopOrRefuseAHop) {
  RecordingServer server([](auto& x) { x.send(answer(302, "Found", "", "Location: /next\r\n")); });
  ClientSettings stopping;
  // stop ends the chain without an error: the redirect itself becomes the answer, as when there is
  // no rule.
  stopping.redirect = [](const RedirectAttempt&) { return RedirectAction::stop(); };
  auto stopped = get(client(std::move(stopping)), server.base() + "/");
  ASSERT_FALSE(stopped.error);
  EXPECT_EQ(stopped.status, 302);

  ClientSettings refusing;
  refusing.redirect = [](const RedirectAttempt& attempt) {
    // The rule's own words end up in brackets in the message, so a user can see why the hop was
    // refused.
    return RedirectAction::fail(fmt::format("not to {}", attempt.next.path()));
  };
  auto refused = get(client(std::move(refusing)), server.base() + "/");
  ASSERT_TRUE(refused.error);
  EXPECT_TRUE(refused.error->is_redirect());
  EXPECT_EQ(refused.error->message(), "the redirect was refused (not to /next)");
  // One request per client: /next was never asked for in either case.
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(WireTest, ConnectionIsReusedAfterTheBodyIsRead) {
  RecordingServer server([](auto& x) { x.send(answer(200, "OK", "body")); });
  std::atomic<int> connects{0};
  ClientSettings settings;
  // Called once for each connection the client opens, so a reused connection leaves the count
  // alone.
  settings.on_new_connection = [&connects](std::chrono::nanoseconds) { ++connects; };
  auto http = client(std::move(settings));
  // get reads each body to its end; only then is the connection free for the next request.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(get(http, server.base() + "/").body, "body");
  // Both sides are asked: the server counts what it accepted, the client what it reported through
  // the hook.
  EXPECT_EQ(server.connections(), 1u);
  EXPECT_EQ(connects.load(), 1);
}

TEST_F(WireTest, DroppingAnUnreadAnswerClosesItsConnection) {
  RecordingServer server([](auto& x) {
    // A million bytes are announced and five are sent, so the body can never finish by itself.
    x.send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nstart");
    char rest;
    (void)::recv(x.fd, &rest, 1, 0); // held open until the client closes it
  });
  // Returns without reading the body. The response is destroyed with the coroutine's frame, and
  // that is the drop being tested.
  auto task = [](Client http, std::string at) -> Task<int> {
    auto response = co_await http.send(Request(address(at)), {});
    co_return response ? response->status() : 0;
  };
  EXPECT_EQ(run(task(client(), server.base() + "/")), 200);
  // The connection is not necessarily closed when run returns, so the test waits for the server to
  // see it end.
  EXPECT_TRUE(server.wait_for_connections_ended(1));
  EXPECT_EQ(server.connections_ended(), 1u);
}

// Knows one name, with and without its final dot, and refuses all others. It notes each question,
// so a test can tell which names the client looked up through it.
class MapResolver final : public Resolver {
public:
  Task<Result<Addresses>> resolve(std::string host, std::uint16_t port, CancelToken) override {
    // Noted before the answer is chosen, so names that fail are listed too.
    asked.push_back(fmt::format("{}:{}", host, port));
    if (host == "files.test" || host == "files.test.")
      co_return Addresses{asio::ip::make_address("127.0.0.1")};
    co_return std::unexpected(Error("no such name"));
  }
  std::vector<std::string> asked;
};

TEST_F(WireTest, NamesGoThroughTheClientsResolver) {
  RecordingServer server([](auto& x) { x.send(answer(200, "OK", "found")); });
  auto resolver = std::make_shared<MapResolver>();
  ClientSettings settings;
  settings.resolver = resolver;
  auto http = client(std::move(settings));
  auto found = get(http, fmt::format("http://files.test:{}/", server.port()));
  ASSERT_FALSE(found.error) << found.error->message();
  EXPECT_EQ(found.body, "found");
  // The Host field carries the name that was asked for, not the address it was resolved to.
  EXPECT_NE(server.requests().at(0).find(fmt::format("\r\nHost: files.test:{}\r\n", server.port())),
            std::string::npos);

  // A name written with its final dot is still looked up by us, not by libcurl.
  auto dotted = get(http, fmt::format("http://files.test.:{}/", server.port()));
  ASSERT_FALSE(dotted.error) << dotted.error->message();
  EXPECT_EQ(dotted.body, "found");

  auto missing = get(http, "http://nowhere.test/");
  ASSERT_TRUE(missing.error);
  // A failed lookup counts as a failure to connect, and the resolver's words are kept as its
  // cause.
  EXPECT_TRUE(missing.error->is_connect());
  EXPECT_THAT(missing.error->message(), testing::HasSubstr("no such name"));
  // Also pins the form of the questions: the dot is passed on as written, and an address without a
  // port asks for 80.
  EXPECT_EQ(resolver->asked,
            (std::vector<std::string>{fmt::format("files.test:{}", server.port()),
                                      fmt::format("files.test.:{}", server.port()), "nowhere.test:80"}));
}

TEST_F(WireTest, SocketHookSeesEverySocketAndMayRefuseIt) {
  RecordingServer server([](auto& x) { x.send(answer(200, "OK", "ok")); });
  std::vector<asio::ip::tcp::endpoint> seen;
  ClientSettings allowing;
  // The hook gets the socket's descriptor together with the address it is meant for; an empty
  // Result lets the connection go ahead.
  allowing.socket_hook = [&seen](int fd, const asio::ip::tcp::endpoint& to) -> Result<void> {
    EXPECT_GE(fd, 0);
    seen.push_back(to);
    return {};
  };
  EXPECT_EQ(get(client(std::move(allowing)), server.base() + "/").body, "ok");
  // One request, one socket. The checks inside the hook alone would also pass if it were never
  // called.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.port()));

  ClientSettings refusing;
  refusing.socket_hook = [](int, const asio::ip::tcp::endpoint&) -> Result<void> {
    // The hook's text becomes the innermost cause, so it replaces libcurl's general words in the
    // message.
    return std::unexpected(Error("the network adapter eth9 is not connected"));
  };
  auto refused = get(client(std::move(refusing)), server.base() + "/");
  ASSERT_TRUE(refused.error);
  EXPECT_TRUE(refused.error->is_connect());
  EXPECT_EQ(refused.error->message(),
            "cannot connect to the server (the network adapter eth9 is not connected)");
}

TEST_F(WireTest, ProxyCarriesTheRequestWithItsLogin) {
  RecordingServer proxy([](auto& x) { x.send(answer(200, "OK", "proxied")); });
  auto resolver = std::make_shared<MapResolver>();
  ClientSettings settings;
  settings.resolver = resolver;
  // Asked with the target's address; nullopt means a direct connection.
  settings.proxy = [&proxy](const url::Url& target) -> std::optional<ProxyRecord> {
    if (target.scheme() != "http")
      return std::nullopt;
    return ProxyRecord{address(proxy.base()), ProxyKind::http, Credentials{"user", "secret"}};
  };
  auto fetched = get(client(std::move(settings)), "http://far.away.test/file");
  ASSERT_FALSE(fetched.error) << fetched.error->message();
  EXPECT_EQ(fetched.body, "proxied");
  const std::string sent = proxy.requests().at(0);
  // A request through an HTTP proxy names the whole address in its first line, not just the path.
  EXPECT_EQ(request_line(sent), "GET http://far.away.test/file HTTP/1.1");
  // The login is already in the first request; the client does not wait for the proxy to ask for
  // it.
  EXPECT_NE(sent.find("\r\nProxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos);
  EXPECT_TRUE(resolver->asked.empty()); // the proxy looks the target up, not us
}

TEST_F(WireTest, PacerSeesEveryByteAndMayStopTheBody) {
  std::string body(300'000, 'p');
  RecordingServer server([&](auto& x) { x.send(answer(200, "OK", body)); });
  // Shared with the client, which keeps a copy of the callback, so the counter lives as long as
  // either needs it.
  auto paced = std::make_shared<std::atomic<std::size_t>>(0);
  ClientSettings counting;
  counting.pace = [paced](std::size_t bytes, CancelToken) -> Task<bool> {
    *paced += bytes;
    // true lets the body go on; the refusing client below returns false.
    co_return true;
  };
  EXPECT_EQ(get(client(std::move(counting)), server.base() + "/").body.size(), body.size());
  // An exact match means that the head is not counted and that no byte of the body is missed or
  // counted twice.
  EXPECT_EQ(paced->load(), body.size());

  ClientSettings refusing;
  refusing.pace = [](std::size_t, CancelToken) -> Task<bool> { co_return false; };
  auto stopped = get(client(std::move(refusing)), server.base() + "/");
  ASSERT_TRUE(stopped.error);
  // A pacer that says no ends the body like a cancel, although no token was stopped.
  EXPECT_TRUE(stopped.error->is_cancelled());
}

// Small pieces may wait for more bytes before the reader is woken, but never
// for longer than a moment: a server that sends a few bytes and then goes
// quiet still gets them read.
TEST_F(WireTest, AFewBytesFollowedBySilenceReachTheReader) {
  // The two latches make the order certain: head read, first bytes sent, first bytes read, rest
  // sent. They are declared before the server, so they outlive its script.
  Latch head_read, first_read;
  RecordingServer server([&](auto& x) {
    x.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
    head_read.wait(); // the reader now waits for the body
    x.send("first");
    // If the client kept the first bytes back until more came, both sides would wait for each
    // other here.
    first_read.wait();
    x.send("_last");
  });
  auto task = [](Client http, std::string at, Latch& head_read,
                 Latch& first_read) -> Task<std::vector<std::string>> {
    std::vector<std::string> pieces;
    auto response = co_await http.send(Request(address(at)), {});
    // Released before the answer is checked, so a failed request does not leave the script
    // waiting.
    head_read.release();
    if (!response)
      co_return pieces;
    for (;;) {
      auto piece = co_await response->next_chunk({});
      if (!piece || !*piece)
        break;
      pieces.emplace_back(reinterpret_cast<const char*>((*piece)->data()), (*piece)->size());
      first_read.release(); // the rest comes only once the first bytes were read
    }
    co_return pieces;
  };
  auto handle = runtime->spawn(task(client(), server.base() + "/", head_read, first_read));
  auto pieces = handle.join();
  // Released again in case the reader ended early; otherwise the script could still be waiting
  // when the server is taken down.
  head_read.release();
  first_read.release();
  ASSERT_TRUE(pieces);
  // Two separate pieces, so the first bytes really were handed over alone.
  EXPECT_THAT(*pieces, testing::ElementsAre("first", "_last"));
}

TEST_F(WireTest, CancelBeforeTheHeadArrives) {
  Latch head;
  RecordingServer server([&](auto& x) {
    head.wait(); // until the test is over
    x.send(answer(200, "OK", ""));
  });
  CancelToken token;
  auto handle = runtime->spawn(fetch(client(), Request(address(server.base() + "/")), token));
  // Once the server has the request, the client can only be waiting for the head, which is the
  // state to cancel in.
  ASSERT_TRUE(server.wait_for_requests(1));
  auto stopped_at = std::chrono::steady_clock::now();
  token.stop();
  auto fetched = handle.join();
  EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 100ms);
  // Comes before the assertions, as a failed one leaves the test at once and the script would stay
  // blocked.
  head.release();
  ASSERT_TRUE(fetched);
  ASSERT_TRUE(fetched->error);
  EXPECT_TRUE(fetched->error->is_cancelled());
}

TEST_F(WireTest, ARequestStillRunningWhenTheRuntimeStopsIsFreedWithItsMulti) {
  Latch answer_now;
  RecordingServer server([&](auto& x) {
    answer_now.wait(); // until the runtime has stopped
    x.send(answer(200, "OK", ""));
  });
  // A weak pointer watches the multi without keeping it alive.
  std::weak_ptr<CurlMulti> watched = multi;
  auto handle = runtime->spawn(fetch(client(), Request(address(server.base() + "/"))));
  ASSERT_TRUE(server.wait_for_requests(1));
  // Drops the fixture's own reference, so whatever still holds the multi belongs to the running
  // request.
  multi.reset();
  // Stops with the request still open. TearDown stops the runtime a second time, so stop has to
  // allow that.
  runtime->stop();
  // The task never finished, so join has to report a failure instead of waiting for a result.
  EXPECT_FALSE(handle.join());
  // The server's script is let go only now, so no answer could have ended the transfer before the
  // runtime stopped.
  answer_now.release();
  EXPECT_TRUE(watched.expired()) << "the running transfer and its multi kept each other alive";
}

} // namespace
} // namespace tov::http::test
