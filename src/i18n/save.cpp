#include "i18n/save.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/utf8.hpp"
#include "platform/files.hpp"

namespace tov::i18n {
namespace {

namespace fs = std::filesystem;
using detail::FileOps;

std::atomic<std::uint64_t> temp_counter{0};

constexpr int max_links = 40;
constexpr int temp_attempts = 8;
constexpr std::size_t temp_name_chars = 64;
constexpr std::chrono::milliseconds rename_delays[] = {
    std::chrono::milliseconds(10), std::chrono::milliseconds(20),  std::chrono::milliseconds(40),
    std::chrono::milliseconds(80), std::chrono::milliseconds(160), std::chrono::milliseconds(200),
    std::chrono::milliseconds(200)};

// The system's text for an errno value, as the failure's reason.
std::string reason(int code) {
  return fmt::format("{} (os error {})", std::strerror(code), code);
}

IoError system_error(int code, std::string message) {
  return {io_error_kind(code), code, std::move(message)};
}

// A failure while reading a link, or anything else before the temporary file.
IoError plain_failure(const fs::path& path, int code) {
  return system_error(code, fmt::format("cannot save {}: {}", path.string(), reason(code)));
}

bool is_folder(const fs::path& folder) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A failure to create, write or flush the temporary file.
IoError temp_failure(const fs::path& path, const fs::path& folder, int code, std::string_view suffix,
                     std::string_view own_reason = {}) {
  const std::string why = own_reason.empty() ? reason(code) : std::string(own_reason);
  const std::string p = path.string();
  const std::string f = folder.string();
  std::string message;
  switch (code == 0 ? IoErrorKind::other : io_error_kind(code)) {
  case IoErrorKind::not_found:
    // A folder that is there may still make no files: the kernel's own
    // folders (/proc) answer "no such file" too.
    if (is_folder(folder))
      message = fmt::format("cannot save {}: the folder {} takes no new files ({}){}", p, f, why, suffix);
    else
      message = fmt::format("cannot save {}: the folder {} does not exist ({}){}", p, f, why, suffix);
    break;
  case IoErrorKind::permission_denied:
  case IoErrorKind::read_only_file_system:
    message = fmt::format("cannot save {}: the folder {} is not writable ({}){}", p, f, why, suffix);
    break;
  case IoErrorKind::already_exists:
    message = fmt::format("cannot save {}: the file already exists{}", p, suffix);
    break;
  case IoErrorKind::storage_full:
    message = fmt::format("cannot save {}: the disk is full ({}){}", p, why, suffix);
    break;
  default:
    message = fmt::format("cannot save {}: {}{}", p, why, suffix);
    break;
  }
  return {code == 0 ? IoErrorKind::other : io_error_kind(code), code, std::move(message)};
}

// A failure of the final rename.
IoError rename_failure(const fs::path& path, int code, std::string_view suffix) {
  const std::string p = path.string();
  std::string message;
  switch (io_error_kind(code)) {
  case IoErrorKind::crosses_devices:
    message =
        fmt::format("cannot save {}: the temporary file is on a different volume than the destination ({}){}",
                    p, reason(code), suffix);
    break;
  case IoErrorKind::permission_denied:
    message = fmt::format("cannot save {}: the file is locked or read-only ({}){}", p, reason(code), suffix);
    break;
  default:
    message = fmt::format("cannot save {}: {}{}", p, reason(code), suffix);
    break;
  }
  return system_error(code, std::move(message));
}

// Follows symbolic links on the last component to the file they name.
std::expected<fs::path, IoError> resolve_links(const fs::path& given) {
  fs::path current = given;
  for (int links = 0;; ++links) {
    if (links >= max_links)
      return std::unexpected(
          IoError(IoErrorKind::invalid_input, ELOOP,
                  fmt::format("cannot save {}: too many levels of symbolic links", given.string())));
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return current;

    std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : PATH_MAX, '\0');
    for (;;) {
      const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
      if (n < 0)
        return std::unexpected(plain_failure(given, errno));
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        break;
      }
      // The link grew since lstat; read it again with more room.
      target.resize(target.size() * 2);
    }
    const fs::path next(target);
    current = (next.is_relative() && current.has_parent_path()) ? current.parent_path() / next : next;
  }
}

long process_id() {
  return static_cast<long>(::getpid());
}

struct TempFile {
  fs::path path;
  int fd;
};

