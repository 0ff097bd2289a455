#include "app/dialogs/torrent_files/torrent_files.hpp"

#include <algorithm>

#include "app/model/amount_text.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "torrent/magnet.hpp"
#include "torrent/metainfo.hpp"

namespace tov::torrents {

std::optional<TorrentFilesState> file_list_state(const model::Item& item, const TorrentContext& context) {
  if (!item.torrent)
    return std::nullopt;
  auto bytes = torrent::read_torrent_file(kept_torrent_file(context, item.torrent->hash));
  if (!bytes)
    return std::nullopt;
  auto files = torrent::torrent_file_list(*bytes);
  if (!files)
    return std::nullopt;
  TorrentFilesState state;
  state.id = item.id;
  state.complete = item.status == model::DownloadStatus::complete;
  // The session's figures when it holds the torrent (never waiting for it).
  std::optional<std::vector<std::uint64_t>> live;
  if (auto session = live_handle(context))
    if (auto progress = session->file_progress(item.torrent->hash); progress && !progress->empty())
      live = std::move(*progress);
  std::uint64_t total = 0;
  const auto& chosen = item.torrent->files;
  for (std::size_t index = 0; index < files->size(); ++index) {
    const torrent::TorrentFileEntry& file = (*files)[index];
    if (file.padding)
      continue;
    TorrentFileRow row;
    row.path = file.path;
    row.size = file.length;
    row.index = index;
    row.chosen = !chosen || std::ranges::find(*chosen, index) != chosen->end();
    if (state.complete) {
      row.done = row.size;
    } else if (live) {
      row.done = index < live->size() ? std::min((*live)[index], row.size) : 0;
    } else {
      // Without the session's figures: what the disk holds, at most its size.
      std::error_code ec;
      const std::uintmax_t on_disk =
          std::filesystem::file_size(item.torrent->folder / std::filesystem::path(file.path), ec);
      row.done = ec ? 0 : std::min<std::uint64_t>(on_disk, row.size);
    }
    total += row.size;
    state.rows.push_back(std::move(row));
  }
  const std::string count = i18n::format_named(i18n::tr_plural(state.rows.size(), "{n} file", "{n} files"),
                                               {{"n", std::to_string(state.rows.size())}});
  state.heading = item.dest.filename().string() + "  (" + count + ", " + model::format_size(total) + ")";
  return state;
}

std::optional<std::string> kept_magnet(const TorrentContext& context, std::string_view key) {
  auto bytes = torrent::read_torrent_file(kept_torrent_file(context, key));
  if (!bytes)
    return std::nullopt;
  return torrent::magnet_from_torrent(*bytes);
}

} // namespace tov::torrents
