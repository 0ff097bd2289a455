/*
 * Keeps a JSON record of what updates make on disk and later deletes those entries.
 * note_update_made merges new entries into the record, update_made and update_made_it read it, and
 * remove_update_leftovers works through it and then deletes it. Before a removal, update_may_make
 * checks where the path lies and remove_entry checks what now stands there. g_record_mutex is held
 * across each whole operation on the record, while read_record relies on its callers for that.
 */
#include "app/store/update_leftovers.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "base/json_record.hpp"
#include "base/log.hpp"
#include "platform/small_file.hpp"

namespace tov::store {
namespace {

namespace fs = std::filesystem;

struct UpdateRecord {
  std::vector<MadeEntry> made;
};

} // namespace
} // namespace tov::store

// These words and the field names below are the record's format on disk: a name changed here no
// longer matches records already written. The specialisations must also stand before the first
// json::read or json::write of these types.
template <> struct tov::json::EnumNames<tov::store::MadeKind> {
  static constexpr std::string_view name = "MadeKind";
  static constexpr std::array names{std::pair{store::MadeKind::file, "file"},
                                    std::pair{store::MadeKind::tree, "tree"},
                                    std::pair{store::MadeKind::empty_folder, "empty_folder"}};
};

template <> struct tov::json::Describe<tov::store::MadeEntry> {
  static constexpr std::string_view name = "MadeEntry";
  static constexpr auto fields = std::tuple{
      json::field("path", &store::MadeEntry::path),
      json::field("kind", &store::MadeEntry::kind),
  };
};

template <> struct tov::json::Describe<tov::store::UpdateRecord> {
  static constexpr std::string_view name = "UpdateRecord";
  static constexpr auto fields = std::tuple{json::field("made", &store::UpdateRecord::made)};
};

namespace tov::store {
namespace {

auto leftovers_logger() {
  return log::logger("tolvane::store");
}

// One reader or writer of a record at a time within the process.
std::mutex g_record_mutex;

// A record is a few lines: far less than this.
constexpr std::uint64_t k_record_limit = std::uint64_t{1} << 20;

// Call with g_record_mutex held; it is not recursive, so locking it here again would be an error.
// A file that cannot be read gives nothing without a log line, while one that does not parse is
// logged.
std::optional<UpdateRecord> read_record(const fs::path& record) {
  auto bytes = platform::read_small_file(record, k_record_limit);
  if (!bytes)
    return std::nullopt;
  auto read = json::read<UpdateRecord>(*bytes);
  if (!read) {
    leftovers_logger()->warn("{} does not read ({}): it is not used", record.string(),
                             read.error().message());
    return std::nullopt;
  }
  // Only absolute paths were ever written.
  std::erase_if(read->made, [](const MadeEntry& entry) { return !entry.path.is_absolute(); });
  return std::move(*read);
}

// Whether the entry at `path` is still what the update made there.
bool still_of_kind(const fs::path& path, MadeKind kind) {
  std::error_code ec;
  // symlink_status looks at the link and not at its target, so a link to a folder counts as a file
  // here and does not pass as a tree.
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status))
    return false;
  const bool folder = fs::is_directory(status);
  return kind == MadeKind::file ? !folder : folder;
}

// True only when the removal went through without an error. An entry that is gone or has changed
// its kind gives false without a log line.
bool remove_entry(const MadeEntry& entry) {
  if (!still_of_kind(entry.path, entry.kind))
    return false;
  std::error_code ec;
  switch (entry.kind) {
  case MadeKind::file:
    fs::remove(entry.path, ec);
    break;
  case MadeKind::tree:
    fs::remove_all(entry.path, ec);
    break;
  case MadeKind::empty_folder:
    // A failed look into the folder counts as not empty, so it stays.
    if (!fs::is_empty(entry.path, ec) || ec)
      return false; // something of someone else's is in it now
    fs::remove(entry.path, ec);
    break;
  }
  if (ec) {
    leftovers_logger()->warn("{}, left by an update, could not be removed: {}", entry.path.string(),
                             ec.message());
    return false;
  }
  leftovers_logger()->info("removed {}, left by an update", entry.path.string());
  return true;
}

} // namespace

