#pragma once
// The one way the program writes its own files whole: the new bytes go to a
// fresh temporary file beside the destination, are flushed to the disk and
// then renamed over it, so the destination always holds either its complete
// old content or its complete new content.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sys/types.h>

namespace tov::i18n {

enum class IoErrorKind {
  not_found,
  permission_denied,
  already_exists,
  read_only_file_system,
  storage_full,
  crosses_devices,
  invalid_input,
  other,
};

// The kind an errno value falls in.
IoErrorKind io_error_kind(int errno_value);

// A failed save: its kind, the errno behind it (0 when none) and one
// English sentence beginning "cannot save " (or naming the path or folder
// that is unusable). The sentences are not translated.
class [[nodiscard]] IoError {
public:
  IoError(IoErrorKind kind, int code, std::string message)
      : kind_(kind), code_(code), message_(std::move(message)) {}

  IoErrorKind kind() const { return kind_; }
  int code() const { return code_; }
  const std::string& message() const { return message_; }

  friend bool operator==(const IoError&, const IoError&) = default;

private:
  IoErrorKind kind_;
  int code_;
  std::string message_;
};

// True for a failure that may pass when tried again shortly: permission
// denied, or a file or mount point in use (EBUSY, ETXTBSY).
bool is_busy_error(const IoError& error);

// Replaces the file at `path` with `bytes`. Links on the path's last
// component are followed, so the file a link points to is replaced and the
// link stays. The file is readable and writable by its owner only (0600); a
// stricter mode the owner gave an existing file is kept. Blocks the calling
// thread, including up to 710 ms of retries of the final rename while the
// destination is busy. Any thread.
std::expected<void, IoError> save_atomic(const std::filesystem::path& path, std::string_view bytes);

// Which file an entry is: its device and inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the entry at `path` itself (a link there is not followed)
// when that entry is a regular file; none otherwise.
std::optional<FileIdentity> regular_file_at(const std::filesystem::path& path);

// save_atomic for a file the program keeps in a folder the user owns (the
// side files beside a download), where a link or a file at the name may be
// someone else's: nothing is followed (the temporary file goes beside the
// name as given), and the rename replaces only the regular file `replaces`
// names. With none, or when that file is gone, nothing may be at the name.
// Anything else found there stays as it is and the save fails with kind
// already_exists. The new file is 0600; its identity is the result.
std::expected<FileIdentity, IoError> save_own_file(const std::filesystem::path& path, std::string_view bytes,
                                                   std::optional<FileIdentity> replaces);

namespace detail {

// The system calls a save makes, as a seam: tests swap in versions that
// fail. Each returns what the system call does and sets errno on failure.
struct FileOps {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
  std::function<int(int fd, mode_t mode)> fchmod;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
  std::function<int(const char* from, const char* to)> rename;
  // A rename that never replaces an entry at `to` (EEXIST then).
  std::function<int(const char* from, const char* to)> rename_noreplace;
  // Makes the folder's entries durable (the rename itself).
  std::function<int(const char* folder)> sync_folder;
  std::function<void(std::chrono::milliseconds)> sleep;

  static FileOps system();
};

std::expected<void, IoError> save_atomic(const FileOps& ops, const std::filesystem::path& path,
                                         std::string_view bytes);
std::expected<FileIdentity, IoError> save_own_file(const FileOps& ops, const std::filesystem::path& path,
                                                   std::string_view bytes,
                                                   std::optional<FileIdentity> replaces);

// The name of a temporary file for a destination file name:
// "." + name (at most 64 characters) + "." + pid + "-" + counter + ".wicker_tmp".
std::string temp_file_name(std::string_view file_name, long pid, std::uint64_t counter);

// The counter value the next temporary name will take.
std::uint64_t peek_temp_counter();

} // namespace detail
} // namespace tov::i18n
