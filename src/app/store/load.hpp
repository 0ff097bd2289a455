#pragma once
// Loading the download list at start: the file, else its backups, else an
// empty list; a file that does not parse is set aside, one that cannot be
// read is left alone and never overwritten during the run. The loaded list is
// brought up to date by the load repairs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/store/list_file.hpp"

namespace tov::store {

// The list the application keeps (the file's version is not kept).
struct DownloadList {
  std::vector<model::Item> items;
  settings::Settings settings;
  std::vector<model::Queue> queues;
  std::optional<model::Layout> columns;
  std::optional<model::Layout> workspace_columns;
  std::uint64_t next_id = 1;
};

// What a load does with the files it finds: the program's start sets a file
// that does not read aside (or copies it) and moves old side files to their
// new names; a process that only wants the user's choices while the program
// may still run (the crash monitor) leaves every file as it is.
enum class LoadFiles { repair, leave };

// The first of "downloads.json.bak", ".1.bak", ".2.bak" that reads and parses.
std::optional<ListFile> load_backup_list(const std::filesystem::path& list_path);

// The list of the data folder's "downloads.json"; never fails.
DownloadList load_list_file();
// The same for a given list path (none: the empty list). `unix_now` names the
// corrupt copy.
DownloadList load_list_file(const std::optional<std::filesystem::path>& list_path, std::int64_t unix_now,
                            LoadFiles files = LoadFiles::repair);

// The load repairs, applied to a list read from a file or a backup. The list
// always leaves with its built-in queues (a user's single queue is kept).
DownloadList repair_list(ListFile file, LoadFiles files = LoadFiles::repair);

} // namespace tov::store
