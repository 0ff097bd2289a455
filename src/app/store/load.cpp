#include "app/store/load.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "app/model/ids.hpp"
#include "app/store/file_bytes.hpp"
#include "app/store/folder_listing.hpp"
#include "app/store/known_lists.hpp"
#include "app/store/list_read.hpp"
#include "app/store/list_room.hpp"
#include "app/store/list_salvage.hpp"
#include "app/store/load_note.hpp"
#include "base/log.hpp"
#include "base/url.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/state.hpp"
#include "ipc/browsers.hpp"
#include "platform/small_file.hpp"

namespace tov::store {
namespace {

namespace fs = std::filesystem;

auto logger() {
  return log::logger("tolvane::store");
}

bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A download's side file, `dest` with a suffix, asked about as text: the
// path objects are made only for the few that are there.
class SideName {
public:
  explicit SideName(std::string_view suffix) : suffix_(suffix) {}
  std::string_view of(const fs::path& dest) {
    text_.assign(dest.native()).append(suffix_);
    return text_;
  }

private:
  std::string suffix_;
  std::string text_; // keeps its room from one download to the next
};

// The side files a load looks for beside each download.
struct SideNames {
  SideName legacy{".pellmark.json"};
  SideName state{state::k_state_suffix};
};

void move_legacy_sidecars(const model::Item& item, FolderListing& listing, SideNames& names) {
  // Nearly always the end of it: the names are made only when needed.
  if (!listing.present(names.legacy.of(item.dest)))
    return;
  const fs::path legacy_state = fs::path(item.dest) += ".pellmark.json";
  const fs::path legacy_data = fs::path(item.dest) += ".pellmark.part";
  const fs::path state_file = state::state_path(item.dest);
  const fs::path part_file = naming::part_path(item.dest);
  if (present(state_file) || present(part_file))
    return;
  listing.forget(legacy_state.parent_path());
  listing.forget(part_file.parent_path());
  std::error_code ec;
  if (present(legacy_data)) {
    fs::rename(legacy_data, part_file, ec);
    if (ec)
      return; // the state file must not claim data that did not move
  }
  fs::rename(legacy_state, state_file, ec);
}

void progress_from_state(model::Item& item, FolderListing& listing, SideNames& names) {
  if (!listing.present(names.state.of(item.dest)))
    return;
  const fs::path state_file = state::state_path(item.dest);
  auto state = state::read_resume_state(state_file);
  if (!state)
    return;
  auto address = url::Url::parse(item.url);
  if (!address || !state::same_address(*address, state->url))
    return;
  std::uint64_t done = 0;
  for (const auto& segment : state->segments)
    done += segment.cursor >= segment.start ? segment.cursor - segment.start : 0;
  item.downloaded = done;
  item.size = state->size;
}

std::string read_failure_text(int code) {
  switch (code) {
  case EISDIR:
    return "it is a folder";
  case EINVAL:
    return "it is not a regular file";
  case EFBIG:
    return fmt::format("it is larger than {}", list_size_limit_text());
  default:
    return std::generic_category().message(code);
  }
}

// The first backup that reads as a list, and its path.
std::optional<std::pair<ListFile, fs::path>> first_backup(const fs::path& list_path) {
  for (unsigned n : {0u, 1u, 2u}) {
    const fs::path path = backup_path(list_path, n);
    auto bytes = read_list_bytes(path);
    if (!bytes)
      continue;
    if (auto list = parse_list_file(*bytes)) {
      logger()->warn("using the backup {}", path.filename().string());
      return std::pair{std::move(*list), path};
    }
  }
  return std::nullopt;
}

// The whole items of a list file whose text is broken; none when there are
// none or it cannot be read again.
std::optional<SalvagedList> salvage_file(const fs::path& list_path) {
  auto bytes = read_list_bytes(list_path);
  if (!bytes)
    return std::nullopt;
  auto salvaged = salvage_list(*bytes);
  if (salvaged)
    logger()->warn("{} breaks at byte {}: {} downloads in it read whole", list_path.string(),
                   salvaged->damage_at, salvaged->read.file.items.size());
  return salvaged;
}

// The list a damaged file still holds, with what the damage cost taken from
// the newest backup that reads whole: the downloads the file no longer
// holds whole (each download the file does hold is its newer state), and
// the settings, queues and layouts where the damage took them.
ListFile rebuilt_list(SalvagedList& salvaged, std::optional<std::pair<ListFile, fs::path>>& backup,
                      LoadNote& note) {
  ListFile out = std::move(salvaged.read.file);
  note.items_kept = out.items.size();
  note.items_whole = salvaged.items_whole;
  note.settings_from = salvaged.settings_lost ? TakenFrom::defaults : TakenFrom::file;
  note.queues_from = salvaged.queues_lost ? TakenFrom::defaults : TakenFrom::file;
  if (!backup)
    return out;
  ListFile& older = backup->first;
  note.backup_used = backup->second;
  if (!salvaged.items_whole) {
    // The backup's order, each download the file still holds in its newer
    // state; then the downloads added since the backup.
    std::unordered_map<std::uint64_t, std::size_t> in_file;
    for (std::size_t i = 0; i < out.items.size(); ++i)
      in_file.emplace(out.items[i].id, i);
    std::vector<bool> used(out.items.size(), false);
    std::vector<model::Item> items;
    items.reserve(older.items.size() + out.items.size());
    for (auto& item : older.items) {
      const auto found = in_file.find(item.id);
      if (found != in_file.end() && !used[found->second] && out.items[found->second].url == item.url) {
        used[found->second] = true;
        items.push_back(std::move(out.items[found->second]));
      } else {
        items.push_back(std::move(item));
        ++note.items_from_backup;
      }
    }
    for (std::size_t i = 0; i < out.items.size(); ++i)
      if (!used[i])
        items.push_back(std::move(out.items[i]));
    out.items = std::move(items);
  }
  out.next_id = std::max(out.next_id, older.next_id);
  if (salvaged.settings_lost) {
    out.settings = std::move(older.settings);
    note.settings_from = TakenFrom::backup;
  }
  if (salvaged.queues_lost) {
    out.queues = std::move(older.queues);
    note.queues_from = TakenFrom::backup;
  }
  if (salvaged.layouts_lost) {
    if (!out.columns)
      out.columns = std::move(older.columns);
    if (!out.workspace_columns)
      out.workspace_columns = std::move(older.workspace_columns);
  }
  return out;
}

// A copy of a file whose good items are kept, before a save replaces it.
std::error_code copy_aside(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::none, ec);
  if (!ec)
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, ec);
  return ec;
}

} // namespace

