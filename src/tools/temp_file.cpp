/*
 * Creates files for helper runs inside a folder that only this user can enter.
 * write_private_file() gets the folder from private_temp_dir(), which remembers it for the process
 * under a mutex, and hands back a TempFile whose lifetime is the file's lifetime.
 */
#include "tools/temp_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>

namespace tov::tools {
namespace {

// A folder that is ours alone: a real folder (no link), owned by us, 0700.
bool is_private_folder(const std::filesystem::path& path) {
  struct stat info {};
  // lstat looks at a link itself, not its target, so a link fails the directory test.
  if (::lstat(path.c_str(), &info) != 0)
    return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

Result<std::filesystem::path> make_private_dir() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime && *runtime && is_private_folder(runtime)) {
    std::filesystem::path folder = std::filesystem::path(runtime) / "tolvane-helpers";
    // A folder left by an earlier run is reused only if it passes the same check; otherwise
    // mkdtemp makes a fresh one.
    if (::mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && is_private_folder(folder)))
      return folder;
  }
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error)
    base = "/tmp";
  std::string pattern = (base / "tolvane-helpers-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))
    return std::unexpected(Error::from_errno("mkdtemp"));
  return std::filesystem::path(pattern);
}

} // namespace

Result<std::filesystem::path> private_temp_dir() {
  static std::mutex mutex;
  static std::optional<std::filesystem::path> made;
  std::lock_guard lock(mutex);
  // Checked again on each call, so a folder removed or changed meanwhile is replaced.
  if (made && is_private_folder(*made))
    return *made;
  auto folder = make_private_dir();
  if (!folder)
    return std::unexpected(folder.error());
  made = *folder;
  return *folder;
}

Result<TempFile> write_private_file(std::string_view name, std::string_view contents) {
  auto folder = private_temp_dir();
  if (!folder)
    return std::unexpected(folder.error());
  std::filesystem::path path = *folder / std::string(name);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return std::unexpected(Error::from_errno("open"));
  TempFile guard(path); // from here on a failure removes the file
  std::size_t written = 0;
  while (written < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // The error is taken before close, which may overwrite errno.
      Error error = Error::from_errno("write");
      ::close(fd);
      return std::unexpected(error);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0)
    return std::unexpected(Error::from_errno("close"));
  // Moves ownership out; the caller must keep the TempFile for as long as a helper needs the file.
  return guard;
}

} // namespace tov::tools
