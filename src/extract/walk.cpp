/*
 * Walks or deletes a folder tree with a loop in place of recursion. Both loops keep a stack of
 * open directory streams, read one entry from the top one, push a stream on going into a subfolder
 * and pop it when it is read out, so one descriptor stays open per level of depth. The path
 * overloads open a starting folder, pass its descriptor to the descriptor versions and close it
 * afterwards. Errors are built from errno, so nothing that could change it may come between a
 * failed call and its report.
 */
#include "extract/walk.hpp"

#include <cerrno>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace tov::extract {
namespace {

constexpr int k_walk_folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct CloseDir {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, CloseDir>;

// The folder `name` in `dir` opened for reading; null with errno set.
DirHandle open_dir_at(int dir, const char* name) {
  // Opening "." this way gives a stream with its own read position, so the caller's descriptor is
  // neither moved nor closed.
  int fd = ::openat(dir, name, k_walk_folder_flags);
  if (fd < 0)
    return nullptr;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    // fdopendir takes over the descriptor only on success, so it is closed here; close may
    // overwrite errno, which callers read.
    int code = errno;
    ::close(fd);
    errno = code;
  }
  return DirHandle(d);
}

bool is_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

struct Frame {
  DirHandle dir;
  // For the folder "a/b" this is 3: its entry "c" makes "a/b/c", and cutting back to 3 makes room
  // for the next entry. The start has 0.
  std::size_t prefix = 0; // the length of `relative` up to this folder
};

} // namespace

Result<void> walk_beneath(int start, const std::function<WalkStep(const WalkEntry&)>& visit) {
  std::vector<Frame> stack;
  DirHandle first = open_dir_at(start, ".");
  if (!first)
    return std::unexpected(Error::from_errno("opendir"));
  stack.push_back({std::move(first), 0});
  std::string relative;
  while (!stack.empty()) {
    Frame& top = stack.back();
    relative.resize(top.prefix);
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* found = ::readdir(top.dir.get());
    if (!found) {
      if (errno != 0)
        return std::unexpected(Error::from_errno("readdir"));
      stack.pop_back();
      continue;
    }
    if (is_dot(found->d_name))
      continue;
    WalkEntry entry;
    entry.dir = ::dirfd(top.dir.get());
    entry.name = found->d_name;
    if (::fstatat(entry.dir, entry.name, &entry.status, AT_SYMLINK_NOFOLLOW) != 0) {
      // The entry may have been removed between readdir and this call, which is not an error.
      if (errno == ENOENT)
        continue;
      return std::unexpected(Error::from_errno("stat"));
    }
    if (!relative.empty())
      relative += '/';
    relative += entry.name;
    // Set after the appends, since they may move the string's buffer. The view and entry.name are
    // good only during the visit: the next step reuses both buffers.
    entry.relative = relative;
    if (visit(entry) == WalkStep::leave_out || !S_ISDIR(entry.status.st_mode))
      continue;
    DirHandle inner = open_dir_at(entry.dir, entry.name);
    if (!inner) {
      if (errno == ENOENT)
        continue;
      return std::unexpected(Error::from_errno("opendir"));
    }
    std::size_t prefix = relative.size();
    // The push may move the stack's elements, so `top` must not be used after it.
    stack.push_back({std::move(inner), prefix});
  }
  return {};
}

Result<void> walk_beneath(const std::filesystem::path& folder,
                          const std::function<WalkStep(const WalkEntry&)>& visit) {
  int fd = ::open(folder.c_str(), k_walk_folder_flags);
  if (fd < 0)
    return std::unexpected(Error::from_errno("opendir"));
  auto walked = walk_beneath(fd, visit);
  ::close(fd);
  return walked;
}

Result<void> remove_tree_at(int dir, const char* name) {
  if (::unlinkat(dir, name, 0) == 0 || errno == ENOENT)
    return {};
  // For a folder, unlink fails with EISDIR on Linux and EPERM on other systems. A plain file
  // refused with EPERM also passes here, and then fails to open as a folder.
  if (errno != EISDIR && errno != EPERM)
    return std::unexpected(Error::from_errno("unlink"));
  // Emptied one folder at a time, deepest first, each from its parent's
  // descriptor.
  struct Open {
    DirHandle dir;
    std::string name; // in the folder below in the stack
  };
  std::vector<Open> stack;
  DirHandle first = open_dir_at(dir, name);
  if (!first)
    return std::unexpected(Error::from_errno("opendir"));
  stack.push_back({std::move(first), name});
  while (!stack.empty()) {
    Open& top = stack.back();
    errno = 0;
    const dirent* found = ::readdir(top.dir.get());
    if (!found) {
      if (errno != 0)
        return std::unexpected(Error::from_errno("readdir"));
      // The name is taken out before the pop destroys it; the stream must also be closed before
      // its parent is looked up on the stack.
      std::string done = std::move(top.name);
      stack.pop_back();
      // The outermost folder has no parent on the stack and is removed from the caller's `dir`.
      int parent = stack.empty() ? dir : ::dirfd(stack.back().dir.get());
      if (::unlinkat(parent, done.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return std::unexpected(Error::from_errno("rmdir"));
      continue;
    }
    if (is_dot(found->d_name))
      continue;
    int here = ::dirfd(top.dir.get());
    if (::unlinkat(here, found->d_name, 0) == 0 || errno == ENOENT)
      continue;
    if (errno != EISDIR && errno != EPERM)
      return std::unexpected(Error::from_errno("unlink"));
    DirHandle inner = open_dir_at(here, found->d_name);
    if (!inner)
      return std::unexpected(Error::from_errno("opendir"));
    std::string inner_name = found->d_name;
    stack.push_back({std::move(inner), std::move(inner_name)});
  }
  return {};
}

Result<void> remove_tree(const std::filesystem::path& path) {
  std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  int fd = ::open(parent.c_str(), k_walk_folder_flags);
  // A missing parent means there is nothing to remove, which counts as success.
  if (fd < 0)
    return errno == ENOENT ? Result<void>{} : std::unexpected(Error::from_errno("opendir"));
  auto removed = remove_tree_at(fd, path.filename().c_str());
  ::close(fd);
  return removed;
}

} // namespace tov::extract
