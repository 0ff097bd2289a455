/*
 * Unpacks a zip archive into a folder and works out from paths and listings where the program sits
 * in it. Names from the archive pass through safe_relative before they are joined to the
 * destination, and an entry it refuses is skipped without failing the whole unpacking. The
 * functions share no state.
 */
#include "tools/update_files.hpp"

#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include "platform/lazy_archive.hpp"
#include <fmt/format.h>

#include "tools/archive_entry.hpp"

namespace tov::tools::update {
namespace fs = std::filesystem;

namespace {

// Compares whole path parts, so "a/../b" is refused although it would stay inside, while "..a/b"
// passes.
std::optional<fs::path> safe_relative(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\')
    return std::nullopt;
  fs::path path(name);
  if (path.has_root_name() || path.has_root_directory())
    return std::nullopt;
  for (const auto& part : path)
    if (part == "..")
      return std::nullopt;
  return path;
}

} // namespace

std::expected<void, InstallError> unzip_to(const fs::path& zip, const fs::path& destination) {
  // Asked before the first libarchive call, since nothing below can work without the library.
  if (!platform::archive_library().available())
    return std::unexpected(InstallError::io(platform::archive_library().unavailable_text()));
  // Frees the reader on every return path, which also closes the archive file.
  std::unique_ptr<struct archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                       TOV_ARCHIVE(archive_read_free));
  archive_read_support_format_zip(reader.get());
  // Separates a file that cannot be read, an io error, from one that is no proper zip, which the
  // open below reports as bad_release.
  if (::access(zip.c_str(), R_OK) != 0)
    return std::unexpected(io_error("open"));
  if (archive_read_open_filename(reader.get(), zip.c_str(), 64 * 1024) != ARCHIVE_OK)
    return std::unexpected(InstallError::bad_release(archive_error_string(reader.get())));
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int next = archive_read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF)
      return {};
    // ARCHIVE_WARN still delivers a usable entry, so only worse results end the unpacking.
    if (next != ARCHIVE_OK && next != ARCHIVE_WARN)
      return std::unexpected(InstallError::bad_release(archive_error_string(reader.get())));
    // The name can be null, and a string_view must not be built from that. The text belongs to the
    // entry and is valid only until the next header is read.
    const char* raw = archive_entry_pathname(entry);
    const std::string_view name = raw ? raw : "";
    const auto relative = safe_relative(name);
    if (!relative)
      continue;
    const fs::path out = destination / *relative;
    std::error_code ec;
    if (name.ends_with('/') || name.ends_with('\\') || archive_entry_filetype(entry) == AE_IFDIR) {
      fs::create_directories(out, ec);
      if (ec)
        return std::unexpected(InstallError::io(ec.message()));
      continue;
    }
    if (archive_entry_filetype(entry) != AE_IFREG)
      continue; // links and devices are no part of an update
    // An archive need not list a folder before the files in it, so the parent is created here too.
    fs::create_directories(out.parent_path(), ec);
    if (ec)
      return std::unexpected(InstallError::io(ec.message()));
    // Removes an existing file or link first, so that the new content does not go through a link
    // to some other place.
    fs::remove(out, ec);
    // Only the owner's execute bit is taken over: 0700 becomes 0755 and 0600 becomes 0644. Special
    // bits such as setuid are dropped.
    const mode_t mode = (archive_entry_perm(entry) & 0100) ? 0755 : 0644;
    if (auto written = write_archive_entry(reader.get(), out, mode); !written)
      return std::unexpected(written.error());
  }
}

// Handles archives that wrap everything in one top folder. Files count as well, so a folder next
// to a single text file gives back the outer folder, as does a listing that cannot be opened. A
// lone link is not followed.
fs::path content_root(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec)
    return folder;
  std::optional<fs::directory_entry> only;
  std::size_t count = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec)
      break;
    ++count;
    only = *it;
  }
  if (count == 1 && only->is_directory(ec) && !only->is_symlink(ec))
    return only->path();
  return folder;
}

// Works on the path text alone and does not touch the disk. For X.app/Contents/MacOS/program the
// first parent is MacOS, and two more steps up lead to X.app. A path that is too short ends in an
// empty name and gives none.
std::optional<fs::path> app_bundle_of(const fs::path& program) {
  const fs::path macos = program.parent_path();
  if (macos.filename() != "MacOS")
    return std::nullopt;
  const fs::path bundle = macos.parent_path().parent_path();
  if (bundle.extension() != ".app")
    return std::nullopt;
  return bundle;
}

} // namespace tov::tools::update
