/*
 * Recognises split archive names and joins numbered volumes into one byte source. volume_set works
 * on the name alone, while open_split_set probes the folder, opens the volumes in order and fills
 * a SplitReader with descriptors and sizes. read_at maps an offset in the joined stream to a
 * volume; read and seek add a shared position on top.
 */
#include "extract/volumes.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"

namespace tov::extract {
namespace volumes {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Empty for a value beyond 32 bits or when characters are left over, since from_chars alone would
// accept "12x" as 12.
std::optional<std::uint32_t> number_of(std::string_view digits) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size())
    return std::nullopt;
  return value;
}

} // namespace

std::optional<VolumeSet> volume_set(std::string_view file_name) {
  // Matching uses the lower-case copy, but the base is cut from the original at the same offsets,
  // so "Movie.Part02.RAR" gives base "Movie" and number 2.
  auto name = text::ascii_lower(file_name);
  std::string_view low = name;
  if (low.ends_with(".rar")) {
    auto stem = low.substr(0, low.size() - 4);
    auto part = stem.rfind(".part");
    if (part != std::string_view::npos && all_digits(stem.substr(part + 5))) {
      auto number = number_of(stem.substr(part + 5));
      if (!number)
        return std::nullopt;
      return VolumeSet{std::string(file_name.substr(0, part)), *number, VolumeKind::PartRar};
    }
    // A plain ".rar" is volume 1 of the old scheme. "x.part.rar" lands here too, with base
    // "x.part", because no digits follow ".part".
    return VolumeSet{std::string(file_name.substr(0, stem.size())), 1, VolumeKind::OldRar};
  }
  // The old scheme goes on from the ".rar" file, so ".r00" is volume 2 and ".r01" volume 3.
  // Exactly two digits are required, so number_of cannot fail here.
  if (auto r = low.rfind(".r");
      r != std::string_view::npos && low.size() - r == 4 && all_digits(low.substr(r + 2)))
    return VolumeSet{std::string(file_name.substr(0, r)), *number_of(low.substr(r + 2)) + 2,
                     VolumeKind::OldRar};
  for (std::string_view marker : {".7z.", ".zip."}) {
    auto at = low.rfind(marker);
    if (at != std::string_view::npos && low.size() - at - marker.size() == 3 &&
        all_digits(low.substr(at + marker.size())))
      return VolumeSet{std::string(file_name.substr(0, at)), *number_of(low.substr(at + marker.size())),
                       VolumeKind::Numbered};
  }
  return std::nullopt;
}

ExtractResult<SplitReader> open_split_set(const std::filesystem::path& path) {
  auto name = utf8::sanitized(path.filename().string());
  auto folder = path.parent_path();
  std::vector<std::filesystem::path> paths;
  if (name.size() <= 3) {
    paths.push_back(path);
  } else {
    // Cuts the three-digit number, so any volume of the set leads to all of them: "backup.7z.002"
    // gives the prefix "backup.7z.".
    auto prefix = name.substr(0, name.size() - 3);
    auto volume = [&](unsigned k) { return folder / fmt::format("{}{:03}", prefix, k); };
    unsigned last = 1;
    for (unsigned k = 2; k <= 999; ++k) {
      std::error_code ec;
      if (std::filesystem::exists(volume(k), ec))
        last = k;
      else if (k > last + 10)
        break;
    }
    for (unsigned k = 1; k <= last; ++k)
      paths.push_back(volume(k));
  }
  SplitReader reader;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    platform::UniqueFd fd(::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
      if (errno == ENOENT)
        return std::unexpected(ExtractError::volume_missing(static_cast<std::uint32_t>(i + 1)));
      return std::unexpected(ExtractError::from_errno(errno, "open"));
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
      return std::unexpected(ExtractError::from_errno(errno, "stat"));
    reader.volumes_.push_back({std::move(fd), static_cast<std::uint64_t>(st.st_size)});
    reader.total_ += static_cast<std::uint64_t>(st.st_size);
  }
  return reader;
}

} // namespace volumes

Result<std::size_t> SplitReader::read_at(std::uint64_t offset, std::span<char> buffer) {
  std::uint64_t start = 0;
  for (auto& volume : volumes_) {
    if (offset < start + volume.size) {
      auto within = offset - start;
      // A read stops at the volume's end. With volumes of 100 and 50 bytes, asking for 32 bytes at
      // offset 90 returns at most 10; the caller must ask again for the rest, as read_exact does.
      auto count = std::min<std::uint64_t>(buffer.size(), volume.size - within);
      for (;;) {
        auto got = ::pread(volume.fd.get(), buffer.data(), count, static_cast<off_t>(within));
        if (got >= 0)
          return static_cast<std::size_t>(got);
        if (errno != EINTR)
          return std::unexpected(Error::from_errno("read"));
      }
    }
    start += volume.size;
  }
  // Offsets at or past the total give 0, the end mark.
  return 0;
}

Result<std::size_t> SplitReader::read(std::span<char> buffer) {
  auto got = TRY(read_at(position_, buffer));
  // Advances by the bytes really read; a failed read returns earlier and leaves the position as it
  // was.
  position_ += got;
  return got;
}

Result<std::uint64_t> SplitReader::seek(std::int64_t offset, int whence) {
  // Any `whence` other than SEEK_SET and SEEK_END counts from the current position. With a total
  // of 150, seek(-22, SEEK_END) gives 128.
  std::int64_t base = whence == SEEK_SET   ? 0
                      : whence == SEEK_END ? static_cast<std::int64_t>(total_)
                                           : static_cast<std::int64_t>(position_);
  // Only positions before the start are refused. Seeking past the end is allowed, and the next
  // read then returns 0.
  if (base + offset < 0)
    return std::unexpected(Error::from_errno(EINVAL, "seek"));
  position_ = static_cast<std::uint64_t>(base + offset);
  return position_;
}

} // namespace tov::extract
