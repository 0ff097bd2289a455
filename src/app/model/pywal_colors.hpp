#pragma once
// Where pywal keeps the colour scheme it made ("colors.json"): read by the
// theme layer as a theme, and where the dialog that adds a theme file opens.
//
// Threads: any.

#include <filesystem>
#include <optional>
#include <string>

namespace tov::model {

// PYWAL_CACHE_DIR, else XDG_CACHE_HOME/wal, else HOME/.cache/wal (empty
// variables do not count).
struct PywalEnv {
  std::optional<std::string> pywal_cache_dir;
  std::optional<std::string> xdg_cache_home;
  std::optional<std::string> home;
  static PywalEnv from_environment();
};
std::optional<std::filesystem::path> pywal_colors_path(const PywalEnv& env);

} // namespace tov::model
