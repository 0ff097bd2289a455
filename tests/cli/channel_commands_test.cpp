// The console's commands to the running program, each run as the real
// `tolvane-cli` against a channel server on 127.0.0.1 whose application is a
// fake that records the request and gives a chosen answer.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>
#include <vector>

#include "console.hpp"
#include "ipc/channel_peer.hpp"
#include "ipc/held_port.hpp"
#include "support/temp_dir.hpp"

namespace tov::cli {
namespace {

using Args = std::vector<std::string>;

Console run_against(const std::filesystem::path& data, Args args) {
  Console console(std::move(args), test::with_env({{"TOV_DATA_DIR", data.string()}}));
  console.wait();
  return console;
}

// Runs `args` against a program that answers `answer` (none: never), checks
// the exit code, the output and that nothing went to standard error, and
// gives what the program was sent.
std::vector<ipc::QueuedRequest> run_checked(std::optional<std::string> answer, const Args& args,
                                            const std::string& out, int code) {
  ipc::test::ChannelFixture channel(std::move(answer));
  EXPECT_TRUE(channel.server);
  if (!channel.server)
    return {};
  Console console = run_against(channel.data.path(), args);
  EXPECT_EQ(console.wait(), code) << console.err();
  EXPECT_EQ(console.out(), out);
  EXPECT_EQ(console.err(), "");
  return channel.app.taken();
}

struct CommandCase {
  const char* name;
  Args args;
  std::string answer; // what the application answers
  std::string out;
  int code;
  std::function<bool(const ipc::Envelope&)> sent;
};

TEST(ChannelCommandsTest, EachCommandSendsItsRequestAndPrintsTheAnswer) {
  const std::string error_answer = "{\"error\":\"the automation API is off\",\"code\":\"api-off\"}";
  const CommandCase cases[] = {
      {"status",
       {"status"},
       "{\"items\":[]}",
       "{\"items\":[]}\n",
       0,
       [](const ipc::Envelope& e) { return e.query == "list" && !e.api && !e.action; }},
      {"status --json is not wrapped",
       {"--json", "status"},
       "{\"items\":[]}",
       "{\"items\":[]}\n",
       0,
       [](const ipc::Envelope& e) { return e.query == "list"; }},
      {"status refused",
       {"status"},
       error_answer,
       error_answer + "\n",
       1,
       [](const ipc::Envelope& e) { return e.query == "list"; }},
      {"pause",
       {"pause", "3", "5"},
       "ok",
       "ok\n",
       0,
       [](const ipc::Envelope& e) {
         return e.action == "pause" && e.ids == std::vector<std::uint64_t>{3, 5};
       }},
      {"start denied",
       {"start", "1"},
       "denied",
       "denied\n",
       1,
       [](const ipc::Envelope& e) { return e.action == "start" && e.ids == std::vector<std::uint64_t>{1}; }},
      {"remove gone",
       {"remove", "2"},
       "gone",
       "gone\n",
       1,
       [](const ipc::Envelope& e) { return e.action == "remove"; }},
      {"delete too large",
       {"delete", "4"},
       "too-large",
       "too-large\n",
       1,
       [](const ipc::Envelope& e) { return e.action == "delete"; }},
      {"api on", {"api", "on"}, "ok", "ok\n", 0, [](const ipc::Envelope& e) { return e.api == true; }},
      {"api off", {"api", "off"}, "ok", "ok\n", 0, [](const ipc::Envelope& e) { return e.api == false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto taken = run_checked(c.answer, c.args, c.out, c.code);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(c.sent(taken[0].envelope));
  }
}

// The application leaves the question unanswered: the server's 2 s pass.
TEST(ChannelCommandsTest, TimeoutPrintsTheWordAndFails) {
  ipc::test::ChannelFixture channel(std::nullopt);
  ASSERT_TRUE(channel.server);
  Console console = run_against(channel.data.path(), {"status"});
  EXPECT_EQ(console.wait(), 1);
  EXPECT_EQ(console.out(), "timeout\n");
}

// In JSON mode every line printed is JSON: a word the running program
// answers (the channel's refusals, its time-out) is the command's failure,
// told as the run's JSON error; a word of success is a record too.
TEST(ChannelCommandsTest, WithJsonAWordAnswerIsPrintedAsJson) {
  const auto refusal = [](std::string_view word) {
    return fmt::format(R"({{"error":"Tolvane answered \"{}\""}})"
                       "\n",
                       word);
  };
  const struct {
    const char* name;
    Args args;
    std::optional<std::string> answer; // none: the application never answers
    std::string out;
    int code;
  } cases[] = {
      {"status timing out", {"--json", "status"}, std::nullopt, refusal("timeout"), 1},
      {"start denied", {"--json", "start", "1"}, "denied", refusal("denied"), 1},
      {"delete too large", {"--json", "delete", "4"}, "too-large", refusal("too-large"), 1},
      {"pause taken", {"--json", "pause", "3"}, "ok", "{\"answer\":\"ok\"}\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)run_checked(c.answer, c.args, c.out, c.code);
  }
}

// An answer that says nothing readable is told as such, not taken for a
// list or a refusal.
TEST(ChannelCommandsTest, AnEmptyOrUnreadableAnswerIsSaidSo) {
  const struct {
    const char* name;
    std::string answer;
    std::string out;
    std::string err;
  } cases[] = {
      {"empty", "", "", "Error: Tolvane sent an empty answer\n"},
      {"spaces only", "  ", "", "Error: Tolvane sent an empty answer\n"},
      {"cut short", "{\"downloads\":[{\"id\":1", "{\"downloads\":[{\"id\":1\n",
       "Error: Tolvane's answer could not be read (it is printed above)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ipc::test::ChannelFixture channel(c.answer);
    ASSERT_TRUE(channel.server);
    Console console = run_against(channel.data.path(), {"status"});
    EXPECT_EQ(console.wait(), 1);
    EXPECT_EQ(console.out(), c.out);
    EXPECT_EQ(console.err(), c.err);
  }
}

TEST(ChannelCommandsTest, PairPrintsTheCodeOrTheRefusal) {
  const struct {
    const char* name;
    std::string answer;
    std::string out;
    std::string err;
    int code;
  } cases[] = {
      {"paired",
       "{\"code\":\"12345678\",\"minutes\":5,\"urls\":[\"https://192.168.1.2:8443/\",\"https://10.0.0.2:8443/"
       "\"],"
       "\"qr\":\"##\\n##\"}",
       "##\n##\nOpen https://192.168.1.2:8443/  or  https://10.0.0.2:8443/ on the phone (or scan the code "
       "above),\nthen enter the code 1234 5678 (it works once, for 5 minutes).\n",
       "", 0},
      {"after a code that wrong guesses used up",
       R"({"code":"12345678","minutes":10,"urls":["u"],"qr":"q","burnt":{"guesses":20,"addresses":4}})",
       "The last code was used up by 20 wrong guesses from 4 addresses; this is a new one.\nq\nOpen u on the "
       "phone (or scan the code above),\nthen enter the code 1234 5678 (it works once, for 10 minutes).\n",
       "", 0},
      {"four characters", "{\"code\":\"1234\",\"minutes\":1,\"urls\":[\"u\"],\"qr\":\"q\"}",
       "q\nOpen u on the phone (or scan the code above),\nthen enter the code 1234  (it works once, for 1 "
       "minutes).\n",
       "", 0},
      {"remote control off", "{\"error\":\"The remote control is off.\"}", "", "The remote control is off.\n",
       1},
      {"plain word", "ok", "", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ipc::test::ChannelFixture channel(c.answer);
    ASSERT_TRUE(channel.server);
    Console console = run_against(channel.data.path(), {"pair"});
    EXPECT_EQ(console.wait(), c.code);
    EXPECT_EQ(console.out(), c.out);
    if (c.err.empty() && c.code != 0)
      EXPECT_TRUE(console.err().starts_with("Error: unexpected answer (")) << console.err();
    else
      EXPECT_EQ(console.err(), c.err);
    ASSERT_EQ(channel.app.taken().size(), 1u);
    EXPECT_TRUE(channel.app.taken()[0].envelope.pair);
  }
}

// A program asking for a code gets a record to read, not the drawing.
TEST(ChannelCommandsTest, PairWithJsonPrintsOneRecord) {
  const struct {
    const char* name;
    std::string answer;
    std::string out;
    int code;
  } cases[] = {
      {"paired",
       R"({"code":"12345678","minutes":10,"urls":["https://192.168.1.2:8443/","https://10.0.0.2:8443/"],)"
       R"("qr":"##\n##"})",
       R"({"code":"12345678","minutes":10,"pair_url":"https://192.168.1.2:8443/#pair=12345678",)"
       R"("urls":["https://192.168.1.2:8443/","https://10.0.0.2:8443/"]})"
       "\n",
       0},
      {"after a code that wrong guesses used up",
       R"({"code":"1","minutes":10,"urls":["u"],"qr":"q","burnt":{"guesses":20,"addresses":4}})",
       R"({"burnt":{"addresses":4,"guesses":20},"code":"1","minutes":10,"pair_url":"u#pair=1","urls":["u"]})"
       "\n",
       0},
      {"remote control off", R"({"error":"the remote control isn't listening","code":"remote-off"})",
       R"({"error":"the remote control isn't listening","code":"remote-off"})"
       "\n",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ipc::test::ChannelFixture channel(c.answer);
    ASSERT_TRUE(channel.server);
    Console console = run_against(channel.data.path(), {"--json", "pair"});
    EXPECT_EQ(console.wait(), c.code);
    EXPECT_EQ(console.out(), c.out);
    EXPECT_EQ(console.err(), "");
  }
}

TEST(ChannelCommandsTest, NothingRunningIsTheRunsError) {
  tov::test::TempDir empty;
  for (const Args& args : {Args{"status"}, Args{"pair"}, Args{"pause", "1"}}) {
    Console console = run_against(empty.path(), args);
    EXPECT_EQ(console.wait(), 1);
    EXPECT_EQ(console.out(), "");
    EXPECT_TRUE(console.err().starts_with("Error: Tolvane isn't running (not running: ")) << console.err();
  }
}

// The port is held by the program the endpoint file names, which takes no
// request: it runs, so the console never says it is not running.
TEST(ChannelCommandsTest, AProgramThatTakesNoRequestIsNotCalledNotRunning) {
  const struct {
    const char* what;
    ipc::test::PortHolder holder;
    std::string reason; // in the error, after "refused: "
  } cases[] = {
      {"a program that drops the connection", ipc::test::PortHolder::dropping_program, "recv: "},
      {"another user's program", ipc::test::PortHolder::another_users_program,
       "Tolvane runs as another user (process "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ipc::test::HeldPort held(c.holder);
    // Another user is there only for root.
    if (!held.holds() && c.holder == ipc::test::PortHolder::another_users_program && ::geteuid() != 0)
      continue;
    ASSERT_TRUE(held.holds());
    tov::test::TempDir data;
    held.plant(data.path());
    Console console = run_against(data.path(), {"status"});
    EXPECT_EQ(console.wait(), 1);
    EXPECT_EQ(console.out(), "");
    EXPECT_TRUE(console.err().starts_with("Error: Tolvane didn't take the request (refused: " + c.reason))
        << console.err();
  }
}

} // namespace
} // namespace tov::cli
