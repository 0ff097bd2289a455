// list_downloads: reading the program's list, the filters, the order, the
// limit and the compact answer.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_channel.hpp"
#include "mcp/list_tool.hpp"

namespace {

using namespace tov::mcp;
using tov::mcp::test::FakeChannel;

std::string download(std::uint64_t id, std::string_view file, std::string_view status,
                     std::string_view url = "") {
  // The conditional gives a string_view, which for an empty url points into a temporary string.
  // That holds because the outer format finishes within the same expression; kept in a named view
  // it would dangle.
  return fmt::format(R"({{"id":{},"file":"{}","url":"{}","path":"/d/{}","status":"{}","size":null,)"
                     R"("downloaded":5,"speed":0,"added":"2026-01-01 10:00","category":"general"}})",
                     id, file, url.empty() ? fmt::format("http://example.org/{}", file) : url, file, status);
}

// `more` lands straight after the speed value, so it has to be empty or begin with a comma.
std::string list_answer(const std::vector<std::string>& downloads, std::string_view more = "") {
  return fmt::format(R"({{"downloads":[{}],"speed":77{}}})", fmt::join(downloads, ","), more);
}

// The ids the tool answered, in its order, and "matching".
std::pair<std::vector<std::uint64_t>, std::uint64_t> ids_of(const RunOutcome& outcome) {
  EXPECT_TRUE(outcome) << outcome.error();
  // An EXPECT lets the function go on, and the parse below needs a value, so a failed outcome
  // leaves here with empty ids and 0.
  if (!outcome)
    return {};
  auto value = nlohmann::json::parse(*outcome);
  std::vector<std::uint64_t> ids;
  for (const auto& d : value["downloads"])
    ids.push_back(d["id"].get<std::uint64_t>());
  return {ids, value["matching"].get<std::uint64_t>()};
}

class ListDownloads : public testing::Test {
protected:
  RunOutcome list(ListArgs args) { return list_downloads(channel_.call(), args); }

