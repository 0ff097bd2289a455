#include "platform/dirs.hpp"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace tov::platform {
namespace {

bool names_directory(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<void> make_one(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0) {
    // The umask may have taken bits away; the folder must still be usable by us.
    if (::chmod(path.c_str(), 0700) != 0)
      return std::unexpected(Error::from_errno("chmod"));
    return {};
  }
  int code = errno;
  if (code == EEXIST) {
    if (names_directory(path))
      return {};
    return std::unexpected(Error::from_errno(ENOTDIR, "mkdir"));
  }
  return std::unexpected(Error::from_errno(code, "mkdir"));
}

} // namespace

Result<void> create_private_dirs(const std::filesystem::path& path) {
  if (path.empty() || names_directory(path))
    return {};
  std::filesystem::path prefix;
  for (const auto& part : path) {
    prefix /= part;
    // The root, "." and ".." always exist; a trailing separator adds an empty part.
    if (part.empty() || part == part.root_directory() || part == "." || part == "..")
      continue;
    TRY(make_one(prefix));
  }
  return {};
}

Result<void> make_private_folder(const std::filesystem::path& path) {
  TRY(create_private_dirs(path));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return std::unexpected(Error::from_errno("stat"));
  if ((st.st_mode & 077) == 0 || st.st_uid != ::geteuid())
    return {};
  if (::chmod(path.c_str(), 0700) != 0)
    return std::unexpected(Error::from_errno("chmod"));
  return {};
}

} // namespace tov::platform
