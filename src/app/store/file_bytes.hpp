#pragma once
// A whole file read as bytes, for the store's readers of the list file and
// its backups: only a regular file is read, and only up to a bound, so a link
// to a device or an endless file neither fills the memory nor waits forever.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/small_file.hpp"

namespace tov::store {

// The one bound of the list file: the reader refuses a larger file, the
// writer writes none larger, and an add that would make the list larger is
// refused. Far above any real list (a list of 100,000 downloads takes about
// 90 MB).
inline constexpr std::uint64_t k_list_size_limit = std::uint64_t{256} << 20;

// The bound in force: k_list_size_limit, or the smaller one a test set.
// Any thread.
std::uint64_t list_size_limit();

// The bound as the user reads it: "256 MiB" (bytes when below one MiB).
std::string list_size_limit_text();

namespace detail {
// Tests only: the bound is `bytes` while this lives.
class ListSizeLimitForTests {
public:
  explicit ListSizeLimitForTests(std::uint64_t bytes);
  ~ListSizeLimitForTests();
  ListSizeLimitForTests(const ListSizeLimitForTests&) = delete;
  ListSizeLimitForTests& operator=(const ListSizeLimitForTests&) = delete;
};
} // namespace detail

// The file's bytes, or the errno that refused it: ENOENT when missing,
// EISDIR for a folder, EINVAL for anything else that is not a regular file
// (a FIFO is not waited on), EFBIG past k_list_size_limit.
std::expected<std::string, int> read_list_bytes(const std::filesystem::path& path);

// The bytes of an open file from its start, a piece at a time, for a scan
// that need not hold them all: no more than list_size_limit().
class FilePieces {
public:
  explicit FilePieces(int fd) : fd_(fd) {}
  // Fills `room` but at the end; 0 at the end or once reading failed.
  std::size_t read(std::span<char> room);
  // The errno that ended the reading (EFBIG past the limit), or 0.
  int error() const { return error_; }

private:
  int fd_;
  std::uint64_t at_ = 0;
  int error_ = 0;
};

// Whether the file at `path` holds the same bytes as the open file `fd`
// (whose length is `size`); false when it cannot be read. Neither is held
// whole.
bool same_bytes(const std::filesystem::path& path, int fd, std::uint64_t size);

// None when the file cannot be opened or read to its end.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

} // namespace tov::store
