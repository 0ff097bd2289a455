#pragma once
// What an update leaves behind, and its removal at the next start. An update
// names every entry it is about to make outside its own run (the downloaded
// release and its side files in the data folder's "updates" folder, the
// folder it unpacks into, the new program folder while it is built, the old
// one it keeps beside the new, the copy of a new AppImage) in a record file
// in the data folder before it makes it. The next start, under the instance
// lock, removes exactly the recorded entries, once, and then the record.
// Without a record nothing is removed: a folder the program shares with
// others (~/.local/bin) holds the user's own "notes.old" and "bin.old".
//
// Threads: any; every call blocks on the file system. Notes made at once
// from two threads of one process are both kept.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "i18n/save.hpp"

namespace tov::store {

inline constexpr std::string_view k_update_record_name = "update_leftovers.json";

// The record of the data folder `data_dir`.
std::filesystem::path update_record_path(const std::filesystem::path& data_dir);

enum class MadeKind : std::uint8_t {
  file,         // a file (or a link) the update wrote
  tree,         // a folder the update made, with everything in it
  empty_folder, // a folder the update made, removed only when empty
};

struct MadeEntry {
  std::filesystem::path path; // absolute
  MadeKind kind = MadeKind::file;
  friend bool operator==(const MadeEntry&, const MadeEntry&) = default;
};

// Adds `entries` to the record at `record` (kept once each), written
// through save_atomic. A damaged record is replaced.
std::expected<void, i18n::IoError> note_update_made(const std::filesystem::path& record,
                                                    std::span<const MadeEntry> entries);

// The entries the record holds; empty without one or when it does not read.
std::vector<MadeEntry> update_made(const std::filesystem::path& record);

// Whether `path` is in the record: made by an update that the next start
// has not cleaned up after yet.
bool update_made_it(const std::filesystem::path& record, const std::filesystem::path& path);

// The places an update makes its entries in. Anything else a record names
// (a record is a file in the data folder: a download or another program may
// have put it there) is left alone.
struct UpdatePlaces {
  std::filesystem::path data_dir;                      // its "updates" folder and what is in it
  std::optional<std::filesystem::path> program_folder; // its ".new" and ".old" siblings
  std::optional<std::filesystem::path> appimage;       // "<AppImage>.new"
};

// Whether `path` is one of the places: the path normalised, with no ".."
// left in it, and no link on the way to it (the entry itself may be one).
bool update_may_make(const UpdatePlaces& places, const std::filesystem::path& path);

// Removes the recorded entries that lie in `places`, the latest first, each
// only when it is still of its recorded kind, then the record; the number
// removed. Failures are logged and not tried again.
std::size_t remove_update_leftovers(const std::filesystem::path& record, const UpdatePlaces& places);

} // namespace tov::store
