// pause_downloads, resume_downloads and remove_downloads: the action word,
// the ids, and the program's answer passed on.
#include <gtest/gtest.h>

#include "fake_channel.hpp"
#include "mcp/id_tools.hpp"

namespace {

using namespace tov::mcp;
using tov::mcp::test::FakeChannel;

// Runs the id tools against a fake channel and compares the envelope they send and the text they
// return. A well-formed action answer is handed back as it came, less its final newline; other
// answers become failures. The sample answer repeats id 3 and skips 9, matching the ids sent in
// the first test.
constexpr const char* k_answer = R"({"done":[3,3],"skipped":[{"id":9,"why":"no such download"}]})";

TEST(IdTools, SendTheirActionWordAndTheIdsInOrder) {
  struct Case {
    const char* action;
    std::function<RunOutcome(const SharedChannelCall&)> run;
  };
  // The repeated 3 must survive: the tools neither sort the ids nor drop duplicates.
  const std::vector<std::uint64_t> ids = {3, 9, 3};
  // Resuming sends "start", not "resume". For removal the flag picks the word: left out or false
  // gives "remove", true gives "delete".
  const Case cases[] = {
      {"pause", [&](const SharedChannelCall& c) { return pause_downloads(c, {ids}); }},
      {"start", [&](const SharedChannelCall& c) { return resume_downloads(c, {ids}); }},
      {"remove", [&](const SharedChannelCall& c) { return remove_downloads(c, {ids}); }},
      {"remove",
       [&](const SharedChannelCall& c) {
         return remove_downloads(c, {ids, false});
       }},
      {"delete",
       [&](const SharedChannelCall& c) {
         return remove_downloads(c, {ids, true});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    FakeChannel channel(std::string(k_answer) + "\n");
    auto outcome = c.run(channel.call());
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, k_answer);
    ASSERT_EQ(channel.sent().size(), 1u);
    tov::ipc::Envelope wanted;
    wanted.action = c.action;
    wanted.ids = ids;
    wanted.automation = true;
    EXPECT_EQ(channel.sent()[0], wanted);
  }
}

TEST(IdTools, RefuseAnEmptyListWithoutSending) {
  // The channel is set to fail, so a tool that sent the request first would return a different
  // error from k_no_ids.
  FakeChannel channel(std::unexpected(tov::mcp::test::not_running("no data dir")));
  auto outcome = pause_downloads(channel.call(), {});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), k_no_ids);
  EXPECT_TRUE(channel.sent().empty());
}

TEST(IdTools, AnAnswerThatIsNoActionAnswerIsAFailure) {
  // Valid JSON isn't enough: the last answer has "done" but lacks "skipped", and is refused as
  // well.
  for (const char* answer : {"ok", "{\"api\":true}", "[1]", "{\"done\":[1]}"}) {
    SCOPED_TRACE(answer);
    FakeChannel channel{std::string(answer)};
    auto outcome = resume_downloads(channel.call(), {{1}});
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().starts_with(phrase::unexpected_prefix)) << outcome.error();
  }
  // This refusal arrives as a normal channel answer, so the tool has to recognise it in the JSON.
  // The raw string needs the delimiter j because its text contains a bracket followed by a quote.
  FakeChannel off(
      std::string(R"j({"error":"the automation API is off (tolvane-cli api on)","code":"api-off"})j"));
  auto outcome = remove_downloads(off.call(), {{1}, true});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), phrase::api_off);
}

} // namespace
