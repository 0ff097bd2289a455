#pragma once
// The records of "rss.json": feeds with their articles, the download rules,
// the refresh interval, the next identifier and the RSS log. The RSS
// subsystem gives them their meaning and writes the file (objects, members
// in the order below); this reads them back at start.
//
// Reading is strict: each record is an object (members in any order,
// unknown ones skipped, none twice) or an array of its values in member
// order whose trailing optional values may be left out. A required member
// missing, a wrong type, a number out of range or null where none is
// allowed fails the whole file.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_record.hpp"

namespace tov::rss {

struct Article {
  std::string id;
  std::string title;
  std::string torrent;
  std::string page;
  std::string date;
  std::optional<std::uint64_t> size;
  friend bool operator==(const Article&, const Article&) = default;
};

struct Feed {
  std::uint64_t id = 0;
  std::string url;
  std::string title;
  std::vector<Article> articles;
  std::vector<std::string> seen;
  std::optional<std::int64_t> fetched;
  std::optional<std::string> error;
  friend bool operator==(const Feed&, const Feed&) = default;
};

struct Rule {
  std::uint64_t id = 0;
  std::string name;
  bool enabled = false;
  std::string must;
  std::string must_not;
  bool regex = false;
  std::string episodes;
  std::vector<std::uint64_t> feeds; // feed identifiers
  std::string folder;
  bool later = false;
  std::vector<std::string> done;
  // Whether the rule wants an article of this title (its enabled flag and
  // feed list aside), or why it cannot be evaluated (rules.cpp).
  std::expected<bool, std::string> matches(std::string_view title) const;
  friend bool operator==(const Rule&, const Rule&) = default;
};

// One line of the RSS log: [time, text].
using LogRecord = std::pair<std::int64_t, std::string>;

inline constexpr std::uint32_t k_default_minutes = 30;
inline constexpr std::uint32_t k_min_minutes = 5;

struct Store {
  std::vector<Feed> feeds;
  std::vector<Rule> rules;
  std::uint32_t minutes = k_default_minutes; // refresh interval
  std::uint64_t next_id = 1;                 // of the next new feed or rule (one number space)
  std::vector<LogRecord> log;
  friend bool operator==(const Store&, const Store&) = default;
};

inline constexpr std::size_t k_log_limit = 50;
inline constexpr std::size_t k_article_limit = 200;
inline constexpr std::size_t k_seen_limit = 1000;

// Appends an activity-log line, keeping the newest k_log_limit.
void push_log(Store& store, std::int64_t seconds, std::string text);
// The feed's title trimmed, or its address when that leaves nothing.
std::string feed_name(const Feed& feed);
// Copies of the articles whose id is not among `seen`, in their order.
std::vector<Article> unseen_articles(const std::vector<Article>& articles,
                                     const std::vector<std::string>& seen);
// The identifier for a new feed or rule (one number space); advances next_id.
std::uint64_t take_id(Store& store);
// The system clock in Unix seconds; 0 before 1970.
std::int64_t unix_now();

} // namespace tov::rss

template <> struct tov::json::Describe<tov::rss::Article> {
  using A = rss::Article;
  static constexpr std::string_view name = "Article";
  static constexpr auto fields = std::tuple{
      json::field("id", &A::id),
      json::field("title", &A::title),
      json::field("torrent", &A::torrent),
      json::field("page", &A::page).or_default(),
      json::field("date", &A::date).or_default(),
      json::field("size", &A::size).or_default(),
  };
};

template <> struct tov::json::Describe<tov::rss::Feed> {
  using F = rss::Feed;
  static constexpr std::string_view name = "Feed";
  static constexpr auto fields = std::tuple{
      json::field("id", &F::id),
      json::field("url", &F::url).or_default(),
      json::field("title", &F::title).or_default(),
      json::field("articles", &F::articles).or_default(),
      json::field("seen", &F::seen).or_default(),
      json::field("fetched", &F::fetched).or_default(),
      json::field("error", &F::error).or_default(),
  };
};

template <> struct tov::json::Describe<tov::rss::Rule> {
  using R = rss::Rule;
  static constexpr std::string_view name = "Rule";
  static constexpr auto fields = std::tuple{
      json::field("id", &R::id),
      json::field("name", &R::name),
      json::field("enabled", &R::enabled),
      json::field("must", &R::must).or_default(),
      json::field("must_not", &R::must_not).or_default(),
      json::field("regex", &R::regex).or_default(),
      json::field("episodes", &R::episodes).or_default(),
      json::field("feeds", &R::feeds).or_default(),
      json::field("folder", &R::folder).or_default(),
      json::field("later", &R::later).or_default(),
      json::field("done", &R::done).or_default(),
  };
};

template <> struct tov::json::Describe<tov::rss::Store> {
  using S = rss::Store;
  static constexpr std::string_view name = "Store";
  static constexpr auto fields = std::tuple{
      json::field("feeds", &S::feeds).or_default(),
      json::field("rules", &S::rules).or_default(),
      json::field("minutes", &S::minutes).default_to(rss::k_default_minutes),
      // Absent reads as 0; the correction after reading raises it.
      json::field("next_id", &S::next_id).or_default(),
      json::field("log", &S::log).or_default(),
  };
};