std::optional<ListFile> load_backup_list(const fs::path& list_path) {
  auto found = first_backup(list_path);
  if (!found)
    return std::nullopt;
  return std::move(found->first);
}

DownloadList repair_list(ListFile file) {
  FolderListing listing;
  SideNames names;
  for (auto& item : file.items) {
    if (item.status == model::DownloadStatus::complete)
      continue;
    if (item.status == model::DownloadStatus::downloading)
      item.status = model::DownloadStatus::stopped;
    if (item.video)
      continue;
    move_legacy_sidecars(item, listing, names);
    progress_from_state(item, listing, names);
  }
  if (file.version < 2)
    for (auto& queue : file.queues)
      if (queue.files_at_once == 1)
        queue.files_at_once = 4;
  for (std::string_view name : settings::k_known_browsers) {
    auto& browsers = file.settings.browsers;
    if (std::none_of(browsers.begin(), browsers.end(), [&](const auto& entry) { return entry.name == name; }))
      browsers.push_back({std::string(name), true});
  }
  file.settings.auto_types = tov::browsers::current_types(file.settings.auto_types);
  DownloadList out;
  out.next_id = model::next_id_above(file.items, file.next_id);
  for (auto [old_id, new_id] : model::renumber_repeated_ids(file.items, out.next_id))
    logger()->warn("a second download with the id {} now has the id {}", old_id, new_id);
  out.items = std::move(file.items);
  out.settings = std::move(file.settings);
  out.queues = std::move(file.queues);
  out.columns = std::move(file.columns);
  out.workspace_columns = std::move(file.workspace_columns);
  model::ensure_builtin_queues(out.queues);
  return out;
}

