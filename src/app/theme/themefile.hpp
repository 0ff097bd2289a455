#pragma once
// Themes from files: theme files and theme folders in the themes folder of the
// data folder, and pywal's colours file. Finding them, listing them for the
// menus, and loading one by id with its chain of parents.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/pywal_colors.hpp"
#include "app/theme/reader.hpp"
#include "app/theme/record.hpp"

namespace tov::themefile {

namespace fs = std::filesystem;

struct ThemeEntry {
  std::string id;
  std::string name;
  std::optional<fs::path> path; // none for a built-in theme
  friend bool operator==(const ThemeEntry&, const ThemeEntry&) = default;
};

// A file's content as far as the program checks it: all zero when its
// metadata cannot be read.
struct FileStamp {
  bool exists = false;
  std::int64_t modified = 0; // nanoseconds of the file clock
  std::uint64_t size = 0;
  friend bool operator==(const FileStamp& a, const FileStamp& b) {
    return (!a.exists && !b.exists) || (a.exists && b.exists && a.modified == b.modified && a.size == b.size);
  }
};

// The pywal colours file the theme in effect rests on, and its stamp then.
struct PywalWatch {
  fs::path path;
  FileStamp stamp;
};

std::optional<fs::path> themes_dir(const std::optional<fs::path>& data_dir);
std::optional<fs::file_time_type> themes_dir_mtime(const std::optional<fs::path>& data_dir);
std::optional<fs::path> folder_theme_file(const fs::path& folder);
// The id of a single-file theme: the name without ".toml", ".json", ".yaml" or
// ".yml" (any letter case). Reads nothing from the disk.
std::optional<std::string> theme_file_id(const fs::path& path);
// "Solarized — Dark!!" gives "solarized-dark"; may be empty.
std::string theme_id_from_name(std::string_view name);
FileStamp file_stamp(const fs::path& path);

// Where pywal's "colors.json" would be (app/model/pywal_colors.hpp).
using model::pywal_colors_path;
using model::PywalEnv;

// A theme the themes folder offers: a folder holding "theme.toml" (or, failing
// that, "theme.json") or a theme file, read and parsed for its display name
// (its "name", else the id). Unsafe ids are never offered, nor a file nested
// past k_max_depth (logged).
struct FolderEntry {
  std::string id;
  fs::path path;
  std::string name;
  friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};
// Sorted by id, then by path; none when the folder cannot be listed.
std::vector<FolderEntry> theme_folder_entries(const fs::path& folder);

// The ten built-ins, then pywal when its colours file exists, then the themes
// folder's themes sorted by id. A broken file is listed under its id and
// fails when it is loaded; one nested past k_max_depth is left out (logged).
std::vector<ThemeEntry> list_themes(const std::optional<fs::path>& themes_folder,
                                    const std::optional<fs::path>& pywal_path);

enum class LoadErrorKind {
  too_deep,         // "{id}: too many themes inherit one another"
  no_such_theme,    // "{id}: no such theme"
  not_a_name,       // "{id}: not a theme name"
  unreadable,       // "{path}: {system's error}"
  unparsable,       // "{path}: {reader's message}"
  not_a_table,      // "{id}: a theme is a table of keys"
  bad_inherits,     // "{id}: inherits names a theme"
  inherits_itself,  // "{id}: a theme can't inherit itself"
  not_a_theme_file, // "{path}: not a .toml or .json file"
};

struct LoadError {
  LoadErrorKind kind;
  std::string text;
  friend bool operator==(const LoadError&, const LoadError&) = default;
};

struct LoadedTheme {
  theme::Theme theme;
  Warnings warnings;
  // Set when the theme or one of its parents is pywal's colours file; the
  // caller records it once it installs the theme.
  std::optional<PywalWatch> pywal;
};

// Reads a theme's own icons folder as the icon set `set_name`; false when the
// folder holds no icon the program knows. The icons give theirs
// (themeicons::register_icon_set): the themes do not know the icons.
using IconFolderReader = bool (*)(const std::string& set_name, const fs::path& folder, bool mono);

// Loads `id` from `themes_folder` (built-in ids never touch the disk). With
// `read_icons`, a theme's own icons folder becomes its icon set; without, it
// is not looked at.
std::expected<LoadedTheme, LoadError> load_theme(const fs::path& themes_folder, std::string_view id,
                                                 const std::optional<fs::path>& pywal_path,
                                                 IconFolderReader read_icons = nullptr, int depth = 0);

} // namespace tov::themefile
