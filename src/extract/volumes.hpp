#pragma once
// Names of split archives (movie.part1.rar, movie.r00, backup.7z.001...): which
// set a file belongs to and which volume it is; for the numbered form, all
// volumes beside one joined into a single seekable byte source.
//
// Threads: the functions are pure; a reader belongs to one run.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extract/error.hpp"
#include "extract/source.hpp"
#include "platform/unique_fd.hpp"

namespace tov::extract {

enum class VolumeKind : std::uint8_t { PartRar = 0, OldRar = 1, Numbered = 2 };

struct VolumeSet {
  std::string base;
  std::uint32_t number = 0;
  VolumeKind kind = VolumeKind::Numbered;
  friend bool operator==(const VolumeSet&, const VolumeSet&) = default;
};

class SplitReader;
namespace volumes {
// Every volume of the numbered set that `path` belongs to, opened in order.
ExtractResult<SplitReader> open_split_set(const std::filesystem::path& path);
} // namespace volumes

// The volumes of a numbered set read as one stream.
class SplitReader : public ByteSource {
public:
  std::uint64_t size() const override { return total_; }
  Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) override;
  // Sequential reading over read_at.
  Result<std::size_t> read(std::span<char> buffer);
  Result<std::uint64_t> seek(std::int64_t offset, int whence);
  std::size_t volume_count() const { return volumes_.size(); }

private:
  friend ExtractResult<SplitReader> volumes::open_split_set(const std::filesystem::path&);
  struct Volume {
    platform::UniqueFd fd;
    std::uint64_t size = 0;
  };
  std::vector<Volume> volumes_;
  std::uint64_t total_ = 0;
  std::uint64_t position_ = 0;
};

namespace volumes {

std::optional<VolumeSet> volume_set(std::string_view file_name);

} // namespace volumes

} // namespace tov::extract
