#pragma once
// The download list file "downloads.json": its top-level record, its reading
// (object or array form, a leading byte-order mark skipped) and the bytes the
// writer produces. Reading is strict: anything refused inside makes the whole
// file unreadable, so a damaged file is set aside instead of half-read.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/item.hpp"
#include "app/model/layout.hpp"
#include "app/model/queue.hpp"
#include "app/settings/settings.hpp"
#include "i18n/save.hpp"

namespace tov::store {

inline constexpr std::uint32_t k_list_version = 2;
inline constexpr std::string_view k_list_file_name = "downloads.json";
inline constexpr std::string_view k_refusal_text =
    "the download list could not be read at start; not overwriting it";

struct ListFile {
  std::uint32_t version = 0; // a missing key reads as 0
  std::uint64_t next_id = 1;
  std::vector<model::Item> items;
  std::optional<model::Layout> columns;
  std::optional<model::Layout> workspace_columns;
  settings::Settings settings;
  std::vector<model::Queue> queues;
};

// The data folder joined with "downloads.json"; none without a data folder.
std::optional<std::filesystem::path> list_file_path();

// "downloads.json.bak" for 0, "downloads.json.{n}.bak" otherwise.
std::filesystem::path backup_path(const std::filesystem::path& list_path, unsigned n);
// "downloads.json.corrupt-{unix seconds}.bak".
std::filesystem::path corrupt_path(const std::filesystem::path& list_path, std::int64_t unix_seconds);

// The file's content as a list, or none when it does not read as one.
std::optional<ListFile> parse_list_file(std::string_view bytes);
// The same, with the reader's reason (for the log and for tests).
json::Result<ListFile> read_list_file(std::string_view bytes);

// Everything the writer needs of the in-memory list.
struct ListView {
  std::uint64_t next_id = 1;
  const std::vector<model::Item>& items;
  const std::optional<model::Layout>& columns;
  const std::optional<model::Layout>& workspace_columns;
  const settings::Settings& settings;
  const std::vector<model::Queue>& queues;
};

// The pretty bytes of the list: version 2, downloads from private windows
// left out, every secret in its stored form. Refused for a list path that
// could not be read at start (`unreadable_lists`). `list_path` is used only
// for that check.
std::expected<std::string, i18n::IoError> serialize_list(const std::filesystem::path& list_path,
                                                         const ListView& list);

// ---- the lists that could not be read at start --------------------------

// Entered at start for a list file that exists but could not be read; never
// emptied during the run. Any thread.
void mark_unreadable(const std::filesystem::path& list_path);
bool is_unreadable(const std::filesystem::path& list_path);

// ---- the backups kept as they are for the run ----------------------------

// Entered at start when the list the run starts with is not the file's whole
// content (rebuilt from a damaged file, partly read, or taken from a
// backup): for the rest of the run saves replace the list file alone, so
// that the backups keep the last whole list until the user has been told
// and the program has run on the one it rebuilt. Never emptied during the
// run. Any thread.
void hold_backups(const std::filesystem::path& list_path);
bool backups_held(const std::filesystem::path& list_path);

namespace detail {
// Tests only: forgets every entry of both sets.
void forget_unreadable_lists();
} // namespace detail

} // namespace tov::store
