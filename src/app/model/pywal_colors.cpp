/*
 * Works out where the colour file should be from three environment variables, captured first in a
 * PywalEnv so that the choice itself depends only on its argument. The path is not checked for
 * existence.
 */
#include "app/model/pywal_colors.hpp"

#include <cstdlib>

namespace tov::model {
namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace

PywalEnv PywalEnv::from_environment() {
  // The order must match the fields of PywalEnv.
  return {env("PYWAL_CACHE_DIR"), env("XDG_CACHE_HOME"), env("HOME")};
}

std::optional<std::filesystem::path> pywal_colors_path(const PywalEnv& e) {
  auto set = [](const std::optional<std::string>& v) { return v && !v->empty(); };
  if (set(e.pywal_cache_dir))
    return std::filesystem::path(*e.pywal_cache_dir) / "colors.json";
  // With this unset or empty and HOME "/home/ann", the result is /home/ann/.cache/wal/colors.json.
  if (set(e.xdg_cache_home))
    return std::filesystem::path(*e.xdg_cache_home) / "wal" / "colors.json";
  if (set(e.home))
    return std::filesystem::path(*e.home) / ".cache" / "wal" / "colors.json";
  return std::nullopt;
}

} // namespace tov::model
