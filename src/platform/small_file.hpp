#pragma once
// A small file read whole, for the program's own little files (the remote
// control's certificate and devices, icons, pictures, the download list): each
// caller gives the most it will take, so an outsized or endless file is never
// read into memory.
//
// Any thread; blocks.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "platform/unique_fd.hpp"

namespace tov::platform {

// What tells one version of a file from another: which file it is, its
// length and its last change times. A file replaced by a rename, written in
// place or cut to another length gets another stamp.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A regular file opened for reading, and its stamp when opened.
struct OpenSmallFile {
  UniqueFd fd;
  FileStamp stamp;
};

// Never more than `max_bytes`: a longer file is refused (EFBIG) by its
// length before it is read, and again should it grow while being read; a
// folder gives EISDIR, any other kind of file EINVAL (a FIFO is not waited
// on), and a missing one ENOENT.
Result<OpenSmallFile> open_small_file(const std::filesystem::path& path, std::uint64_t max_bytes);
// The whole content of a file open_small_file opened, from its start.
Result<std::string> read_small_file(const OpenSmallFile& file, std::uint64_t max_bytes);
Result<std::string> read_small_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// The stamp the open file has now; none when it cannot be asked.
std::optional<FileStamp> stamp_now(int fd);
// The stamp of the file at `path` (links followed); none when there is none.
std::optional<FileStamp> stamp_at(const std::filesystem::path& path);

} // namespace tov::platform
