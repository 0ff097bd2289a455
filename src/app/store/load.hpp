#pragma once
// Loading the download list at start: the file, else its backups, else an
// empty list; a file that does not parse is set aside, one whose items partly
// read keeps those items and is copied aside, one that cannot be read (or is
// not a regular file, or is too large) is left alone and never overwritten
// during the run. What the user must hear of this comes back as notes. The
// loaded list is brought up to date by the load repairs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/store/list_file.hpp"
#include "app/store/load_note.hpp"

namespace tov::store {

// The list the application keeps (the file's version is not kept).
struct DownloadList {
  std::vector<model::Item> items;
  settings::Settings settings;
  std::vector<model::Queue> queues;
  std::optional<model::Layout> columns;
  std::optional<model::Layout> workspace_columns;
  std::uint64_t next_id = 1;
  // What happened to a damaged or unusable list file; empty when nothing did.
  std::vector<LoadNote> notes;
};

// The first of "downloads.json.bak", ".1.bak", ".2.bak" that reads and parses.
std::optional<ListFile> load_backup_list(const std::filesystem::path& list_path);

// The list of the data folder's "downloads.json"; never fails.
DownloadList load_list_file();
// The same for a given list path (none: the empty list). `unix_now` names the
// corrupt copy.
DownloadList load_list_file(const std::optional<std::filesystem::path>& list_path, std::int64_t unix_now);

// The load repairs, applied to a list read from a file or a backup. The list
// always leaves with its built-in queues (a user's single queue is kept),
// with no id given twice, and with the id counter above every id.
DownloadList repair_list(ListFile file);

} // namespace tov::store
