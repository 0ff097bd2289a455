#pragma once
// A whole file read as bytes, for the store's readers of the list file and
// its backups: only a regular file is read, and only up to a bound, so a link
// to a device or an endless file neither fills the memory nor waits forever.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/small_file.hpp"

namespace tov::store {

// Far above any real list (a list of 100,000 downloads takes about 90 MB).
inline constexpr std::uint64_t k_list_size_limit = std::uint64_t{256} << 20;

// The file's bytes, or the errno that refused it: ENOENT when missing,
// EISDIR for a folder, EINVAL for anything else that is not a regular file
// (a FIFO is not waited on), EFBIG past k_list_size_limit.
std::expected<std::string, int> read_list_bytes(const std::filesystem::path& path);

// The same, with the stamp of the version read; no stamp when the file
// changed while it was read.
struct StampedBytes {
  std::string bytes;
  std::optional<platform::FileStamp> stamp;
};
std::expected<StampedBytes, int> read_list_bytes_stamped(const std::filesystem::path& path);

// None when the file cannot be opened or read to its end.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

} // namespace tov::store
