// The request runner: which answers of the running program are a success and
// which become a sentence for the assistant, seen through start_queue and
// add_download, the two tools that expect the word "ok".
#include <gtest/gtest.h>

#include "fake_channel.hpp"
#include "mcp/add_tool.hpp"
#include "mcp/runner.hpp"

namespace {

using namespace tov::mcp;
using tov::mcp::test::FakeChannel;

const std::string k_not_running(phrase::not_running);

struct AnswerCase {
  const char* what;
  FakeChannel::Answer answer;
  std::optional<std::string> failure; // none: success
};

const std::vector<AnswerCase> k_answers = {
    {"ok", std::string("ok\n"), std::nullopt},
    {"ok without a line feed", std::string("ok"), std::nullopt},
    {"a stale token", std::string("denied\n"), std::string(phrase::denied)},
    {"no answer from the program in time", std::string("timeout\n"), std::string(phrase::timeout)},
    // The program took nothing: a success here would tell the assistant
    // that a download was added or a queue started.
    {"the program is closing", std::string("gone\n"), std::string(phrase::gone)},
    {"a request over the size limit", std::string("too-large\n"), std::string(phrase::too_large)},
    {"an unknown word", std::string("maybe\n"), std::string(phrase::unexpected_prefix) + "\"maybe\""},
    {"no answer at all", std::string(""), std::string(phrase::unexpected_prefix) + "\"\""},
    {"the automation API off",
     std::string(R"j({"error":"the automation API is off (tolvane-cli api on)","code":"api-off"})j"
                 "\n"),
     std::string(phrase::api_off)},
    {"an error answer", std::string(R"({"error":"no such download"})"), "Tolvane: no such download"},
    {"an error answer with a null code", std::string(R"({"error":"no such download","code":null})"),
     "Tolvane: no such download"},
    {"an error answer with another code", std::string(R"({"code":"unknown-queue","error":"no such queue"})"),
     "Tolvane: no such queue"},
    {"an error answer in its array form", std::string(R"(["no such queue","unknown-queue"])"),
     "Tolvane: no such queue"},
    // Not error answers: the tool decides what to make of them.
    {"an api-off code without an error", std::string(R"({"code":"api-off"})"),
     std::string(phrase::unexpected_prefix) + R"("{\"code\":\"api-off\"}")"},
    {"an error given twice", std::string(R"({"error":"a","error":"b"})"),
     std::string(phrase::unexpected_prefix) + R"("{\"error\":\"a\",\"error\":\"b\"}")"},
    {"no program", std::unexpected(tov::mcp::test::not_running("connect: Connection refused")),
     k_not_running + " (not running: connect: Connection refused)"},
    {"a broken read",
     std::unexpected(tov::ipc::ChannelError(tov::ipc::ChannelErrorKind::refused, "recv: timed out")),
     std::string(phrase::not_taken) + " (refused: recv: timed out)"},
};

TEST(RequestRunner, StartQueueSucceedsOnlyOnOk) {
  for (const auto& c : k_answers) {
    SCOPED_TRACE(c.what);
    FakeChannel channel(c.answer);
    auto outcome = start_queue(channel.call());
    if (c.failure) {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error(), *c.failure);
    } else {
      ASSERT_TRUE(outcome) << outcome.error();
      EXPECT_EQ(*outcome, phrase::queue_started);
    }
    ASSERT_EQ(channel.sent().size(), 1u);
    tov::ipc::Envelope wanted;
    wanted.start_queue = true;
    wanted.automation = true;
    EXPECT_EQ(channel.sent()[0], wanted);
  }
}

TEST(RequestRunner, AddDownloadSucceedsOnlyOnOk) {
  for (const auto& c : k_answers) {
    SCOPED_TRACE(c.what);
    FakeChannel channel(c.answer);
    auto outcome = add_download(channel.call(), AddArgs{.url = "https://example.org/a.iso"});
    if (c.failure) {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error(), *c.failure);
    } else {
      ASSERT_TRUE(outcome) << outcome.error();
      EXPECT_EQ(*outcome,
                "Added https://example.org/a.iso and started it. list_downloads shows its progress.");
    }
  }
}

TEST(RequestRunner, AnAnswerOtherThanAWordOrAnErrorIsPassedOnUnchanged) {
  FakeChannel channel(std::string("{\"done\":[1],\"skipped\":[]}  \r\n"));
  tov::ipc::Envelope request;
  request.query = "list";
  auto outcome = run_channel_request(channel.call(), request);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, "{\"done\":[1],\"skipped\":[]}");
}

} // namespace

namespace {

// A program whose channel stayed full did nothing, and says so; an add it
// took but has not confirmed in time is not reported as added or failed.
TEST(RequestRunner, ABusyProgramAndAnUnconfirmedAdd) {
  FakeChannel busy(std::unexpected(tov::ipc::ChannelError(tov::ipc::ChannelErrorKind::busy, "try again")));
  auto refused = add_download(busy.call(), AddArgs{.url = "https://example.org/a.iso"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::string(phrase::busy) + " (busy: try again)");
  FakeChannel pending(std::string("pending\n"));
  auto taken = add_download(pending.call(), AddArgs{.url = "https://example.org/a.iso"});
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(*taken,
            "Tolvane took https://example.org/a.iso but hasn't confirmed it yet (a dialog may be open "
            "in it). list_downloads shows whether it was added.");
}

} // namespace
