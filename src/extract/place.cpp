/*
 * Moves a finished temporary folder to its destination by renaming and reports what arrived.
 * place_result lists the top entries, picks a layout from the mode and their number, and moves
 * through move_in; walk_files then counts the files of a moved folder and calls the hook. Renaming
 * comes before the hook, so the hook sees final paths.
 */
#include "extract/place.hpp"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

#include "engine/download/naming.hpp"
#include "extract/volumes.hpp"
#include "extract/walk.hpp"
#include "platform/files.hpp"

namespace tov::extract {
namespace {

namespace fs = std::filesystem;

// Only `name` is folded to lower case, so `ending` must be given in lower case. A name equal to
// the ending does not match, so cutting the ending never leaves an empty stem: ".zip" stays
// ".zip".
bool ends_with_nocase(std::string_view name, std::string_view ending) {
  if (name.size() <= ending.size())
    return false;
  return std::ranges::equal(name.substr(name.size() - ending.size()), ending,
                            [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// Renames without replacing; a name taken meanwhile gets the next number.
ExtractResult<fs::path> move_in(const fs::path& from, fs::path target, std::uint64_t& numbered) {
  std::error_code ec;
  bool counted = false;
  for (;;) {
    // symlink_status does not follow links, so a dangling link also counts as a taken name.
    if (fs::exists(fs::symlink_status(target, ec))) {
      target = safe::free_name(target);
      // `numbered` counts moved entries that needed another name, not attempts, hence the flag.
      if (!counted)
        ++numbered;
      counted = true;
    }
    auto moved = platform::rename_no_replace(platform::FileCalls::system(), from, target);
    if (moved)
      return target;
    // EEXIST means the name was taken after the check above, so the loop picks again; any other
    // error ends the move.
    if (moved.error().code() != EEXIST)
      return std::unexpected(ExtractError::from_io(moved.error()));
  }
}

} // namespace

std::string archive_stem(std::string_view file_name) {
  if (auto set = volumes::volume_set(file_name))
    return set->base;
  // The compound endings must come before ".gz" and ".xz", or "report.tar.gz" would give
  // "report.tar".
  for (std::string_view ending :
       {".tar.gz", ".tar.xz", ".tgz", ".txz", ".zip", ".7z", ".rar", ".tar", ".gz", ".xz"})
    if (ends_with_nocase(file_name, ending))
      return std::string(file_name.substr(0, file_name.size() - ending.size()));
  return std::string(file_name);
}

Result<std::uint64_t> walk_files(const fs::path& folder, const FileHook& on_file) {
  std::uint64_t count = 0;
  auto walked = walk_beneath(folder, [&](const WalkEntry& entry) {
    if (!S_ISDIR(entry.status.st_mode) && !S_ISLNK(entry.status.st_mode)) {
      if (on_file)
        on_file(folder / entry.relative);
      ++count;
    }
    return WalkStep::go_on;
  });
  if (!walked)
    return std::unexpected(walked.error());
  return count;
}

ExtractResult<Extracted> place_result(const fs::path& temporary, std::string_view archive_name,
                                      const fs::path& destination, std::uint8_t mode, const FileHook& on_file,
                                      std::vector<SkippedEntry> skipped, std::uint64_t written) {
  std::vector<fs::path> top;
  std::error_code ec;
  for (fs::directory_iterator it(temporary, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    top.push_back(it->path());
  std::ranges::sort(top);
  // Mode 2 never makes a subfolder, mode 0 makes one from two top entries up, and any other value
  // always does.
  bool subfolder = mode == 2 ? false : mode == 0 ? top.size() >= 2 : true;
  Extracted result{destination, std::move(skipped), 0, written, 0};
  if (subfolder) {
    auto target = destination / naming::safe_file_name(archive_stem(archive_name));
    // The temporary folder itself is renamed and becomes the subfolder, so its entries need no
    // moves of their own.
    auto placed = move_in(temporary, target, result.numbered);
    if (!placed)
      return std::unexpected(placed.error());
    auto files = walk_files(*placed, on_file);
    if (!files)
      return std::unexpected(ExtractError::from_io(files.error()));
    result.folder = *placed;
    result.files = *files;
    return result;
  }
  for (const auto& entry : top) {
    auto placed = move_in(entry, destination / entry.filename(), result.numbered);
    if (!placed)
      return std::unexpected(placed.error());
    // lstat looks at the entry itself, so a moved link is neither walked, counted nor reported.
    struct stat st;
    if (::lstat(placed->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      auto files = walk_files(*placed, on_file);
      if (!files)
        return std::unexpected(ExtractError::from_io(files.error()));
      result.files += *files;
    } else if (::lstat(placed->c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (on_file)
        on_file(*placed);
      ++result.files;
    }
  }
  return result;
}

} // namespace tov::extract
