/*
 * Renames a file into a trash folder after writing a record of its old path and deletion time. The
 * record's exclusive creation settles the name, so it comes before the rename. If a later step
 * fails, the record is removed again.
 */
#include "platform/trash.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "base/percent_encoding.hpp"
#include "platform/unique_fd.hpp"

namespace tov::platform {

namespace fs = std::filesystem;

fs::path home_trash() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
    return fs::path(data) / "Trash";
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "/") / ".local/share/Trash";
}

Result<void> move_to_trash(const fs::path& file, const fs::path& trash) {
  std::error_code ec;
  // Symbolic links are not resolved, so trashing a link moves the link and not its target.
  auto absolute = fs::absolute(file, ec);
  if (ec)
    absolute = file;
  fs::create_directories(trash / "files", ec);
  fs::create_directories(trash / "info", ec);
  if (ec)
    return std::unexpected(Error::from_errno(ec.value(), "mkdir"));
  auto when = fmt::format("{:%Y-%m-%dT%H:%M:%S}", fmt::localtime(std::time(nullptr)));
  auto record = fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n",
                            url::percent_encode(absolute.string(), url::EncodeSet::path), when);
  auto name = absolute.filename().string();
  // Suffixes start from the original name: "a.txt", then "a.txt.1", then "a.txt.2".
  for (unsigned n = 1;; ++n) {
    // The info record is claimed first (O_EXCL), so two programs never
    // pick the same name.
    auto info = trash / "info" / (name + ".trashinfo");
    UniqueFd fd(::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
      if (errno != EEXIST)
        return std::unexpected(Error::from_errno("open"));
      name = fmt::format("{}.{}", absolute.filename().string(), n);
      continue;
    }
    // The record is synced before the rename, so the file does not arrive without one.
    // RENAME_NOREPLACE keeps a leftover of that name in "files" from being overwritten.
    if (::write(fd.get(), record.data(), record.size()) != static_cast<ssize_t>(record.size()) ||
        ::fsync(fd.get()) != 0 ||
        ::renameat2(AT_FDCWD, absolute.c_str(), AT_FDCWD, (trash / "files" / name).c_str(),
                    RENAME_NOREPLACE) != 0) {
      // Built before unlink, which may change errno.
      auto error = Error::from_errno("rename");
      ::unlink(info.c_str());
      return std::unexpected(error);
    }
    return {};
  }
}

} // namespace tov::platform
