// Download rules: words with alternatives and wildcards, regular
// expressions, the episode filter and the done list, as one table of
// (rule, title, answer), plus the episode recognised in a title and the
// filter's syntax.
#include "app/core/rss/rules.hpp"

#include <string>

#include <gtest/gtest.h>
#include <re2/re2.h>

namespace tov::rss {
namespace {

// Every part left empty restricts nothing, so a case names only the parts it is about and the rest
// cannot change its answer.
Rule rule(std::string must, std::string must_not = "", std::string episodes = "", bool regex = false,
          std::vector<std::string> done = {}) {
  Rule r;
  r.must = std::move(must);
  r.must_not = std::move(must_not);
  r.episodes = std::move(episodes);
  r.regex = regex;
  r.done = std::move(done);
  return r;
}

struct MatchCase {
  Rule rule;
  const char* title;
  bool wanted;
};

// Words match anywhere in the title, so cam also excludes camera. All words of one alternative
// must be there, and a question mark needs a character to stand for: s0?e0?x finds nothing after
// S01E05. In the filter 1x2;1x5-8;2x1- the open end covers later seasons too, which is why 4x10 is
// wanted, and a lone 2 means the same as 2x1-. A blank regular expression counts as none. The done
// list holds S1E2, which stops both S01E02 and 1x02 because titles are compared by their episode
// numbers, not their spelling.
TEST(RssRuleMatch, Table) {
  const MatchCase cases[] = {
      {rule("720p | 1080p"), "Show S01E01 1080P", true},
      {rule("720p | 1080p"), "Show S01E01 480p", false},
      {rule("show 1080p"), "The Show S01E01 1080p", true},
      {rule("show 2160p"), "The Show S01E01 1080p", false},
      {rule("show*1080p"), "The Show S01E01 1080p", true},
      {rule("s0?e0?"), "Show S01E05 720p", true},
      {rule("s0?e0?x"), "Show S01E05", false},
      {rule("*"), "anything", true},
      {rule("  |  "), "anything", false}, // "|" counts, but neither side has a word
      {rule("|x"), "abc", false},
      {rule("ÉTÉ"), "Un été S01E01", true}, // Unicode lower case on both sides
      {rule("", "cam"), "Show camera S01E01", false},
      {rule("", "cam"), "Show S01E01", true},
      {rule("^show", "", "", true), "Show S01E01", true},
      {rule("^show", "", "", true), "The Show S01E01", false},
      {rule("", "(?:720|1080)p$", "", true), "Show 720p", false},
      {rule("   ", "  ", "", true), "Show", true},
      {rule("show", "", "1x2;1x5-8;2x1-"), "Show S01E02", true},
      {rule("show", "", "1x2;1x5-8;2x1-"), "Show S01E06", true},
      {rule("show", "", "1x2;1x5-8;2x1-"), "Show S01E03", false},
      {rule("show", "", "1x2;1x5-8;2x1-"), "Show S01E09", false},
      {rule("show", "", "1x2;1x5-8;2x1-"), "Show 4x10", true},
      {rule("show", "", "2"), "Show S02E01", true},
      {rule("show", "", "2"), "Show S07E30", true},
      {rule("show", "", "2"), "Show S01E30", false},
      {rule("show", "", "1x1-"), "Show without an episode", false},
      {rule("show"), "Show without an episode", true},
      {rule("", "", "", false, {"S1E2"}), "Show S01E02 720p", false},
      {rule("", "", "", false, {"S1E2"}), "Show 1x02 1080p", false},
      {rule("", "", "", false, {"S1E2"}), "Show 1x03 1080p", true},
  };
  for (const MatchCase& c : cases) {
    auto wanted = c.rule.matches(c.title);
    // The answer may be an error instead of a yes or no, so this has to hold before the value is
    // read below.
    ASSERT_TRUE(wanted) << c.rule.must << " / " << c.title << ": " << wanted.error();
    EXPECT_EQ(*wanted, c.wanted) << "must '" << c.rule.must << "', must_not '" << c.rule.must_not
                                 << "', episodes '" << c.rule.episodes << "', title '" << c.title << "'";
  }
}

TEST(RssRuleMatch, FaultsAreErrorsNotMatches) {
  // A broken must_not is reported even when must already fails.
  auto broken = rule("nomatch", "(", "", true).matches("Show");
  ASSERT_FALSE(broken);
  EXPECT_FALSE(broken.error().empty());
  EXPECT_FALSE(rule("(", "", "", true).matches("Show S01E01"));
  // The range ends before it starts. That is a fault in the rule itself, reported with the
  // filter's text and not passed off as a title that does not match.
  auto filter = rule("", "", "1x8-5").matches("Show S01E06");
  ASSERT_FALSE(filter);
  EXPECT_EQ(filter.error(), "not an episode filter: 1x8-5");
  // The same pattern as words is no regular expression at all.
  EXPECT_TRUE(rule("(").matches("a ( b").value());
}

TEST(RssRuleMatch, CompiledPatternIsReused) {
  auto first = compile_rule_regex("^reused$");
  auto second = compile_rule_regex("^reused$");
  ASSERT_TRUE(first && second);
  // The addresses are compared because two separate compilations would give equal patterns in
  // different objects.
  EXPECT_EQ(first->get(), second->get());
  EXPECT_TRUE(re2::RE2::PartialMatch("REUSED", **first)); // case-insensitive
}

// The match that comes first in the title wins, whichever form it has: 2x03 is taken before
// S05E06, and S01_E02 before 1x9. Leading zeros fall away, so S0001E0002 is still season 1,
// episode 2. A letter right before the S, or too many digits around the x, means no episode.
TEST(RssEpisodes, OfTitles) {
  struct Case {
    const char* title;
    std::optional<Episode> episode;
  };
  const Case cases[] = {
      {"Show S01E02", Episode{1, 2}},      {"show s1e2", Episode{1, 2}},
      {"Show S01.E02", Episode{1, 2}},     {"Show 1x02", Episode{1, 2}},
      {"Show 2x03 S05E06", Episode{2, 3}}, {"Show 123x4567", std::nullopt},
      {"ShowS01E02", std::nullopt},        {"Show S0001E0002", Episode{1, 2}},
      {"Show S01_E02 1x9", Episode{1, 2}}, {"nothing here", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(episode_of(c.title), c.episode) << c.title;
  EXPECT_EQ(episode_key({1, 2}), "S1E2");
}

// A range is a season, a first episode and a last one, where no last one leaves it open. A single
// episode therefore starts and ends on itself, and 3 alone becomes season 3 from episode 1 on.
// Empty parts between semicolons are skipped, so a filter of nothing but separators gives no
// ranges and no error.
TEST(RssEpisodes, Filters) {
  using Ranges = std::vector<EpisodeRange>;
  EXPECT_EQ(parse_episode_filter("1x2; 1x5-8 ;2x1-;;3").value(),
            (Ranges{{1, 2, 2}, {1, 5, 8}, {2, 1, std::nullopt}, {3, 1, std::nullopt}}));
  EXPECT_EQ(parse_episode_filter(" +1 X +3 - ").value(), (Ranges{{1, 3, std::nullopt}}));
  EXPECT_EQ(parse_episode_filter(" ; ").value(), Ranges{});
  // One of these, 4294967296, is one more than 32 bits can hold and must be refused, not wrapped
  // round to 0.
  for (const char* bad : {"1x8-5", "1x", "x1", "a", "1x-2", "-1", "1x2-b", "4294967296", "1x+"})
    EXPECT_EQ(parse_episode_filter(bad).error(), std::string("not an episode filter: ") + bad) << bad;
}

// An empty list of feeds means every feed, not none.
TEST(RssRuleParts, FeedScope) {
  EXPECT_TRUE(rule_covers_feed({}, 4));
  EXPECT_TRUE(rule_covers_feed({3, 4}, 4));
  EXPECT_FALSE(rule_covers_feed({3}, 4));
}

// The pattern has to match from the start of the text but need not reach its end: a?c fits abcdef,
// while b* does not fit abc.
TEST(RssRuleParts, WildcardPrefix) {
  EXPECT_TRUE(wildcard_prefix_match(U"", U""));
  EXPECT_TRUE(wildcard_prefix_match(U"a?c", U"abcdef"));
  EXPECT_FALSE(wildcard_prefix_match(U"a?c", U"ab"));
  EXPECT_TRUE(wildcard_prefix_match(U"a*e", U"abcdef"));
  EXPECT_FALSE(wildcard_prefix_match(U"b*", U"abc"));
  // Many stars stay fast: no backtracking explosion.
  std::u32string text(5000, U'a');
  // The text has no b, so the match must fail. Trying every way to share 5000 letters among the
  // stars would practically never end.
  EXPECT_FALSE(wildcard_prefix_match(U"*a*a*a*a*a*a*a*a*b", text));
}

} // namespace
} // namespace tov::rss
