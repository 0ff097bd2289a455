#pragma once
// Random access to an archive's bytes: one file, or the joined volumes of a
// split set. Reads are positioned, so the zip reader can visit the central
// directory, the local headers and each member's data in any order.
//
// Threads: one reader at a time.

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/error.hpp"
#include "platform/unique_fd.hpp"

namespace tov::extract {

class ByteSource {
public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Up to buffer.size() bytes at `offset`; 0 at or past the end.
  virtual Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) = 0;
  // Exactly buffer.size() bytes, or an error (a short file is EIO).
  Result<void> read_exact(std::uint64_t offset, std::span<char> buffer);
};

class FileSource : public ByteSource {
public:
  static Result<FileSource> open(const std::filesystem::path& path);
  std::uint64_t size() const override { return size_; }
  Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) override;

private:
  platform::UniqueFd fd_;
  std::uint64_t size_ = 0;
};

} // namespace tov::extract
