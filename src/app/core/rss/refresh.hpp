#pragma once
// The background half of the RSS service: the task that fetches and parses
// one feed, the task that resolves one article a rule took, and the shared
// list through which both hand their one result to the owner's logic step.
//
// Threads: the tasks run on the engine context's runtime and touch only the
// results list (appending under its lock); take() runs on the owner.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/core/rss/feed.hpp"
#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/download/engine_settings.hpp"
#include "torrent/listing.hpp"

namespace tov::rss {

inline constexpr std::uint64_t k_feed_size_limit = 5u << 20;     // 5 MiB
inline constexpr std::uint64_t k_torrent_size_limit = 10u << 20; // 10 MiB
// How long a feed or a .torrent may take to arrive whole.
inline constexpr std::chrono::seconds k_fetch_deadline{60};

struct FeedFetched {
  std::uint64_t feed = 0;
  std::expected<ParsedFeed, std::string> result;
  // Stopped with the program: no outcome to record.
  bool stopped = false;
};

// What an article resolves to: the address the download is added from, and
// for a .torrent its bytes (empty for a magnet link).
struct TorrentSource {
  std::string address;
  std::string torrent;
};

struct ArticleResolved {
  std::string title;
  std::string article_id;
  std::uint64_t rule = 0;
  std::uint64_t feed = 0;
  // The episode key this article put into the rule's done list, if any: a
  // failure takes it out again, so the next refresh tries the article anew.
  std::optional<std::string> episode_added;
  std::expected<TorrentSource, std::string> result;
  // Stopped with the program: tried again at the next run, without a line.
  bool stopped = false;
  // A failure no later try can mend (the article's address is no web
  // address, its torrent is over the size limit): the article stays seen and
  // its episode taken, so each refresh does not say the same again.
  bool lasting = false;
};

// A resolved .torrent written into the rule's folder, or why it was not.
struct TorrentSaved {
  ArticleResolved article; // its torrent bytes are gone: they are in the file
  std::expected<std::filesystem::path, std::string> result;
  bool later = false; // the rule's choice when it was started
};

// A resolved torrent whose files the BitTorrent session learned, or why it
// could not; with where the rule wanted it when it was started.
struct TorrentLearned {
  ArticleResolved article; // its torrent bytes are gone: they are in `result`
  std::expected<torrent::FetchedMetainfo, std::string> result;
  std::filesystem::path folder;
  bool later = false;
};

using RssResult = std::variant<FeedFetched, ArticleResolved, TorrentSaved, TorrentLearned>;

class RssResults {
public:
  // A task that will post one result was started.
  void started();
  void post(RssResult result);
  // Everything posted so far, in order; the list is empty afterwards.
  std::vector<RssResult> take();
  // Waits, at most `limit`, until every started task has posted (teardown,
  // after stopping them). False when some have not.
  bool wait_settled(std::chrono::milliseconds limit);

private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<RssResult> results_;
  std::size_t running_ = 0;
};

// One article a rule took, as its task is started with it.
struct ArticleJob {
  std::string title;
  std::string article_id;
  std::string torrent;
  std::uint64_t rule = 0;
  std::uint64_t feed = 0;
  std::optional<std::string> episode_added;
};

// Each posts exactly one result and then calls `wake` (when given).
Task<void> fetch_feed(std::string address, std::uint64_t feed, download::EngineSettings settings,
                      std::shared_ptr<RssResults> results, CancelToken token, std::function<void()> wake,
                      std::chrono::seconds deadline = k_fetch_deadline);
Task<void> resolve_article(ArticleJob job, download::EngineSettings settings,
                           std::shared_ptr<RssResults> results, CancelToken token, std::function<void()> wake,
                           std::chrono::seconds deadline = k_fetch_deadline);

} // namespace tov::rss
