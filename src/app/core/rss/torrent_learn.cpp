#include "app/core/rss/torrent_learn.hpp"

#include <exception>

#include "app/core/app/errors.hpp"

namespace tov::rss {

Task<void> fetch_rss_torrent_task(ArticleResolved article, std::filesystem::path folder, bool later,
                                  torrents::TorrentContext context, std::set<std::string> keep,
                                  std::shared_ptr<RssResults> results, CancelToken token,
                                  std::function<void()> wake, std::chrono::seconds limit) {
  // A magnet link is its own source; a .torrent is learned from the very
  // bytes that were checked.
  std::string source =
      article.result->torrent.empty() ? article.result->address : std::move(article.result->torrent);
  article.result->torrent.clear();
  TorrentLearned outcome{std::move(article), std::unexpected(std::string()), std::move(folder), later};
  // The result is posted whatever happens: the owner counts on one.
  try {
    auto session = co_await torrents::start_session(context, std::move(keep));
    if (!session) {
      outcome.result = std::unexpected(std::move(session.error()));
    } else {
      auto meta = co_await (*session)->fetch_metainfo(std::move(source), limit, token);
      if (meta)
        outcome.result = std::move(*meta);
      else
        outcome.result = std::unexpected(errors::torrent_message(meta.error()));
    }
  } catch (const std::exception& error) {
    outcome.result = std::unexpected(std::string(error.what()));
  }
  outcome.article.stopped = token.stopped() && !outcome.result;
  results->post(std::move(outcome));
  if (wake)
    wake();
}

} // namespace tov::rss
