#pragma once
// Whether a download rule wants an article, from its title alone: the
// rule's words (or regular expressions), its episode filter, and the
// episodes it has already added. Also the episode a title names and the
// feed scope of a rule.
//
// Regular expressions come from the user and are compiled with RE2 (linear
// time, bounded memory). A compiled pattern is kept in a small cache keyed by
// its text, so a rule tried on every article, and on every preview frame,
// compiles its patterns once rather than per title.
//
// Threads: any; the cache is guarded by its own lock.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/rss/store.hpp"

namespace re2 {
class RE2;
}

namespace tov::rss {

struct Episode {
  std::uint32_t season = 0;
  std::uint32_t episode = 0;
  friend bool operator==(const Episode&, const Episode&) = default;
};

// A closed range covers first..last of one season; an open one (no last)
// covers from first onwards and every later season.
struct EpisodeRange {
  std::uint32_t season = 0;
  std::uint32_t first = 0;
  std::optional<std::uint32_t> last;
  bool covers(Episode e) const;
  friend bool operator==(const EpisodeRange&, const EpisodeRange&) = default;
};

// "S1E2" for season 1, episode 2: the key a rule's done list holds.
std::string episode_key(Episode e);

// The leftmost S01E02 / 1x02 form in the title.
std::optional<Episode> episode_of(std::string_view title);

// "1x2;1x5-8;2x1-", pieces in input order; else "not an episode filter: {}".
std::expected<std::vector<EpisodeRange>, std::string> parse_episode_filter(std::string_view text);

// `title` is already lower-cased: "|" between alternatives, blanks between
// words that must all occur, "*" and "?" as wildcards inside a word.
bool words_match(std::string_view pattern, std::string_view lowered_title);

// Whether `word` (with "*" and "?") matches a prefix of `text`; both are
// Unicode scalar values.
bool wildcard_prefix_match(std::u32string_view word, std::u32string_view text);

// Case-insensitive; the compiler's error text when it does not compile.
std::expected<std::shared_ptr<const re2::RE2>, std::string> compile_rule_regex(std::string_view pattern);

// True for an empty list, else whether it holds `feed`.
bool rule_covers_feed(const std::vector<std::uint64_t>& feeds, std::uint64_t feed);

} // namespace tov::rss
