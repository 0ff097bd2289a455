/*
 * Walks a relative path from an open folder one name at a time, resolving each against the folder
 * just entered rather than a path string. A folder it has to make is reopened with the same
 * no-link flags.
 */
#include "extract/beneath.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace tov::extract {
namespace {

constexpr int k_folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool is_link_at(int dir, const char* name) {
  struct stat st;
  return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

Result<std::variant<platform::UniqueFd, ThroughLink>>
open_beneath(int dir, const std::filesystem::path& relative, Make make) {
  // A fresh descriptor, so the caller's `dir` is not closed along with `at`.
  platform::UniqueFd at(::openat(dir, ".", k_folder_flags));
  if (!at)
    return std::unexpected(Error::from_errno("open"));
  for (const auto& part : relative) {
    auto name = part.string();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      return std::unexpected(Error::from_errno(EINVAL, "open"));
    platform::UniqueFd next(::openat(at.get(), name.c_str(), k_folder_flags));
    if (!next && errno == ENOENT && make == Make::folders) {
      // EEXIST means the name appeared in between; the reopen below decides whether it is a real
      // folder.
      if (::mkdirat(at.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
        return std::unexpected(Error::from_errno("mkdir"));
      next.reset(::openat(at.get(), name.c_str(), k_folder_flags));
    }
    if (!next) {
      // Saved first because is_link_at may overwrite errno. With O_DIRECTORY a link can fail as
      // ENOTDIR instead of ELOOP, hence the second look.
      int code = errno;
      if (code == ELOOP || is_link_at(at.get(), name.c_str()))
        return ThroughLink{};
      return std::unexpected(Error::from_errno(code, "open"));
    }
    at = std::move(next);
  }
  return {std::move(at)};
}

} // namespace tov::extract
