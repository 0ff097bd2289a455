/*
 * Finds the user's download folder by trying sources in order: the environment, the user-dirs.dirs
 * file, "~/Downloads", then the home folder itself. xdg_download_dir covers the first two and
 * hands the file's text to user_dir_from, which works on text alone and touches no disk.
 * downloads_folder adds the fallbacks and may create a folder.
 */
#include "platform/user_dirs.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

#include <unistd.h>

#include "base/white_space.hpp"
#include "platform/folders.hpp"
#include "platform/small_file.hpp"

namespace tov::platform {
namespace {

namespace fs = std::filesystem;

// The file is a few lines; anything larger is not one.
constexpr std::uint64_t k_dirs_most = 64 * 1024;

// The value of one line's double-quoted text, escapes undone; none when the
// quotes do not close.
std::optional<std::string> quoted_value(std::string_view text) {
  if (!text.starts_with('"'))
    return std::nullopt;
  std::string value;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    // The first unescaped quote ends the value and the rest of the line is ignored: `"a\"b" x`
    // gives `a"b`.
    if (c == '"')
      return value;
    if (c == '\\' && i + 1 < text.size())
      value += text[++i];
    else
      value += c;
  }
  return std::nullopt;
}

// "/a/b/" as "/a/b"; "/" stays.
fs::path without_final_slash(fs::path path) {
  // An empty file name marks a final slash. The root has no relative part and is kept, as its
  // slash is the whole path.
  if (!path.has_filename() && path.has_relative_path())
    return path.parent_path();
  return path;
}

} // namespace

std::optional<fs::path> user_dir_from(std::string_view dirs_text, std::string_view name,
                                      const fs::path& home) {
  const std::string key = "XDG_" + std::string(name) + "_DIR";
  // Each usable line overwrites the one before, so the last decides. A later line with a broken
  // value is skipped and does not clear an earlier find.
  std::optional<fs::path> found;
  while (!dirs_text.empty()) {
    const std::size_t end = dirs_text.find('\n');
    const std::string_view line = text::trim_ascii(dirs_text.substr(0, end));
    dirs_text = end == std::string_view::npos ? std::string_view{} : dirs_text.substr(end + 1);
    if (line.empty() || line.front() == '#')
      continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || text::trim_ascii(line.substr(0, equals)) != key)
      continue;
    auto value = quoted_value(text::trim_ascii(line.substr(equals + 1)));
    if (!value)
      continue;
    constexpr std::string_view k_home = "$HOME";
    // "$HOME" must end there or be followed by "/", so "$HOMEWORK/x" is not taken for the home
    // folder.
    if (value->starts_with(k_home) && (value->size() == k_home.size() || (*value)[k_home.size()] == '/')) {
      // relative_path drops the leading "/"; joining "/Music" as it stands would replace `home`
      // altogether. With home "/home/u", "$HOME/Music/" gives "/home/u/Music".
      found = without_final_slash(
          (home / fs::path(value->substr(k_home.size())).relative_path()).lexically_normal());
    } else if (value->starts_with('/')) {
      found = without_final_slash(fs::path(*value).lexically_normal());
    }
  }
  return found;
}

std::optional<fs::path> xdg_download_dir() {
  if (const char* env = std::getenv("XDG_DOWNLOAD_DIR"); env && *env == '/')
    return fs::path(env);
  auto config = user_config_home();
  auto home = home_dir();
  if (!config || !home)
    return std::nullopt;
  auto text = read_small_file(*config / "user-dirs.dirs", k_dirs_most);
  if (!text)
    return std::nullopt;
  return user_dir_from(*text, "DOWNLOAD", *home);
}

std::optional<fs::path> downloads_folder() {
  // Taken as configured: it is neither created nor checked for existence here.
  if (auto xdg = xdg_download_dir())
    return xdg;
  auto home = home_dir();
  if (!home)
    return std::nullopt;
  std::error_code ec;
  const fs::path downloads = *home / "Downloads";
  if (fs::is_directory(downloads, ec))
    return downloads;
  // create_directory also returns false when the folder already exists, so the second check
  // accepts one that another program made in the meantime.
  if (fs::create_directory(downloads, ec) || fs::is_directory(downloads, ec))
    return downloads;
  // A home that is missing or that this user cannot write to holds no
  // download: better no folder than one every download fails in.
  if (!fs::is_directory(*home, ec) || ::access(home->c_str(), W_OK | X_OK) != 0)
    return std::nullopt;
  return home;
}

} // namespace tov::platform