NotedList load_list_noting(const std::optional<fs::path>& list_path, std::int64_t unix_now) {
  auto fresh = [] {
    DownloadList list;
    list.settings = settings::defaults();
    model::ensure_builtin_queues(list.queues);
    return list;
  };
  if (!list_path)
    return {fresh(), {}};
  std::optional<ListFile> file;
  std::optional<LoadNote> note;
  auto left_alone = [&](std::string reason) {
    mark_unreadable(*list_path);
    note = LoadNote{};
    note->trouble = ListTrouble::left_alone;
    note->list_path = *list_path;
    note->reason = std::move(reason);
  };
  std::optional<platform::FileStamp> stamp; // none when the file changed while it was read
  std::uint64_t file_size = 0;
  auto read_whole = [&]() -> std::expected<json::Result<ReadList>, int> {
    auto opened = platform::open_small_file(*list_path, list_size_limit());
    if (!opened)
      return std::unexpected(opened.error().code());
    file_size = opened->stamp.size;
    auto read = read_list_keeping_items(*opened);
    if (platform::stamp_now(opened->fd.get()) == opened->stamp)
      stamp = opened->stamp;
    return read;
  };
  auto whole = read_whole();
  std::vector<LoadNote> also; // told after the main note
  auto copied_aside = [&](std::string_view what) -> std::optional<fs::path> {
    const fs::path aside = corrupt_path(*list_path, unix_now);
    if (auto failed = copy_aside(*list_path, aside)) {
      // What reads is not worth what does not: without a copy, the next
      // save would lose it.
      left_alone(
          fmt::format("{}, and it could not be copied to {}: {}", what, aside.string(), failed.message()));
      return std::nullopt;
    }
    return aside;
  };
  auto settings_note = [&](const ReadList& read, const fs::path& aside) {
    if (read.unread_settings.empty())
      return;
    LoadNote reset;
    reset.trouble = ListTrouble::settings_reset;
    reset.list_path = *list_path;
    reset.aside = aside;
    reset.unread_settings = read.unread_settings;
    also.push_back(std::move(reset));
  };
  if (!whole) {
    if (whole.error() != ENOENT)
      left_alone(read_failure_text(whole.error()));
  } else if (auto& read = *whole) {
    if (!read->whole()) {
      const std::string what =
          !read->skipped.empty()
              ? fmt::format("{} of its downloads do not read", read->skipped.size())
              : fmt::format("{} of its settings do not read", read->unread_settings.size());
      if (auto aside = copied_aside(what)) {
        if (!read->skipped.empty()) {
          note = LoadNote{};
          note->trouble = ListTrouble::items_left_out;
          note->list_path = *list_path;
          note->aside = aside;
          note->items_left_out = read->skipped.size();
          note->reason = read->skipped.front().reason;
        }
        settings_note(*read, *aside);
        file = std::move(read->file);
      }
    } else {
      file = std::move(read->file);
      if (stamp)
        note_known_list(*list_path, *stamp);
    }
  } else if (auto salvaged = salvage_file(*list_path)) {
    if (auto aside = copied_aside(read.error().message())) {
      note = LoadNote{};
      note->trouble = ListTrouble::cut_off;
      note->list_path = *list_path;
      note->aside = aside;
      note->reason = read.error().message();
      settings_note(salvaged->read, *aside);
      auto backup = first_backup(*list_path);
      file = rebuilt_list(*salvaged, backup, *note);
      // NOTE: the room is counted from the file the list came from; the
      // first save counts it exactly.
      std::error_code ec;
      file_size = std::max<std::uint64_t>(file_size, backup ? fs::file_size(backup->second, ec) : 0);
    }
  } else {
    const fs::path aside = corrupt_path(*list_path, unix_now);
    std::error_code ec;
    fs::rename(*list_path, aside, ec);
    if (ec) {
      left_alone(fmt::format("{}, and it could not be set aside as {}: {}", read.error().message(),
                             aside.string(), ec.message()));
    } else {
      note = LoadNote{};
      note->trouble = ListTrouble::set_aside;
      note->list_path = *list_path;
      note->aside = aside;
      note->reason = read.error().message();
    }
  }
  if (!file)
    if (auto backup = first_backup(*list_path)) {
      file = std::move(backup->first);
      std::error_code ec;
      file_size = fs::file_size(backup->second, ec);
      if (ec)
        file_size = 0;
      if (note)
        note->backup_used = std::move(backup->second);
    }
  // The room left for adds is counted from the file as found: a list the
  // file does not hold yet takes room once it is saved.
  note_list_size(*list_path, file ? file_size : 0);
  NotedList out{file ? repair_list(std::move(*file)) : fresh(), {}};
  if (note)
    out.notes.push_back(std::move(*note));
  for (auto& more : also)
    out.notes.push_back(std::move(more));
  for (const LoadNote& told : out.notes) {
    logger()->warn("{}", note_text(told, Language::english));
    if (told.trouble != ListTrouble::left_alone)
      hold_backups(*list_path);
  }
  return out;
}

NotedList load_list_noting() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return load_list_noting(list_file_path(), seconds.count());
}

DownloadList load_list_file(const std::optional<fs::path>& list_path, std::int64_t unix_now) {
  return load_list_noting(list_path, unix_now).list;
}

DownloadList load_list_file() {
  return load_list_noting().list;
}

} // namespace tov::store
