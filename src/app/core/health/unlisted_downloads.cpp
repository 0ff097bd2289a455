/*
 * Compares the download folders with the list, logs a warning for each download found in no entry,
 * and builds one notice for them all; the files themselves are left alone.
 */
#include "app/core/health/unlisted_downloads.hpp"

#include "app/core/app/app.hpp"
#include "app/store/unlisted.hpp"
#include "base/log.hpp"

namespace tov::app {

std::optional<std::string> unlisted_downloads_notice(const App& app) {
  const auto folders = store::download_folders(app.items, app.settings, app.downloads_dir);
  const auto found = store::unlisted_downloads(app.items, folders);
  if (found.empty())
    return std::nullopt;
  auto logger = log::logger("tolvane::store");
  // The log names every download's target and address, one line each.
  for (const store::UnlistedDownload& left : found)
    logger->warn("{} ({}) is in no download of the list: its files are kept", left.target.string(),
                 left.address);
  return store::unlisted_notice(found);
}

} // namespace tov::app