std::expected<TempFile, int> create_temp(const FileOps& ops, const fs::path& folder,
                                         const std::string& file_name) {
  for (int attempt = 0; attempt < temp_attempts; ++attempt) {
    const std::uint64_t counter = temp_counter.fetch_add(1, std::memory_order_relaxed);
    fs::path temp = folder / detail::temp_file_name(file_name, process_id(), counter);
    // O_EXCL refuses any existing entry, a link included, so a leftover or
    // planted file is never written through.
    const int fd = ops.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
      return TempFile{std::move(temp), fd};
    if (errno != EEXIST)
      return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

// Writes every byte; 0 or the errno of the failure, -1 for a write that
// took nothing.
int write_all(const FileOps& ops, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ops.write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    if (n == 0)
      return -1;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

constexpr std::string_view k_unchanged = "; the original file was not changed";

// The folder a save writes its temporary file in: the destination's.
std::expected<fs::path, IoError> folder_of(const fs::path& given, const fs::path& destination) {
  const fs::path name = destination.filename();
  if (name.empty() || name == "." || name == "..")
    return std::unexpected(
        IoError(IoErrorKind::invalid_input, 0, fmt::format("{}: not a file path", given.string())));
  fs::path folder = destination.parent_path();
  if (folder.empty())
    folder = ".";
  return folder;
}

// The new content in a fresh temporary file of the folder, flushed and closed.
struct WrittenTemp {
  fs::path path;
  FileIdentity identity;
};

std::expected<WrittenTemp, IoError> write_temp(const FileOps& ops, const fs::path& path,
                                               const fs::path& folder, const std::string& name,
                                               std::string_view bytes, mode_t mode, std::string_view suffix) {
  auto temp = create_temp(ops, folder, name);
  if (!temp) {
    if (temp.error() == EEXIST)
      return std::unexpected(IoError(IoErrorKind::already_exists, EEXIST,
                                     fmt::format("{}: could not create a temporary file", folder.string())));
    return std::unexpected(temp_failure(path, folder, temp.error(), suffix));
  }

  struct stat st {};
  int failure = ops.fchmod(temp->fd, mode) == 0 ? 0 : errno;
  if (failure == 0 && ::fstat(temp->fd, &st) != 0)
    failure = errno;
  if (failure == 0)
    failure = write_all(ops, temp->fd, bytes);
  if (failure == 0 && ops.fsync(temp->fd) != 0)
    failure = errno;
  if (failure != 0) {
    ops.close(temp->fd);
    ::unlink(temp->path.c_str());
    if (failure < 0)
      return std::unexpected(temp_failure(path, folder, 0, suffix, "failed to write whole buffer"));
    return std::unexpected(temp_failure(path, folder, failure, suffix));
  }
  // A close that reports an error may have lost written data (network file
  // systems report late); EINTR leaves the descriptor closed on Linux.
  if (ops.close(temp->fd) != 0 && errno != EINTR) {
    const int code = errno;
    ::unlink(temp->path.c_str());
    return std::unexpected(temp_failure(path, folder, code, suffix));
  }
  return WrittenTemp{std::move(temp->path), FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                                                         static_cast<std::uint64_t>(st.st_ino)}};
}

// The new content is in place; the folder's entry must reach the disk too,
// or a crash could bring back the old file. File systems that cannot sync a
// folder say so with EINVAL and need no such step.
std::expected<void, IoError> sync_entry(const FileOps& ops, const fs::path& path, const fs::path& folder) {
  if (ops.sync_folder(folder.c_str()) != 0 && errno != EINVAL && errno != EOPNOTSUPP)
    return std::unexpected(plain_failure(path, errno));
  return {};
}

// What is at a path itself, a link not followed.
struct Entry {
  bool regular = false;
  FileIdentity identity;
};

std::optional<Entry> entry_at(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return std::nullopt;
  return Entry{S_ISREG(st.st_mode),
               FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
}

IoError in_the_way(const fs::path& path) {
  return IoError(IoErrorKind::already_exists, EEXIST,
                 fmt::format("cannot save {}: another file or a link is at that name; it was left as it is",
                             path.string()));
}

} // namespace

std::optional<FileIdentity> regular_file_at(const fs::path& path) {
  auto found = entry_at(path);
  if (!found || !found->regular)
    return std::nullopt;
  return found->identity;
}

std::expected<FileIdentity, IoError> save_own_file(const fs::path& path, std::string_view bytes,
                                                   std::optional<FileIdentity> replaces) {
  static const detail::FileOps ops = detail::FileOps::system();
  return detail::save_own_file(ops, path, bytes, replaces);
}

IoErrorKind io_error_kind(int errno_value) {
  switch (errno_value) {
  case ENOENT:
  case ENOTDIR:
    return IoErrorKind::not_found;
  case EACCES:
  case EPERM:
    return IoErrorKind::permission_denied;
  case EEXIST:
    return IoErrorKind::already_exists;
  case EROFS:
    return IoErrorKind::read_only_file_system;
  case ENOSPC:
  case EDQUOT:
    return IoErrorKind::storage_full;
  case EXDEV:
    return IoErrorKind::crosses_devices;
  case EINVAL:
    return IoErrorKind::invalid_input;
  default:
    return IoErrorKind::other;
  }
}

bool is_busy_error(const IoError& error) {
  return error.kind() == IoErrorKind::permission_denied || error.code() == EBUSY || error.code() == ETXTBSY;
}

std::expected<void, IoError> save_atomic(const fs::path& path, std::string_view bytes) {
  static const detail::FileOps ops = detail::FileOps::system();
  return detail::save_atomic(ops, path, bytes);
}

namespace detail {

FileOps FileOps::system() {
  FileOps ops;
  ops.open = [](const char* p, int flags, mode_t mode) { return ::open(p, flags, mode); };
  ops.write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); };
  ops.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
  ops.fsync = [](int fd) { return ::fsync(fd); };
  ops.close = [](int fd) { return ::close(fd); };
  ops.rename = [](const char* from, const char* to) { return ::rename(from, to); };
  ops.rename_noreplace = [](const char* from, const char* to) {
    auto moved = platform::rename_no_replace(platform::FileCalls::system(), from, to);
    if (moved)
      return 0;
    errno = moved.error().code();
    return -1;
  };
  ops.sync_folder = [](const char* folder) {
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return -1;
    const int rc = ::fsync(fd);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return rc;
  };
  ops.sleep = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
  return ops;
}

std::string temp_file_name(std::string_view file_name, long pid, std::uint64_t counter) {
  const std::string tail = fmt::format(".{}-{}.wicker_tmp", pid, counter);
  // NOTE: 64 characters of a non-Latin name can take 256 bytes, past the
  // 255 bytes a Linux file name may have; the name is shortened further, on
  // a character boundary, so that such a file can still be saved.
  const std::size_t byte_budget = NAME_MAX - 1 - tail.size();
  std::string name = ".";
  std::size_t chars = 0;
  for (std::size_t pos = 0; pos < file_name.size() && chars < temp_name_chars; ++chars) {
    const utf8::Decoded d = utf8::decode(file_name, pos);
    std::string piece;
    if (d.well_formed)
      piece = file_name.substr(pos, d.length);
    else
      utf8::append(piece, utf8::replacement);
    if (name.size() - 1 + piece.size() > byte_budget)
      break;
    name += piece;
    pos += d.length;
  }
  return name + tail;
}

std::uint64_t peek_temp_counter() {
  return temp_counter.load(std::memory_order_relaxed);
}

std::expected<void, IoError> save_atomic(const FileOps& ops, const fs::path& path, std::string_view bytes) {
  const fs::path destination = TRY(resolve_links(path));
  const fs::path folder = TRY(folder_of(path, destination));

  struct stat existing {};
  const bool exists = ::stat(destination.c_str(), &existing) == 0;
  const std::string_view suffix = exists ? k_unchanged : "";
  // Owner only: the files can hold sign-ins. A stricter mode the owner gave
  // the file (read-only, say) is kept; group and others never gain access.
  const mode_t mode = exists && S_ISREG(existing.st_mode) ? (existing.st_mode & 0600) : 0600;

  const WrittenTemp temp =
      TRY(write_temp(ops, path, folder, destination.filename().string(), bytes, mode, suffix));
  for (std::size_t retry = 0;; ++retry) {
    if (ops.rename(temp.path.c_str(), destination.c_str()) == 0)
      break;
    const IoError error = rename_failure(path, errno, suffix);
    if (!is_busy_error(error) || retry == std::size(rename_delays)) {
      ::unlink(temp.path.c_str());
      return std::unexpected(error);
    }
    ops.sleep(rename_delays[retry]);
  }
  return sync_entry(ops, path, folder);
}

std::expected<FileIdentity, IoError> save_own_file(const FileOps& ops, const fs::path& path,
                                                   std::string_view bytes,
                                                   std::optional<FileIdentity> replaces) {
  const fs::path folder = TRY(folder_of(path, path));
  const bool exists = entry_at(path).has_value();
  const std::string_view suffix = exists ? k_unchanged : "";
  const WrittenTemp temp = TRY(write_temp(ops, path, folder, path.filename().string(), bytes, 0600, suffix));

  // Looked at just before the rename, so that what appeared while the
  // content was written is not replaced either.
  int rc = 0;
  if (const auto found = entry_at(path)) {
    if (!replaces || !found->regular || found->identity != *replaces) {
      ::unlink(temp.path.c_str());
      return std::unexpected(in_the_way(path));
    }
    rc = ops.rename(temp.path.c_str(), path.c_str());
  } else {
    rc = ops.rename_noreplace(temp.path.c_str(), path.c_str());
  }
  if (rc != 0) {
    const int code = errno;
    ::unlink(temp.path.c_str());
    if (code == EEXIST)
      return std::unexpected(in_the_way(path));
    return std::unexpected(rename_failure(path, code, suffix));
  }
  // NOTE: the rename is done, so the file is the caller's from now on: a
  // failed flush of the folder is not reported, or the caller would no
  // longer know the file as its own. A crash could at worst bring back the
  // previous entry.
  (void)sync_entry(ops, path, folder);
  return temp.identity;
}

} // namespace detail
} // namespace tov::i18n
