/*
 * Keeps the list of folders that registering made, one path a line, and works out what to record
 * and what to take away. first_missing has to run before the hosts folder is made, since
 * afterwards it finds nothing missing; its result is the `made` that remove_made later climbs to.
 */
#include "nmhost/made_folders.hpp"

#include <algorithm>
#include <sstream>

#include "i18n/save.hpp"
#include "ipc/datadir.hpp"
#include "platform/small_file.hpp"

namespace tov::nmhost {
namespace {

namespace fs = std::filesystem;

constexpr const char* k_made_file = "browser-host-folders.txt";
constexpr std::size_t k_made_most = 64 * 1024;

} // namespace

std::vector<fs::path> read_made_folders(const std::optional<fs::path>& data_dir) {
  std::vector<fs::path> out;
  if (!data_dir)
    return out;
  auto text = platform::read_small_file(*data_dir / k_made_file, k_made_most);
  if (!text)
    return out;
  std::istringstream lines(*text);
  // An empty or relative line fails the absolute test, and a repeated folder keeps its first
  // place.
  for (std::string line; std::getline(lines, line);)
    if (fs::path folder(line); folder.is_absolute() && std::ranges::find(out, folder) == out.end())
      out.push_back(std::move(folder));
  return out;
}

std::expected<void, std::string> save_made_folders(const fs::path& data_dir,
                                                   const std::vector<fs::path>& folders) {
  // With nothing to keep the list itself goes; a list that was not there, or cannot be removed,
  // still counts as success.
  if (folders.empty()) {
    std::error_code ignored;
    fs::remove(data_dir / k_made_file, ignored);
    return {};
  }
  std::string text;
  for (const fs::path& folder : folders)
    text += folder.string() + '\n';
  if (auto made = ipc::make_private_data_dir(data_dir); !made)
    return std::unexpected(data_dir.string() + ": " + made.error().message());
  if (auto saved = i18n::save_atomic(data_dir / k_made_file, text); !saved)
    return std::unexpected((data_dir / k_made_file).string() + ": " + saved.error().message());
  return {};
}

std::optional<fs::path> first_missing(const fs::path& marker, const fs::path& hosts) {
  std::error_code ec;
  if (fs::is_directory(hosts, ec))
    return std::nullopt;
  fs::path missing = hosts;
  // With only /h/m there, marker /h/m and hosts /h/m/a/b, `missing` moves from b to a and the
  // climb stops at the marker, giving /h/m/a.
  for (fs::path up = hosts.parent_path(); !up.empty() && up != marker && !fs::exists(up, ec);
       up = up.parent_path())
    missing = up;
  return missing;
}

bool remove_made(const fs::path& made, const fs::path& hosts) {
  for (fs::path folder = hosts;; folder = folder.parent_path()) {
    std::error_code ec;
    // Only an empty folder goes; one that is gone already counts as gone.
    const bool removed = fs::remove(folder, ec);
    if (ec || (!removed && fs::exists(folder, ec)))
      return false;
    // The root is its own parent: getting there without meeting `made` means it was not above
    // `hosts`, so the answer is false.
    if (folder == made || folder.parent_path() == folder)
      return folder == made;
  }
}

} // namespace tov::nmhost
