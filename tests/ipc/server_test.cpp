#include "ipc/server.hpp"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ipc/channel_peer.hpp"
#include "ipc/client.hpp"
#include "ipc/endpoint.hpp"
#include "support/latch.hpp"
#include "support/thread_census.hpp"

namespace tov::ipc {
namespace {

using namespace std::chrono_literals;
using test::ChannelFixture;
using test::connect_to;
using test::exchange;
using test::read_to_end;
using test::send_all;

class ChannelServerTest : public testing::Test, public ChannelFixture {
protected:
  void SetUp() override { ASSERT_TRUE(server); }
};

TEST_F(ChannelServerTest, EndpointFileIsPrivateAndNamesThisRun) {
  auto path = data / "ipc.json";
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream file(path);
  std::string text((std::istreambuf_iterator<char>(file)), {});
  auto endpoint = read_endpoint_json(text);
  ASSERT_TRUE(endpoint) << endpoint.error();
  EXPECT_EQ(endpoint->port, server->port());
  EXPECT_EQ(endpoint->token, server->token());
  EXPECT_EQ(endpoint->pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(server->token().size(), 64u);
  EXPECT_EQ(server->token().find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(ChannelServerFolderTest, ADataFolderOthersMayEnterIsMadePrivate) {
  tov::test::TempDir tmp;
  test::FakeApplication app;
  auto folder = tmp / "open";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  auto server = ChannelServer::start(folder, app.sender(), app.wake());
  ASSERT_TRUE(server) << server.error().message();
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ChannelServerFolderTest, MissingDataFolderIsCreatedPrivate) {
  tov::test::TempDir tmp;
  test::FakeApplication app;
  auto folder = tmp / "new" / "data";
  auto server = ChannelServer::start(folder, app.sender(), app.wake());
  ASSERT_TRUE(server) << server.error().message();
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Each bad input gets its answer (or none), nothing reaches the application,
// and the server serves the next request.
TEST_F(ChannelServerTest, BadInputIsAnsweredAndNothingIsQueued) {
  const std::string wrong_token =
      "{\"token\":\"" + std::string(64, '0') + "\",\"url\":\"https://x.test/\"}\n";
  std::string upper = server->token();
  for (auto& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    const char* name;
    std::string bytes;
    std::string answer;
  } cases[] = {
      {"garbage", "hello there\n", "denied\n"},
      {"empty line", "\n", "denied\n"},
      {"array", "[]\n", "denied\n"},
      {"empty object", "{}\n", "denied\n"},
      {"text after the object", line("").substr(0, line("").size() - 1) + "x\n", "denied\n"},
      {"wrong token", wrong_token, "denied\n"},
      {"token in upper case", "{\"token\":\"" + upper + "\"}\n", "denied\n"},
      {"plain HTTP", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", ""},
      {"any line ending in an HTTP version", line("").substr(0, line("").size() - 1) + " HTTP/1.0\n", ""},
      {"HTTP version last", "x y HTTP/2\n", ""},
      {"not UTF-8", "{\"token\":\"\xff\"}\n", ""},
      // Not started by the token, it is judged by its first 4 KiB.
      {"a long line without the token first", std::string(2 * k_pending_bytes, 'x') + "\n", "denied\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(exchange(server->port(), c.bytes), c.answer) << c.name;
  EXPECT_TRUE(app.taken().empty());
  EXPECT_EQ(exchange(server->port(), line("\"url\":\"https://x.test/f\"")), "ok\n");
}

// An add waits for the application's word as a question does, so that a
// refused add is not reported as done.
TEST_F(ChannelServerTest, EveryRequestIsAnsweredByTheApplication) {
  EXPECT_EQ(exchange(server->port(), line("\"url\":\"https://x.test/f\",\"pair\":false")), "ok\n");
  EXPECT_EQ(exchange(server->port(), line("\"query\":\"list\"")), "{\"fake\":true}\n");
  EXPECT_EQ(exchange(server->port(), line("\"api\":false")), "{\"fake\":true}\n");
  // No line feed, then the peer ends its side.
  auto fd = connect_to(server->port());
  auto unended = line("\"action\":\"pause\",\"ids\":[3]");
  unended.pop_back();
  ASSERT_TRUE(send_all(fd.get(), unended));
  ::shutdown(fd.get(), SHUT_WR);
  EXPECT_EQ(read_to_end(fd.get()), "{\"fake\":true}\n");
  ASSERT_TRUE(app.handled().wait_for(4));
  auto taken = app.taken();
  ASSERT_GE(taken.size(), 4u);
  EXPECT_EQ(taken[0].envelope.url, "https://x.test/f");
  EXPECT_EQ(app.had_reply(), std::vector<bool>(taken.size(), true));
}

// A writer that puts JSON's white space in the opening is served whatever
// the line's length; white space that runs on past the bound is not held.
TEST_F(ChannelServerTest, TheTokenIsReadWhateverTheSpacingAndLength) {
  const std::string token = server->token();
  // Past the bound of a connection without the token, within an address's.
  const std::string long_url = "https://x.test/" + std::string(k_pending_bytes + 2000, 'a');
  for (std::string_view opening :
       {"{\"token\": \"", "{ \"token\" :\"", "\t{\r\"token\":\t \"", "{\"token\":\""}) {
    for (const std::string& url : {std::string("https://x.test/short"), long_url})
      EXPECT_EQ(exchange(server->port(), std::string(opening) + token + "\", \"url\": \"" + url + "\"}\n"),
                "ok\n")
          << opening << " " << url.size();
  }
  EXPECT_EQ(app.taken().size(), 8u);
  EXPECT_EQ(app.taken().back().envelope.url, long_url);
  EXPECT_EQ(exchange(server->port(),
                     "{" + std::string(2 * k_pending_bytes, ' ') + "\"token\":\"" + token + "\"}\n"),
            "denied\n");
  EXPECT_EQ(exchange(server->port(),
                     "{\"token\": \"" + std::string(64, '0') + "\", \"url\": \"" + long_url + "\"}\n"),
            "denied\n");
}

TEST_F(ChannelServerTest, LineEndingInCarriageReturnsIsServed) {
  auto request = line("\"url\":\"https://x.test/g\"");
  request.insert(request.size() - 1, "\r\r");
  EXPECT_EQ(exchange(server->port(), request), "ok\n");
}

// A question unanswered in time times out; an add still queued is pending.
TEST(ChannelServerAnswerTest, SilentApplicationGivesTimeoutOrPendingAfterTwoSeconds) {
  ChannelFixture silent(std::nullopt);
  ASSERT_TRUE(silent.server);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange(silent.server->port(), silent.line("\"pair\":true")), "timeout\n");
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 1900ms);
  EXPECT_LT(waited, 3500ms);
  EXPECT_EQ(exchange(silent.server->port(), silent.line("\"url\":\"https://x.test/\"")), "pending\n");
}

// Each connection is served on a worker named for it, with the workers'
// stack.
TEST(ChannelServerAnswerTest, AConnectionIsServedOnAThreadOfItsOwn) {
  ChannelFixture silent(std::nullopt);
  ASSERT_TRUE(silent.server);
  auto go = std::make_shared<tov::test::Latch>();
  std::string answer;
  // Started before the threads are counted; it connects once let go.
  std::thread client([&] {
    go->wait();
    answer = exchange(silent.server->port(), silent.line("\"pair\":true"));
  });
  tov::test::keep_worker_stacks_ready();
  const auto before = tov::test::thread_ids();
  go->release();
  std::vector<tov::test::SeenThread> served;
  // The question waits two seconds for the silent application.
  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        served = tov::test::threads_named_since(before, "tov-ipc-conn");
        return !served.empty();
      },
      1500ms));
  ASSERT_EQ(served.size(), 1u);
  EXPECT_TRUE(tov::test::has_worker_stack(served[0])) << served[0].stack << " bytes";
  client.join();
  EXPECT_EQ(answer, "timeout\n");
}

// The accept loop runs on a thread named for it, with the workers' stack.
TEST(ChannelServerAnswerTest, TheAcceptLoopHasItsNameAndTheWorkersStack) {
  tov::test::keep_worker_stacks_ready();
  const auto before = tov::test::thread_ids();
  ChannelFixture silent(std::nullopt);
  ASSERT_TRUE(silent.server);
  std::vector<tov::test::SeenThread> accepting;
  EXPECT_TRUE(tov::test::wait_until([&] {
    accepting = tov::test::threads_named_since(before, "tov-ipc");
    return !accepting.empty();
  }));
  ASSERT_EQ(accepting.size(), 1u);
  EXPECT_TRUE(tov::test::has_worker_stack(accepting[0])) << accepting[0].stack << " bytes";
}

TEST(ChannelServerAnswerTest, ClosedQueueGivesGoneAndTimeoutAtOnce) {
  tov::test::TempDir data;
  auto queue = make_automation_queue();
  auto server = ChannelServer::start(data.path(), queue.sender, [] {});
  ASSERT_TRUE(server);
  { auto closed = std::move(queue.receiver); }
  auto line = [&](std::string_view members) {
    return "{\"token\":\"" + (*server)->token() + "\"," + std::string(members) + "}\n";
  };
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange((*server)->port(), line("\"url\":\"https://x.test/\"")), "gone\n");
  EXPECT_EQ(exchange((*server)->port(), line("\"query\":\"list\"")), "timeout\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

// The limit counts the line without its line feed.
TEST_F(ChannelServerTest, LineLengthLimit) {
  auto padded = [&](std::size_t length) {
    std::string request = line("\"url\":\"https://x.test/\"");
    request.pop_back();
    request.insert(request.size() - 1, length - request.size(), ' ');
    return request;
  };
  EXPECT_EQ(exchange(server->port(), padded(k_max_line) + "\n"), "ok\n");
  EXPECT_EQ(exchange(server->port(), padded(k_max_line + 1) + "\n"), "too-large\n");
}

// The peer sends on after the oversized line and still reads the answer
// rather than a reset; the server serves the next request.
TEST_F(ChannelServerTest, TooLargeLineIsAnsweredAndTheServerGoesOn) {
  auto fd = connect_to(server->port());
  ASSERT_TRUE(fd);
  std::string big = line("");
  big.pop_back();
  big += std::string(2'101'249, 'x') + "\n" + line("\"url\":\"https://x.test/\"");
  // Without a line feed the answer comes once the buffer passes the limit.
  std::thread writer([&] { send_all(fd.get(), big); });
  EXPECT_EQ(read_to_end(fd.get()), "too-large\n");
  ::shutdown(fd.get(), SHUT_RDWR);
  writer.join();
  EXPECT_TRUE(app.taken().empty());
  EXPECT_EQ(exchange(server->port(), line("\"url\":\"https://x.test/next\"")), "ok\n");
}

// Connections that never show the token take no place: however many wait,
// a request with the token is served at once.
TEST_F(ChannelServerTest, ConnectionsWithoutTheTokenShutNobodyOut) {
  std::vector<platform::UniqueFd> waiting;
  for (std::size_t i = 0; i < 2 * k_max_pending; ++i) {
    waiting.push_back(connect_to(server->port()));
    ASSERT_TRUE(waiting.back());
    ASSERT_TRUE(send_all(waiting.back().get(), i % 2 ? "{" : "{\"token\":\"0"));
  }
  EXPECT_EQ(exchange(server->port(), line("\"url\":\"https://x.test/1\"")), "ok\n");
  // Each is let go without an answer, at the latest when its time is up.
  for (auto& fd : waiting)
    EXPECT_EQ(read_to_end(fd.get()), "");
}

// A client slowed down (a loaded machine, a debugger) has the request
// line's whole time to send it, from its first byte or from nothing yet;
// past that time it is let go unanswered.
TEST_F(ChannelServerTest, ASlowClientHasTheWholeLineTimeToShowItsToken) {
  const std::string request = line("\"url\":\"https://x.test/slow\"");
  struct Case {
    const char* name;
    std::size_t first; // bytes sent at once
    std::chrono::milliseconds pause;
    std::string answer;
  };
  const Case cases[] = {
      {"nothing for 2 s", 0, 2000ms, "ok\n"},
      {"the opening, then the token after 2 s", 3, 2000ms, "ok\n"},
      {"nothing until past the line's time", 0, k_line_time + 500ms, ""},
  };
  for (const Case& c : cases) {
    auto fd = connect_to(server->port());
    ASSERT_TRUE(fd) << c.name;
    ASSERT_TRUE(send_all(fd.get(), request.substr(0, c.first))) << c.name;
    std::this_thread::sleep_for(c.pause);
    (void)send_all(fd.get(), request.substr(c.first));
    EXPECT_EQ(read_to_end(fd.get()), c.answer) << c.name;
  }
}

// Past the places for peers with the token the answer is "busy", not a
// reset; the client tries again and is answered once a place is free.
TEST(ChannelServerBusyTest, AFullServerAnswersBusyAndTheClientTriesAgain) {
  ChannelFixture held(std::nullopt);
  ASSERT_TRUE(held.server);
  std::vector<platform::UniqueFd> served;
  for (std::size_t i = 0; i < k_max_connections; ++i) {
    served.push_back(connect_to(held.server->port()));
    ASSERT_TRUE(send_all(served.back().get(), held.line("\"query\":\"list\"")));
  }
  ASSERT_TRUE(held.app.handled().wait_for(k_max_connections));
  EXPECT_EQ(exchange(held.server->port(), held.line("\"query\":\"list\"")), "busy\n");
  // The held questions time out and free their places within the client's
  // tries; its own question then times out as well.
  Envelope question;
  question.query = "list";
  auto answer = send_request(held.data / "ipc.json", question);
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(*answer, "timeout\n");
  for (auto& fd : served)
    EXPECT_EQ(read_to_end(fd.get()), "timeout\n");
}

// Peers with the token that never read a large answer are given up, and the
// server stops while such peers hold every place.
TEST(ChannelServerStopTest, PeersThatNeverReadHoldNothing) {
  auto hold_every_place = [](ChannelFixture& fixture, std::vector<platform::UniqueFd>& stuck) {
    for (std::size_t i = 0; i < k_max_connections; ++i) {
      stuck.push_back(connect_to(fixture.server->port()));
      ASSERT_TRUE(send_all(stuck.back().get(), fixture.line("\"query\":\"list\"")));
    }
    ASSERT_TRUE(fixture.app.handled().wait_for(k_max_connections));
  };
  const std::string large(16 * 1024 * 1024, 'x');
  {
    ChannelFixture given_up(large);
    ASSERT_TRUE(given_up.server);
    std::vector<platform::UniqueFd> stuck;
    hold_every_place(given_up, stuck);
    EXPECT_TRUE(tov::test::wait_until([&] {
      return exchange(given_up.server->port(), given_up.line("\"url\":\"https://x.test/\"")) == "ok\n";
    }));
  }
  ChannelFixture stopped(large);
  ASSERT_TRUE(stopped.server);
  std::vector<platform::UniqueFd> stuck;
  hold_every_place(stopped, stuck);
  auto ended = std::make_shared<tov::test::Latch>();
  std::thread([server = std::move(stopped.server), ended]() mutable {
    server.reset();
    ended->release();
  }).detach();
  EXPECT_TRUE(ended->wait());
}

TEST_F(ChannelServerTest, PeerFromAnother127AddressIsServed) {
  auto fd = connect_to(server->port(), "127.0.0.2");
  ASSERT_TRUE(fd);
  ASSERT_TRUE(send_all(fd.get(), line("\"url\":\"https://x.test/\"")));
  EXPECT_EQ(read_to_end(fd.get()), "ok\n");
}

TEST(LoopbackPeerTest, OnlyLoopbackAddresses) {
  const struct {
    int family;
    const char* address;
    bool loopback;
  } cases[] = {
      {AF_INET, "127.0.0.1", true},  {AF_INET, "127.1.2.3", true}, {AF_INET, "10.0.0.1", false},
      {AF_INET, "128.0.0.1", false}, {AF_INET6, "::1", true},      {AF_INET6, "::ffff:127.0.0.1", false},
      {AF_INET6, "fe80::1", false},
  };
  for (const auto& c : cases) {
    sockaddr_storage peer{};
    peer.ss_family = static_cast<sa_family_t>(c.family);
    void* where = c.family == AF_INET ? static_cast<void*>(&reinterpret_cast<sockaddr_in&>(peer).sin_addr)
                                      : static_cast<void*>(&reinterpret_cast<sockaddr_in6&>(peer).sin6_addr);
    ASSERT_EQ(::inet_pton(c.family, c.address, where), 1);
    EXPECT_EQ(is_loopback_peer(peer), c.loopback) << c.address;
  }
}

// With no descriptor left, every accept fails at once: the loop must wait
// between tries rather than spin.
TEST_F(ChannelServerTest, AcceptFailureBacksOff) {
  auto socket = test::new_socket();
  ASSERT_TRUE(socket);
  std::vector<int> filler;
  while (true) {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      break;
    filler.push_back(fd);
  }
  auto client = test::connect_with(std::move(socket), server->port());
  bool failing = tov::test::wait_until([&] { return server->accept_failures() > 0; });
  auto before = server->accept_failures();
  auto window = std::chrono::steady_clock::now() + 300ms;
  while (std::chrono::steady_clock::now() < window)
    std::this_thread::sleep_for(10ms);
  auto during = server->accept_failures() - before;
  for (int fd : filler)
    ::close(fd);
  ASSERT_TRUE(client);
  ASSERT_TRUE(failing);
  EXPECT_LT(during, 20u);
  // Descriptors back: the waiting connection is served.
  ASSERT_TRUE(send_all(client.get(), line("\"url\":\"https://x.test/\"")));
  EXPECT_EQ(read_to_end(client.get()), "ok\n");
}

} // namespace
} // namespace tov::ipc
