/*
 * Writes a fetched .torrent to a new file on the blocking pool, then posts the path or the error
 * and wakes the owner.
 */
#include "app/core/rss/torrent_save.hpp"

#include <system_error>

#include "engine/download/naming.hpp"
#include "engine/download/reserved_paths.hpp"
#include "i18n/save.hpp"

namespace tov::rss {

std::expected<std::filesystem::path, std::string> save_torrent_file(const std::filesystem::path& dest,
                                                                    const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(dest.parent_path(), ec);
  if (ec)
    return std::unexpected(ec.message());
  std::filesystem::path at = dest;
  // A few tries: each one that loses a race to another writer moves on to
  // the next free name.
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto saved = i18n::save_own_file(at, bytes, std::nullopt);
    if (saved)
      return at;
    // Only a taken name is worth another try; any other error ends the loop at once.
    if (saved.error().kind() != i18n::IoErrorKind::already_exists)
      return std::unexpected(saved.error().message());
    const naming::ReservedPaths none;
    // Each new name is asked for from `dest`, not from the name that just failed.
    auto free = naming::free_name(dest.parent_path(), dest.filename().string(), none);
    if (!free)
      break;
    at = std::move(*free);
  }
  return std::unexpected(std::string("no free name for ") + dest.string());
}

Task<void> save_torrent(ArticleResolved article, std::filesystem::path dest, bool later,
                        std::shared_ptr<RssResults> results, std::function<void()> wake) {
  // The result must hold a value here. The bytes are taken out first because the article itself
  // moves into the outcome after the write.
  std::string bytes = std::move(article.result->torrent);
  auto job = [dest, bytes = std::move(bytes)] { return save_torrent_file(dest, bytes); };
  auto saved = co_await run_blocking(std::move(job));
  TorrentSaved outcome{std::move(article), std::move(saved), later};
  // Posted before the wake, so that the owner finds the result when it looks.
  results->post(std::move(outcome));
  if (wake)
    wake();
}

} // namespace tov::rss