  // The ids stand in the order 1, 4, 2, 3, 5, so a newest-first result can't come from passing the
  // list through. Entry 5 has a status outside the five accepted as a filter and must still be
  // listed when no filter is set.
  FakeChannel channel_{list_answer({
      download(1, "report.PDF", "Complete"),
      download(4, "movie.mkv", "Downloading"),
      download(2, "notes.txt", "Queued", "http://Example.org/REPORTS/notes.txt"),
      download(3, "Σίσυφος.zip", "Queued"),
      download(5, "odd.bin", "Paused-ish"),
  })};
};

TEST_F(ListDownloads, FiltersByStatusAndSearchNewestFirst) {
  using Ids = std::vector<std::uint64_t>;
  struct Case {
    ListArgs args;
    Ids ids;
    std::uint64_t matching;
  };
  // "matching" counts what the filters let through before the limit cuts: limit 2 answers ids 5
  // and 4 but still reports 5. Filters are trimmed and ignore case, and a blank one filters
  // nothing. The Greek case needs folding beyond ASCII, with the final ς equal to Σ.
  const Case cases[] = {
      {{}, {5, 4, 3, 2, 1}, 5},
      {{.status = " queued\t"}, {3, 2}, 2},
      {{.status = "QUEUED"}, {3, 2}, 2},
      {{.status = "   "}, {5, 4, 3, 2, 1}, 5},
      {{.search = "REPORT"}, {2, 1}, 2}, // the file of 1, the address of 2
      {{.search = "ΣΊΣΥΦΟΣ"}, {3}, 1},
      {{.search = "  "}, {5, 4, 3, 2, 1}, 5},
      {{.status = "Queued", .search = "report"}, {2}, 1},
      {{.limit = 2}, {5, 4}, 5},
      {{.limit = 0}, {}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("status {} search {} limit {}", c.args.status.value_or("-"),
                             c.args.search.value_or("-"), c.args.limit.value_or(100)));
    auto [ids, matching] = ids_of(list(c.args));
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(matching, c.matching);
  }
  // Each case costs one request. The first has no arguments, so the envelope compared is the plain
  // list query marked as automation.
  EXPECT_EQ(channel_.sent().size(), std::size(cases));
  tov::ipc::Envelope wanted;
  wanted.query = "list";
  wanted.automation = true;
  EXPECT_EQ(channel_.sent()[0], wanted);
}

TEST_F(ListDownloads, AnUnknownStatusNamesTheFive) {
  auto outcome = list({.status = " Paused "});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(
      outcome.error(),
      R"(Unknown status "Paused": use one of ["Queued", "Downloading", "Stopped", "Complete", "Error"].)");
  // The same bad status with no program to ask: the not-running sentence has to win over the
  // complaint about the status.
  channel_.answer(std::unexpected(tov::mcp::test::not_running("no data dir")));
  auto away = list({.status = "Paused"});
  ASSERT_FALSE(away);
  EXPECT_TRUE(away.error().starts_with(phrase::not_running)) << away.error();
}

TEST_F(ListDownloads, WritesEachDownloadCompactlyWithSortedMembers) {
  // Entry 7 lacks "added" and "category", which come out as null and "", and its unknown "extra"
  // is dropped. Entry 8 has a null "error", which is left out. The members after "speed" at the
  // top level don't reach the answer either.
  channel_.answer(list_answer(
      {R"({"id":7,"file":"a \"b\".iso","url":"u","path":"p","status":"Error","size":10,"downloaded":3,)"
       R"("speed":2,"error":"HTTP 404","extra":[1,{"x":2}]})",
       R"({"id":8,"file":"é","url":"u","path":"p","status":"Queued","size":null,"downloaded":0,"speed":0,)"
       R"("added":null,"category":"music","error":null})"},
      R"(,"queues":[{"name":"Main download queue","running":false,"ids":[8]}],"categories":[],"free":null,"new":1)"));
  auto outcome = list({});
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(
      *outcome,
      R"({"downloads":[)"
      R"({"added":null,"category":"music","downloaded":0,"file":"é","id":8,"path":"p","size":null,"speed":0,)"
      R"("status":"Queued","url":"u"},)"
      R"({"added":null,"category":"","downloaded":3,"error":"HTTP 404","file":"a \"b\".iso","id":7,"path":"p",)"
      R"("size":10,"speed":2,"status":"Error","url":"u"}],"matching":2,"speed":77})");
  channel_.answer(list_answer({}));
  // An outcome equals a string just when it holds a value and that value matches, so this checks
  // success as well.
  EXPECT_EQ(list({}), R"({"downloads":[],"matching":0,"speed":77})");
}

TEST_F(ListDownloads, AtMostAHundredByDefault) {
  std::vector<std::string> many;
  for (std::uint64_t id = 1; id <= 150; ++id)
    many.push_back(download(id, fmt::format("f{}", id), "Queued"));
  channel_.answer(list_answer(many));
  auto [ids, matching] = ids_of(list({}));
  ASSERT_EQ(ids.size(), 100u);
  EXPECT_EQ(ids.front(), 150u);
  // Of 150 matches the newest 100 stay: 150 down to 150 - 100 + 1 = 51.
  EXPECT_EQ(ids.back(), 51u);
  EXPECT_EQ(matching, 150u);
}

TEST_F(ListDownloads, AnAnswerThatIsNoListIsUnreadable) {
  // In turn: a bare word, a missing speed, a member given twice, an entry without its required
  // members, a wrong type in a member the tool doesn't report, and text after the closing brace.
  for (const char* answer : {"ok", R"({"downloads":[]})", R"({"downloads":[],"speed":1,"speed":2})",
                             R"({"downloads":[{"id":1}],"speed":1})",
                             R"({"downloads":[],"speed":1,"queues":7})", R"({"downloads":[],"speed":1} x)"}) {
    SCOPED_TRACE(answer);
    channel_.answer(std::string(answer));
    auto outcome = list({});
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().starts_with("unreadable answer: ")) << outcome.error();
  }
}

} // namespace
