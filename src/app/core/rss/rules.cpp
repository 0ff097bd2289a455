/*
 * Decides from an article's title whether a rule takes it. Rule::matches asks the text conditions
 * first, then the done list, then the episode filter, and a pattern or filter that cannot be read
 * comes back as an error instead of a no. Plain words are compared as lower-cased code points, so
 * "?" stands for one code point, not one byte. Regular expressions go through one cache shared by
 * the whole process, under its mutex.
 */
#include "app/core/rss/rules.hpp"

#include <algorithm>
#include <list>
#include <mutex>
#include <utility>

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/decimal.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace tov::rss {
namespace {

std::optional<std::uint32_t> read_number(std::string_view text) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  return decimal::parse<std::uint32_t>(text);
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t at = 0; at < text.size();) {
    utf8::Decoded c = utf8::decode(text, at);
    out.push_back(c.code_point);
    at += c.length;
  }
  return out;
}

// Splits at runs of Unicode white space.
std::vector<std::u32string> words_of(std::u32string_view text) {
  std::vector<std::u32string> words;
  std::u32string word;
  for (char32_t c : text) {
    if (text::is_white_space(c)) {
      // A run of blanks, or blanks at the start, must not give an empty word: an empty word occurs
      // in every title.
      if (!word.empty())
        words.push_back(std::exchange(word, {}));
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty())
    words.push_back(std::move(word));
  return words;
}

// A word without wildcards is a plain substring search with no word boundaries, so "cat" occurs in
// "concatenate".
bool word_occurs(const std::u32string& word, std::u32string_view title) {
  if (word.find_first_of(U"*?") == std::u32string::npos)
    return title.find(word) != std::u32string_view::npos;
  // A match starting at some position is the same as the word with a
  // leading "*" matching a prefix of the whole title.
  std::u32string anywhere = U"*" + word;
  return wildcard_prefix_match(anywhere, title);
}

// Groups 1 and 2 belong to the S01E02 form, 3 and 4 to the 1x02 form. At most two digits may stand
// between the word boundary and the "x", so a size such as 1920x1080 is not taken for an episode.
const re2::RE2& episode_regex() {
  // Built on first use; the pattern is fixed, so a failure is a programming error.
  static const re2::RE2 regex(R"((?i)(?:\bS(\d{1,4})[ ._-]?E(\d{1,4})|\b(\d{1,2})x(\d{1,3})\b))");
  return regex;
}

// Compiled patterns by text, most recently used first. Rules are few; the
// bound only keeps a user typing patterns from growing it without end.
class RegexCache {
public:
  std::expected<std::shared_ptr<const re2::RE2>, std::string> get(std::string_view pattern) {
    std::lock_guard lock(mutex_);
    auto found = std::ranges::find(entries_, pattern, &Entry::first);
    if (found != entries_.end()) {
      // splice relinks the node without moving its content, so `found` stays valid for the return.
      entries_.splice(entries_.begin(), entries_, found);
      return found->second;
    }
    re2::RE2::Options options;
    options.set_case_sensitive(false);
    options.set_log_errors(false);
    auto compiled =
        std::make_shared<const re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
    if (!compiled->ok())
      return std::unexpected(compiled->error());
    entries_.emplace_front(std::string(pattern), compiled);
    // The back is the entry unused for longest. A caller still holding its shared_ptr keeps the
    // evicted pattern alive.
    if (entries_.size() > k_capacity)
      entries_.pop_back();
    return compiled;
  }

private:
  static constexpr std::size_t k_capacity = 64;
  using Entry = std::pair<std::string, std::shared_ptr<const re2::RE2>>;
  std::mutex mutex_;
  std::list<Entry> entries_;
};

RegexCache& regex_cache() {
  static RegexCache cache;
  return cache;
}

bool contains_match(const re2::RE2& regex, std::string_view title) {
  return re2::RE2::PartialMatch(re2::StringPiece(title.data(), title.size()), regex);
}

std::expected<bool, std::string> text_conditions(const Rule& rule, std::string_view title) {
  std::string_view must = text::trim(rule.must);
  std::string_view must_not = text::trim(rule.must_not);
  if (rule.regex) {
    std::shared_ptr<const re2::RE2> wanted;
    std::shared_ptr<const re2::RE2> unwanted;
    // Both patterns are compiled before either is tried, so a broken must_not is an error even for
    // a title that must would turn down.
    if (!must.empty()) {
      auto compiled = compile_rule_regex(must);
      if (!compiled)
        return std::unexpected(compiled.error());
      wanted = *compiled;
    }
    if (!must_not.empty()) {
      auto compiled = compile_rule_regex(must_not);
      if (!compiled)
        return std::unexpected(compiled.error());
      unwanted = *compiled;
    }
    return (!wanted || contains_match(*wanted, title)) && (!unwanted || !contains_match(*unwanted, title));
  }
  // An empty must has to pass here, because words_match finds no alternative in it and says no.
  std::string lowered = text::lower(title);
  return (must.empty() || words_match(must, lowered)) &&
         (must_not.empty() || !words_match(must_not, lowered));
}

} // namespace

bool EpisodeRange::covers(Episode e) const {
  if (last)
    return e.season == season && e.episode >= first && e.episode <= *last;
  return e.season > season || (e.season == season && e.episode >= first);
}