bool update_may_make(const UpdatePlaces& places, const fs::path& path) {
  const fs::path normal = path.lexically_normal();
  // Normalising comes first, so "updates/../x" is judged as "x" and cannot pass as something
  // inside updates.
  if (!normal.is_absolute() || std::ranges::find(normal, "..") != normal.end())
    return false;
  const auto same = [&](const fs::path& place) { return normal == place.lexically_normal(); };
  const auto sibling = [](const fs::path& folder, std::string_view suffix) {
    const fs::path normal_folder = folder.lexically_normal();
    // The suffix joins the folder's own name: "/opt/app" with ".new" gives "/opt/app.new", next to
    // the folder and not in it.
    return normal_folder.parent_path() / (normal_folder.filename().string() + std::string(suffix));
  };
  const fs::path updates = (places.data_dir / "updates").lexically_normal();
  // Compares whole path parts: "/d/updates/x" begins with all parts of "/d/updates", while
  // "/d/updates2" differs at the last one. The updates folder itself passes too.
  const bool in_updates =
      std::mismatch(updates.begin(), updates.end(), normal.begin(), normal.end()).first == updates.end();
  // A program folder that is the root has no name to add a suffix to; without the test for an
  // empty relative path its siblings would come out as "/.new" and "/.old".
  const bool placed =
      in_updates ||
      (places.program_folder && !places.program_folder->lexically_normal().relative_path().empty() &&
       (same(sibling(*places.program_folder, ".new")) || same(sibling(*places.program_folder, ".old")))) ||
      (places.appimage && same(fs::path(*places.appimage) += ".new"));
  if (!placed)
    return false;
  // A link on the way would lead the removal somewhere else.
  fs::path walked = normal.root_path();
  const fs::path relative = normal.relative_path();
  // For "/d/updates/x" this looks at "/d" and "/d/updates" but not at "x". A part that does not
  // exist is no link and does not stop the walk.
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    if (std::next(part) == relative.end())
      break; // the entry itself: a link there is removed as a link
    walked /= *part;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(walked, ec)))
      return false;
  }
  return true;
}

fs::path update_record_path(const fs::path& data_dir) {
  return data_dir / k_update_record_name;
}

std::expected<void, i18n::IoError> note_update_made(const fs::path& record,
                                                    std::span<const MadeEntry> entries) {
  // Held from the read to the save: two notes that both started from the old record would
  // otherwise lose the entries of whichever saved first.
  std::lock_guard lock(g_record_mutex);
  UpdateRecord kept = read_record(record).value_or(UpdateRecord{});
  // Equality takes in the kind, so one path noted with two kinds is kept as two entries.
  for (const MadeEntry& entry : entries)
    if (std::ranges::find(kept.made, entry) == kept.made.end())
      kept.made.push_back(entry);
  auto bytes = json::write(kept);
  if (!bytes)
    return std::unexpected(
        i18n::IoError(i18n::IoErrorKind::invalid_input, 0,
                      fmt::format("cannot save {}: {}", record.string(), bytes.error().message())));
  return i18n::save_atomic(record, *bytes);
}

std::vector<MadeEntry> update_made(const fs::path& record) {
  std::lock_guard lock(g_record_mutex);
  auto read = read_record(record);
  return read ? std::move(read->made) : std::vector<MadeEntry>{};
}

// Compares paths as written, without normalising, so the caller must use the spelling that was
// noted. update_made takes the mutex itself; do not call this with it held.
bool update_made_it(const fs::path& record, const fs::path& path) {
  return std::ranges::any_of(update_made(record), [&](const MadeEntry& entry) { return entry.path == path; });
}

std::size_t remove_update_leftovers(const fs::path& record, const UpdatePlaces& places) {
  std::lock_guard lock(g_record_mutex);
  std::error_code ec;
  // No record is the plain case and ends here unlogged. A dangling link in its place still counts
  // as present and is removed below.
  if (!fs::exists(fs::symlink_status(record, ec)))
    return 0;
  std::size_t removed = 0;
  // Walked backwards so that a folder noted before its contents is reached after them; an
  // empty_folder entry would otherwise still be full and stay.
  if (auto read = read_record(record))
    for (auto entry = read->made.rbegin(); entry != read->made.rend(); ++entry) {
      if (!update_may_make(places, entry->path)) {
        leftovers_logger()->warn(
            "{} is named in {} but lies where no update makes anything: it is left alone",
            entry->path.string(), record.string());
        continue;
      }
      // Removes the normalised path, the form update_may_make has just checked, and not the
      // spelling in the record.
      removed += remove_entry({entry->path.lexically_normal(), entry->kind}) ? 1 : 0;
    }
  // Also reached when the record did not read or some entries stayed, so the next start does not
  // meet the same record again.
  fs::remove(record, ec);
  if (ec)
    leftovers_logger()->warn("{} could not be removed: {}", record.string(), ec.message());
  return removed;
}

} // namespace tov::store
