/*
 * Runs the background work for feeds and articles and hands the outcomes to their owner.
 * fetch_feed and resolve_article download, turn the answer or the failure into a result, and post
 * it to a shared RssResults before calling wake. RssResults is a mutex-guarded queue with a count
 * of running tasks: started() raises it, post() lowers it, wait_settled() waits for zero and
 * take() empties the queue.
 */
#include "app/core/rss/refresh.hpp"

#include "app/core/rss/feed_text.hpp"
#include "app/core/rss/fetch.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::rss {
namespace {

// Expects text already trimmed, which resolve_article sees to. The size test comes first, so
// shorter text is turned down at once.
bool is_magnet_link(std::string_view text) {
  return text.size() >= 8 && text::ascii_iequals(text.substr(0, 8), "magnet:?");
}

// The sentence is translated with its placeholder still in it and filled in afterwards, so the
// lookup key stays the same for every deadline.
std::string late_text(std::string_view what, std::chrono::seconds deadline) {
  return i18n::format_named(i18n::tr(what), {{"seconds", std::to_string(deadline.count())}});
}

// Posting comes before wake so that an owner who is woken finds the result waiting. An empty wake
// is allowed; calling it untested would throw.
void deliver(RssResults& results, RssResult result, const std::function<void()>& wake) {
  results.post(std::move(result));
  if (wake)
    wake();
}

} // namespace

// Call it before the task can post. Otherwise the post finds a count of 0, and the later increase
// is never taken back.
void RssResults::started() {
  std::lock_guard lock(mutex_);
  ++running_;
}

void RssResults::post(RssResult result) {
  {
    std::lock_guard lock(mutex_);
    results_.push_back(std::move(result));
    // The guard keeps a post without a matching started() from taking the count below zero.
    if (running_ > 0)
      --running_;
  }
  posted_.notify_all();
}

// Returns false if tasks are still running when limit runs out. True means every counted task has
// posted, not that its results have been taken.
bool RssResults::wait_settled(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return posted_.wait_for(lock, limit, [&] { return running_ == 0; });
}

// Swaps in an empty list under the lock, so each result is handed out once, in the order of
// posting.
std::vector<RssResult> RssResults::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(results_, {});
}

Task<void> fetch_feed(std::string address, std::uint64_t feed, download::EngineSettings settings,
                      std::shared_ptr<RssResults> results, CancelToken token, std::function<void()> wake,
                      std::chrono::seconds deadline) {
  auto fetched =
      co_await fetch_document(std::move(address), std::move(settings), k_feed_size_limit, deadline, token);
  // The empty error is only a starting value; each branch below replaces it.
  FeedFetched outcome{feed, std::unexpected(std::string())};
  if (fetched)
    outcome.result = parse_feed(fetched->body, charset_of(fetched->content_type));
  else if (fetched.error().kind == FetchFailure::Kind::too_large)
    outcome.result = std::unexpected(std::string(i18n::tr("larger than a feed can be")));
  else if (fetched.error().kind == FetchFailure::Kind::timed_out)
    outcome.result =
        std::unexpected(late_text("the feed had not arrived in full after {seconds} seconds", deadline));
  else
    outcome.result = std::unexpected(std::move(fetched.error().text));
  // Set from the token whether or not a feed was read, so a result can be both successful and
  // marked as stopped.
  outcome.stopped = token.stopped();
  deliver(*results, std::move(outcome), wake);
}

Task<void> resolve_article(ArticleJob job, download::EngineSettings settings,
                           std::shared_ptr<RssResults> results, CancelToken token, std::function<void()> wake,
                           std::chrono::seconds deadline) {
  // job.torrent is deliberately not among the moved fields, as it is read just below.
  ArticleResolved outcome{std::move(job.title),         std::move(job.article_id),     job.rule, job.feed,
                          std::move(job.episode_added), std::unexpected(std::string())};
  std::string address(text::trim(job.torrent));
  if (is_magnet_link(address)) {
    // Whether it can be added (a debrid service's cloud takes magnet links
    // as they are) is the owner's decision.
    outcome.result = TorrentSource{std::move(address), {}};
  } else {
    // address is copied into the call because the successful result needs it again afterwards.
    auto fetched =
        co_await fetch_document(address, std::move(settings), k_torrent_size_limit, deadline, token);
    // A bad address or an oversized file is marked as lasting; a timeout or any other fetch
    // failure is not.
    if (!fetched)
      outcome.lasting = fetched.error().kind == FetchFailure::Kind::address ||
                        fetched.error().kind == FetchFailure::Kind::too_large;
    // The 10 MiB is written out in the sentence and does not follow a change to
    // k_torrent_size_limit.
    if (!fetched && fetched.error().kind == FetchFailure::Kind::too_large)
      outcome.result = std::unexpected(std::string(i18n::tr("the torrent file is larger than 10 MiB")));
    else if (!fetched && fetched.error().kind == FetchFailure::Kind::timed_out)
      outcome.result = std::unexpected(
          late_text("the torrent file had not arrived in full after {seconds} seconds", deadline));
    else if (!fetched)
      outcome.result = std::unexpected(std::move(fetched.error().text));
    else if (!fetched->body.starts_with('d'))
      // A torrent file is one bencoded dictionary.
      outcome.result = std::unexpected(std::string(i18n::tr("the file is not a torrent file")));
    else
      outcome.result = TorrentSource{std::move(address), std::move(fetched->body)};
  }
  // Unlike in fetch_feed, a torrent that was obtained is not marked as stopped even if the token
  // was stopped meanwhile; the mark only goes with a failure.
  outcome.stopped = token.stopped() && !outcome.result;
  deliver(*results, std::move(outcome), wake);
}

} // namespace tov::rss