std::string episode_key(Episode e) {
  // No zero padding: S01E02 and 1x2 give the same key, so the done list knows both spellings.
  return fmt::format("S{}E{}", e.season, e.episode);
}

std::optional<Episode> episode_of(std::string_view title) {
  re2::StringPiece groups[5];
  if (!episode_regex().Match(re2::StringPiece(title.data(), title.size()), 0, title.size(),
                             re2::RE2::UNANCHORED, groups, 5))
    return std::nullopt;
  auto view = [&](int i) { return std::string_view(groups[i].data(), groups[i].size()); };
  for (int first : {1, 3}) {
    // Groups of the form that did not match have null data: for "Show 1x02" groups 1 and 2 are
    // null, and 3 and 4 hold "1" and "02".
    if (groups[first].data() == nullptr || groups[first + 1].data() == nullptr)
      continue;
    auto season = read_number(view(first));
    auto episode = read_number(view(first + 1));
    if (season && episode)
      return Episode{*season, *episode};
  }
  return std::nullopt;
}

std::expected<std::vector<EpisodeRange>, std::string> parse_episode_filter(std::string_view text) {
  std::vector<EpisodeRange> ranges;
  while (true) {
    std::size_t end = text.find(';');
    std::string_view piece = text::trim(text.substr(0, end));
    // Empty pieces are passed over, so "1x2;" is accepted, while one bad piece refuses the whole
    // filter.
    if (!piece.empty()) {
      auto refused = [&] { return std::unexpected(fmt::format("not an episode filter: {}", piece)); };
      std::size_t x = piece.find_first_of("xX");
      std::string_view season_part = text::trim(piece.substr(0, x));
      // A season alone stands for all of it and the seasons after: "3" is read as "3x1-".
      std::string_view episode_part = x == std::string_view::npos ? "1-" : text::trim(piece.substr(x + 1));
      auto season = read_number(season_part);
      if (!season)
        return refused();
      EpisodeRange range{*season, 0, std::nullopt};
      std::size_t dash = episode_part.find('-');
      auto first = read_number(text::trim(episode_part.substr(0, dash)));
      if (!first)
        return refused();
      range.first = *first;
      // "1x5" has no dash and becomes the closed range 5..5; "1x5-" leaves last empty, which keeps
      // the range open; "1x8-5" is refused.
      if (dash == std::string_view::npos) {
        range.last = *first;
      } else if (std::string_view after = text::trim(episode_part.substr(dash + 1)); !after.empty()) {
        range.last = read_number(after);
        if (!range.last || *range.last < range.first)
          return refused();
      }
      ranges.push_back(range);
    }
    if (end == std::string_view::npos)
      return ranges;
    text.remove_prefix(end + 1);
  }
}

bool wildcard_prefix_match(std::u32string_view word, std::u32string_view text) {
  // The iterative glob match with one back-up point: the word followed by
  // an implied "*" (any rest of the text is allowed) against the text.
  std::size_t w = 0;
  std::size_t t = 0;
  std::optional<std::pair<std::size_t, std::size_t>> star; // (word after "*", text position)
  while (true) {
    if (w == word.size())
      return true;
    if (word[w] == U'*') {
      star = {++w, t};
      continue;
    }
    if (t < text.size() && (word[w] == U'?' || word[w] == text[t])) {
      ++w;
      ++t;
      continue;
    }
    if (!star || star->second >= text.size())
      return false;
    // "a*c" against "abcd": the star begins at position 1, "c" fails on "b", the star takes the
    // "b", then "c" matches and the word is used up. Backing up to the latest star is enough,
    // since it can take up whatever an earlier star would have.
    w = star->first;
    t = ++star->second;
  }
}

bool words_match(std::string_view pattern, std::string_view lowered_title) {
  std::u32string lowered = code_points(text::lower(pattern));
  std::u32string title = code_points(lowered_title);
  std::u32string_view rest = lowered;
  while (true) {
    std::size_t bar = rest.find(U'|');
    std::vector<std::u32string> words = words_of(rest.substr(0, bar));
    // An alternative without words, as after the bar in "foo|", is passed over: all_of is true on
    // an empty list and would take every title.
    if (!words.empty() &&
        std::ranges::all_of(words, [&](const std::u32string& word) { return word_occurs(word, title); }))
      return true;
    if (bar == std::u32string_view::npos)
      return false;
    rest.remove_prefix(bar + 1);
  }
}

std::expected<std::shared_ptr<const re2::RE2>, std::string> compile_rule_regex(std::string_view pattern) {
  return regex_cache().get(pattern);
}

bool rule_covers_feed(const std::vector<std::uint64_t>& feeds, std::uint64_t feed) {
  return feeds.empty() || std::ranges::find(feeds, feed) != feeds.end();
}

std::expected<bool, std::string> Rule::matches(std::string_view title) const {
  auto passes = text_conditions(*this, title);
  if (!passes || !*passes)
    return passes;
  std::optional<Episode> episode = episode_of(title);
  // Tested before the filter, so an episode added once is refused whatever the filter says. A
  // title that names no episode is not held back here.
  if (episode && std::ranges::find(done, episode_key(*episode)) != done.end())
    return false;
  if (text::trim(episodes).empty())
    return true;
  auto ranges = parse_episode_filter(episodes);
  if (!ranges)
    return std::unexpected(ranges.error());
  return episode && std::ranges::any_of(*ranges, [&](const EpisodeRange& r) { return r.covers(*episode); });
}

} // namespace tov::rss
