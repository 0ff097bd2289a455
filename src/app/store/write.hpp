#pragma once
// Writing the download list whole, keeping the list as it was before the
// latest save ("downloads.json.bak") and two older snapshots
// ("downloads.json.1.bak", ".2.bak") rotated at most once every 600 seconds
// and only when the list changed.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/save.hpp"

namespace tov::store {

inline constexpr std::chrono::seconds k_rotation_age{600};

// What a write needs of the outside world; tests replace pieces of it.
struct WriteEnv {
  // The wall clock the age of "downloads.json.1.bak" is measured with.
  std::function<std::filesystem::file_time_type()> now;
  // The replacement of the list file itself.
  std::function<std::expected<void, i18n::IoError>(const std::filesystem::path&, std::string_view)> save;
  // A plain copy of the open file `from` (from its start) at `to`, a new
  // file beside the backup it is to replace; false (errno set) when it
  // failed.
  std::function<bool(const std::filesystem::path& to, int from)> copy_backup;

  static WriteEnv system();
};

// A backup that could not be made: where it was to go, and the system's
// reason.
struct BackupMissed {
  std::filesystem::path backup;
  std::string reason;
  friend bool operator==(const BackupMissed&, const BackupMissed&) = default;
};

// What a write did besides replacing the list file.
struct ListWritten {
  std::vector<BackupMissed> backups_missed;
};

// Writes `bytes` as the list at `list_path` (any thread). Backups are made
// only of a current file that reads and parses as a list (or is the version
// this program last read whole or wrote). A backup is put in place only
// once its copy is whole, and the older ones move only then: one that cannot
// be made (a full disk) leaves every backup as it was, is told in the log
// and in the answer, and does not stop the save. The list file is replaced atomically: a
// reader, or a crash at any point, finds the old list or the new one whole.
std::expected<ListWritten, i18n::IoError> write_list_file(const std::filesystem::path& list_path,
                                                          std::string_view bytes);
std::expected<ListWritten, i18n::IoError>
write_list_file(const WriteEnv& env, const std::filesystem::path& list_path, std::string_view bytes);

} // namespace tov::store
