#pragma once
// The records of the helper programs' release feeds, checksum lists and
// version texts.
//
// Threads: any; nothing here keeps state. sha256_file blocks on the disk.

#include <array>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "base/json_record.hpp"

namespace tov::tools {

// One file of a release.
struct Asset {
  std::string name;
  std::string browser_download_url;
  friend bool operator==(const Asset&, const Asset&) = default;
};

// The answer of a latest-release feed (yt-dlp, gallery-dl).
struct Release {
  std::string tag_name;
  std::vector<Asset> assets;
  friend bool operator==(const Release&, const Release&) = default;
};

// The release's file of that exact name, or none.
const Asset* find_asset(const Release& release, std::string_view name);

// The name of a release's checksum list.
inline constexpr std::string_view k_checksums_asset = "checksums.sha256";

// Whether the asset is the release's checksum list: its name is exactly
// "checksums.sha256" (case counts; "CHECKSUMS.sha256" or
// "checksums.sha256.sig" are not).
bool is_checksums_asset(const Asset& asset);

// The first checksum list in [first, last), or last. Calling again from the
// element after a found one goes on where it stopped.
template <std::input_iterator It, std::sentinel_for<It> End> It find_checksums_asset(It first, End last) {
  for (; first != last; ++first)
    if (is_checksums_asset(*first))
      return first;
  return first;
}

// Reads a latest-release answer. The error's message names the fault with its
// line and column.
json::Result<Release> parse_release(std::string_view bytes);

namespace gallery {
inline json::Result<Release> parse_release(std::string_view bytes) {
  return tools::parse_release(bytes);
}
} // namespace gallery

namespace ffmpeg {

// One file of the FFmpeg builds feed; `digest` is the feed's own, unsigned.
struct Asset {
  std::string name;
  std::string browser_download_url;
  std::optional<std::string> digest;
  friend bool operator==(const Asset&, const Asset&) = default;
};

struct Release {
  std::string published_at;
  std::vector<Asset> assets;
  friend bool operator==(const Release&, const Release&) = default;
};

// Reads the builds feed: a JSON array of releases, in the feed's order.
json::Result<std::vector<Release>> parse_releases(std::string_view bytes);

} // namespace ffmpeg

using Sha256 = std::array<std::uint8_t, 32>;

// The digest a checksum list (as sha256sum writes it: hex digest, white
// space, an optional "*", the name) states for exactly `file_name`; the first
// usable line wins.
std::optional<Sha256> sha256_from_list(std::string_view list, std::string_view file_name);

// The file's SHA-256, read in 64 KiB blocks.
Result<Sha256> sha256_file(const std::filesystem::path& path);

// The SHA-256 of bytes in memory.
Sha256 sha256_bytes(std::string_view bytes);

// True when `a` is strictly newer than `b`: both are split at "." and only
// the pieces that read as unsigned numbers are compared, number by number; of
// two lists where one is the start of the other, the longer is newer.
bool version_older(std::string_view a, std::string_view b);

// Major, minor and patch of a version text ("v1.25" is 1.25.0): trimmed,
// leading "v" dropped; major and minor must read, patch is 0 when it does not.
std::optional<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>
parse_version_triple(std::string_view text);

} // namespace tov::tools

template <> struct tov::json::Describe<tov::tools::Asset> {
  using R = tov::tools::Asset;
  static constexpr std::string_view name = "Asset";
  static constexpr auto fields = std::tuple{
      json::field("name", &R::name),
      json::field("browser_download_url", &R::browser_download_url),
  };
};
template <> struct tov::json::Describe<tov::tools::Release> {
  using R = tov::tools::Release;
  static constexpr std::string_view name = "Release";
  static constexpr auto fields = std::tuple{
      json::field("tag_name", &R::tag_name),
      json::field("assets", &R::assets),
  };
};
template <> struct tov::json::Describe<tov::tools::ffmpeg::Asset> {
  using R = tov::tools::ffmpeg::Asset;
  static constexpr std::string_view name = "Asset";
  static constexpr auto fields = std::tuple{
      json::field("name", &R::name),
      json::field("browser_download_url", &R::browser_download_url),
      json::field("digest", &R::digest),
  };
};
template <> struct tov::json::Describe<tov::tools::ffmpeg::Release> {
  using R = tov::tools::ffmpeg::Release;
  static constexpr std::string_view name = "Release";
  static constexpr auto fields = std::tuple{
      json::field("published_at", &R::published_at),
      json::field("assets", &R::assets),
  };
};
