#include "ipc/client.hpp"

#include <fstream>

#include <fcntl.h>
#include <signal.h>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ipc/channel_peer.hpp"
#include "ipc/connection.hpp"
#include "ipc/endpoint.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace tov::ipc {
namespace {

using test::ChannelFixture;

Envelope add(std::string url) {
  Envelope e;
  e.url = std::move(url);
  return e;
}

class ChannelClientTest : public testing::Test, public ChannelFixture {
protected:
  void SetUp() override { ASSERT_TRUE(server); }
  std::filesystem::path endpoint() const { return data / "ipc.json"; }
  void write_endpoint(const Endpoint& e) const { std::ofstream(endpoint()) << write_endpoint_json(e); }
};

TEST_F(ChannelClientTest, RoundTripKeepsTheAnswerAsReceived) {
  EXPECT_EQ(send_request(endpoint(), add("https://x.test/f")), "ok\n");
  Envelope question;
  question.query = "list";
  EXPECT_EQ(send_request(endpoint(), question), "{\"fake\":true}\n");
  ASSERT_TRUE(app.handled().wait_for(2));
  EXPECT_EQ(app.taken()[0].envelope.url, "https://x.test/f");
}

// An answer of many MiB (the list of a long download list) comes whole and
// unchanged, however the reads split it; a byte that is not UTF-8 comes as
// the replacement character.
TEST(ChannelClientAnswerTest, LongAndBrokenAnswersAsReceived) {
  std::string long_answer = "{\"downloads\":[";
  for (int i = 0; i < 150'000; ++i)
    long_answer += (i ? ",\"" : "\"") + std::to_string(i) + " \xc3\xa9\xe2\x82\xac\"";
  long_answer += "]}";
  const std::pair<std::string, std::string> cases[] = {
      {long_answer, long_answer},
      {"{\"a\":\"\xff\"}", "{\"a\":\"\xef\xbf\xbd\"}"},
  };
  for (const auto& [sent, received] : cases) {
    ChannelFixture channel(sent);
    ASSERT_TRUE(channel.server);
    Envelope question;
    question.query = "list";
    auto answer = send_request(channel.data / "ipc.json", question);
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_TRUE(*answer == received + "\n") << answer->size() << " bytes of " << received.size() + 1;
  }
}

// The status of a list of many thousand downloads takes its time to write:
// an answer the program has taken up is waited for past the 2 s in which a
// program that never takes the request up is told "timeout".
TEST(ChannelClientAnswerTest, AnAnswerTakenUpIsWaitedForPastTheShortBound) {
  const struct {
    const char* name;
    bool taken;
    std::string received;
  } cases[] = {
      {"taken up", true, "{\"downloads\":[]}\n"},
      {"never taken up", false, "timeout\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelFixture channel("{\"downloads\":[]}");
    ASSERT_TRUE(channel.server);
    channel.app.answer_after(k_answer_wait + std::chrono::milliseconds(700), c.taken);
    Envelope question;
    question.query = "list";
    auto answer = send_request(channel.data / "ipc.json", question);
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(*answer, c.received);
  }
}

TEST_F(ChannelClientTest, NoEndpointIsNotRunning) {
  auto none = send_request(std::nullopt, add("a"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "not running: no data dir");
  auto missing = send_request(data / "nothing.json", add("a"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ChannelErrorKind::not_running);
  std::ofstream(endpoint()) << "{\"token\":\"t\"}";
  auto unreadable = send_request(endpoint(), add("a"));
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().kind(), ChannelErrorKind::not_running);
}

// A stale endpoint file: the port is held, but not by the process the file
// names. The holder must not even get a connection.
TEST_F(ChannelClientTest, PortNotHeldByTheNamedProcessIsNotRunning) {
  std::uint16_t stale_port = 0;
  platform::UniqueFd listener(tov::test::listen_on_loopback(stale_port));
  ASSERT_TRUE(listener);

  int closed[2];
  ASSERT_EQ(::pipe(closed), 0);
  pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    // The child must not hold the port through the inherited descriptor;
    // it says so once its copy is closed.
    ::close(listener.get());
    ::close(closed[0]);
    (void)!::write(closed[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  ::close(closed[1]);
  char said = 0;
  ASSERT_EQ(::read(closed[0], &said, 1), 1);
  ::close(closed[0]);
  const struct {
    const char* name;
    Endpoint endpoint;
  } cases[] = {
      {"port of ours, another process named",
       {stale_port, server->token(), static_cast<std::uint32_t>(other)}},
      {"port of ours, another user's process named", {stale_port, server->token(), 1}},
      {"no process named", {stale_port, server->token(), 0}},
      {"our process, nothing on the port", {1, server->token(), static_cast<std::uint32_t>(::getpid())}},
  };
  for (const auto& c : cases) {
    write_endpoint(c.endpoint);
    auto sent = send_request(endpoint(), add("https://x.test/secret"));
    ASSERT_FALSE(sent) << c.name;
    EXPECT_EQ(sent.error().kind(), ChannelErrorKind::not_running) << c.name;
  }
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  int flags = ::fcntl(listener.get(), F_GETFL);
  ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK);
  EXPECT_LT(::accept(listener.get(), nullptr, nullptr), 0);
  EXPECT_TRUE(app.taken().empty());
}

// The program runs, but as another user: that is what the client says,
// never that nothing is running, and the program gets no connection.
TEST_F(ChannelClientTest, AnotherUsersProgramIsToldAsSuch) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs a second user: runs as root, asking as nobody";
  tov::test::TempDir open_dir;
  std::filesystem::permissions(open_dir.path(), std::filesystem::perms(0755));
  const std::filesystem::path copy = open_dir.path() / "ipc.json";
  std::filesystem::copy_file(endpoint(), copy);
  std::filesystem::permissions(copy, std::filesystem::perms(0644));
  const int code = tov::test::run_unprivileged([&] {
    auto sent = send_request(copy, add("https://x.test/f"));
    if (sent)
      return 1;
    if (sent.error().kind() != ChannelErrorKind::refused)
      return 2;
    return sent.error().message().find("Tolvane runs as another user (process " +
                                       std::to_string(::getppid())) == std::string::npos
               ? 3
               : 0;
  });
  if (code == tov::test::k_skipped)
    GTEST_SKIP() << "the rights could not be dropped";
  EXPECT_EQ(code, 0) << "1: sent, 2: another kind, 3: another text";
  EXPECT_TRUE(app.taken().empty());
}

TEST_F(ChannelClientTest, HandOverNeedsOk) {
  const tov::test::EnvGuard data_dir("TOV_DATA_DIR", data.path().string());
  EXPECT_TRUE(hand_over(add("https://x.test/f")));
  Envelope question;
  question.query = "list";
  auto refused = hand_over(question);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "refused: {\"fake\":true}\n");
  EXPECT_EQ(request_text(question), "{\"fake\":true}\n");
}

} // namespace
} // namespace tov::ipc
