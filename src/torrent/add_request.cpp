#include "torrent/add_request.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>
#include <libtorrent/bdecode.hpp>
#include <libtorrent/torrent_info.hpp>

#include "base/log.hpp"
#include "base/white_space.hpp"
#include "torrent/engine_values.hpp"
#include "torrent/metainfo.hpp"

namespace tov::torrent {
namespace {

FileAttributes engine_attributes(lt::file_flags_t flags) {
  return {.hidden = bool(flags & lt::file_storage::flag_hidden),
          .link = bool(flags & lt::file_storage::flag_symlink),
          .padding = bool(flags & lt::file_storage::flag_pad_file),
          .executable = bool(flags & lt::file_storage::flag_executable)};
}

// The top-level "announce" tracker, trimmed; none when there is none.
std::optional<std::string> announce_tracker(std::string_view bytes) {
  lt::error_code ec;
  const lt::bdecode_node root = lt::bdecode(bytes, ec);
  if (ec || root.type() != lt::bdecode_node::dict_t)
    return std::nullopt;
  const lt::string_view value = root.dict_find_string_value("announce");
  const std::string_view announce = text::trim_ascii(std::string_view(value.data(), value.size()));
  if (announce.empty())
    return std::nullopt;
  return std::string(announce);
}

} // namespace

// The engine's priorities for a choice of our file numbers; an error text
// for a number the torrent does not have.
std::expected<std::vector<lt::download_priority_t>, std::string>
priorities_for(const std::vector<lt::file_index_t>& engine_index, int engine_files,
               const std::vector<std::uint64_t>& files) {
  std::vector<lt::download_priority_t> priorities(static_cast<std::size_t>(engine_files), lt::dont_download);
  for (const std::uint64_t wanted : files) {
    if (wanted >= engine_index.size() || engine_index[wanted] < lt::file_index_t{0})
      return std::unexpected(fmt::format("only_files contains invalid value {}", wanted));
    priorities[static_cast<std::size_t>(static_cast<int>(engine_index[wanted]))] = lt::default_priority;
  }
  return priorities;
}

// The engine's add request for checked .torrent bytes: every file written
// under the name the checks passed, inside `folder`; only usable trackers.
TorrentResult<Prepared> prepare(std::string_view bytes, const std::filesystem::path& folder,
                                const std::optional<std::vector<std::uint64_t>>& files, bool paused,
                                bool proxy) {
  if (auto checked = read_metainfo(bytes); !checked)
    return std::unexpected(checked.error());
  lt::error_code ec;
  auto info = std::make_shared<lt::torrent_info>(
      lt::span<char const>(bytes.data(), static_cast<long>(bytes.size())), ec, lt::from_span);
  if (ec)
    return std::unexpected(TorrentErrorKind::not_a_torrent);
  auto layout =
      check_info_names({info->info_section().data(), static_cast<std::size_t>(info->info_section().size())});
  if (!layout)
    return std::unexpected(TorrentError::unsafe_name(layout.error().first, layout.error().second));

  Prepared out;
  out.hash = best_hash(info->info_hashes());
  const std::vector<lt::announce_entry> announced = info->trackers();
  info->clear_trackers();
  for (const lt::announce_entry& tracker : announced)
    if (const std::optional<TrackerRefusal> refusal = tracker_refusal_kind(tracker.url, proxy)) {
      out.refused.push_back({tracker.url, *refusal});
    } else {
      info->add_tracker(tracker.url, tracker.tier);
      out.trackers.push_back(tracker.url);
    }
  // The engine takes "announce" only when the torrent has no tier list; a
  // tier list of refused trackers alone must not leave the torrent without
  // the one it can call.
  if (out.trackers.empty())
    if (const std::optional<std::string> announce = announce_tracker(bytes);
        announce &&
        std::ranges::none_of(announced, [&](const auto& tracker) { return tracker.url == *announce; })) {
      if (const std::optional<TrackerRefusal> refusal = tracker_refusal_kind(*announce, proxy)) {
        out.refused.push_back({*announce, *refusal});
      } else {
        info->add_tracker(*announce, 0);
        out.trackers.push_back(*announce);
      }
    }

  // Its web seeds are dropped as its trackers are.
  std::vector<lt::web_seed_entry> seeds = info->web_seeds();
  const std::size_t named_seeds = seeds.size();
  std::erase_if(seeds, [](const lt::web_seed_entry& seed) { return !is_usable_web_seed(seed.url); });
  if (seeds.size() != named_seeds) {
    log::logger("tolvane::torrents")
        ->info("{} of the torrent's {} web seeds left out: not on the open internet",
               named_seeds - seeds.size(), named_seeds);
    info->set_web_seeds(std::move(seeds));
  }

  // Our file numbers count the torrent's own entries; the engine may hold
  // padding it inserted itself, so the two are matched file by file.
  const lt::file_storage& storage = info->files();
  std::vector<lt::file_index_t> engine_index;
  std::size_t next = 0;
  for (const lt::file_index_t index : storage.file_range()) {
    if (storage.pad_file_at(index)) {
      if (next < layout->files.size() && layout->files[next].padding)
        engine_index.push_back(index), ++next;
      continue;
    }
    while (next < layout->files.size() && layout->files[next].padding)
      engine_index.push_back(lt::file_index_t{-1}), ++next;
    if (next >= layout->files.size())
      return std::unexpected(TorrentErrorKind::not_a_torrent);
    std::string path;
    for (const std::string& component : layout->files[next].components)
      path = path.empty() ? component : path + "/" + component;
    out.params.renamed_files[index] = path;
    engine_index.push_back(index);
    ++next;
  }
  for (const lt::file_index_t index : engine_index)
    out.file_size.push_back(index < lt::file_index_t{0} || storage.pad_file_at(index)
                                ? 0
                                : static_cast<std::uint64_t>(storage.file_size(index)));
  // The files by our numbers, with the attributes the engine holds for them.
  out.files = file_list(*layout);
  for (std::size_t file = 0; file < out.files.size() && file < engine_index.size(); ++file)
    if (engine_index[file] >= lt::file_index_t{0})
      out.files[file].attributes = engine_attributes(storage.file_flags(engine_index[file]));
  if (files) {
    auto priorities = priorities_for(engine_index, storage.num_files(), *files);
    if (!priorities)
      return std::unexpected(TorrentError::text(std::move(priorities.error())));
    out.params.file_priorities = std::move(*priorities);
  }
  out.engine_index = std::move(engine_index);
  out.params.ti = std::move(info);
  out.params.save_path = folder.string();
  out.params.flags &= ~lt::torrent_flags::auto_managed;
  if (paused)
    out.params.flags |= lt::torrent_flags::paused;
  else
    out.params.flags &= ~lt::torrent_flags::paused;
  return out;
}

// Bytes of the chosen files that the disk does not hold yet (counted by what
// each file has allocated: the engine gives its files their length before
// writing them). 0 for bytes that are no torrent: the add refuses them.
std::uint64_t missing_bytes(std::string_view bytes, const std::filesystem::path& folder,
                            const std::optional<std::vector<std::uint64_t>>& files) {
  auto list = torrent_file_list(bytes);
  if (!list)
    return 0;
  std::uint64_t missing = 0;
  for (std::size_t index = 0; index < list->size(); ++index) {
    const TorrentFileEntry& file = (*list)[index];
    if (file.padding || (files && std::ranges::find(*files, index) == files->end()))
      continue;
    std::uint64_t held = 0;
    struct stat info {};
    if (::stat((folder / file.path).c_str(), &info) == 0)
      held = static_cast<std::uint64_t>(info.st_blocks) * 512;
    if (file.length > held)
      missing = missing > UINT64_MAX - (file.length - held) ? UINT64_MAX : missing + (file.length - held);
  }
  return missing;
}

std::vector<LeftOutTracker> left_out(const std::vector<std::string>& trackers, bool proxy) {
  std::vector<LeftOutTracker> out;
  for (const std::string& tracker : trackers)
    if (const std::optional<std::string_view> reason = tracker_refusal(tracker, proxy))
      out.push_back(LeftOutTracker{tracker, std::string(*reason)});
  return out;
}

void repeat_file_choice(const lt::torrent_handle& handle,
                        const std::vector<lt::download_priority_t>& priorities) {
  if (priorities.empty())
    return;
  try {
    lt::torrent_handle target = handle;
    target.prioritize_files(priorities);
  } catch (const std::exception&) {
    // The torrent is gone: nothing of it is written.
  }
}

} // namespace tov::torrent
