#include "tools/release_sources.hpp"

#include <cstdlib>
#include <optional>

#include "base/url.hpp"
#include "platform/folders.hpp"
#include "platform/small_file.hpp"
#include "tools/openpgp.hpp"

namespace tov::tools {
namespace {

constexpr std::string_view k_api_base = "https://api.github.com/";

// NOTE: each publisher's own armoured release key belongs in these
// constants (and the program's own release key in the last), copied from the key file the publisher
// distributes. While one is empty no list of that helper verifies, so its installs are refused rather than
// trusted. FFmpeg's builds publish no signature: their list is accepted only when signed by the key given for
// them here.
constexpr std::string_view k_ytdlp_key = "";
constexpr std::string_view k_gallery_dl_key = "";
constexpr std::string_view k_ffmpeg_key = "";
constexpr std::string_view k_app_key = "";

#ifdef TOV_TOOLS_FAKES
// Only an address on this machine may stand in for a feed.
std::optional<std::string> local_address(const char* text) {
  if (!text)
    return std::nullopt;
  auto address = url::Url::parse(text);
  if (!address || (address->scheme() != "https" && address->scheme() != "http") ||
      address->host_str() != "127.0.0.1")
    return std::nullopt;
  return address->serialize();
}

std::optional<std::string> fake_base() {
  return local_address(std::getenv("TOV_TOOLS_FAKE_BASE"));
}

std::optional<std::string> fake_key() {
  const char* path = std::getenv("TOV_TOOLS_FAKE_KEY");
  if (!path)
    return std::nullopt;
  auto key = platform::read_small_file(path, 1 << 20);
  if (!key)
    return std::nullopt;
  return std::move(*key);
}

std::optional<std::string> fake_update_feed() {
  return local_address(std::getenv("TOV_UPDATE_FEED"));
}
#endif

std::string api(std::string_view path) {
  std::string base(k_api_base);
#ifdef TOV_TOOLS_FAKES
  if (auto fake = fake_base())
    base = std::move(*fake);
#endif
  return base + std::string(path);
}

std::string key_of(std::string_view built_in) {
#ifdef TOV_TOOLS_FAKES
  if (auto fake = fake_key())
    return std::move(*fake);
#endif
  return std::string(built_in);
}

} // namespace

ReleaseSource release_source(Helper helper) {
  switch (helper) {
  case Helper::ffmpeg:
    return {api("repos/BtbN/FFmpeg-Builds/releases?per_page=5"), "-linux64-lgpl-", "checksums.sha256",
            "checksums.sha256.sig", key_of(k_ffmpeg_key)};
  case Helper::gallery_dl:
    return {api("repos/mikf/gallery-dl/releases/latest"), "gallery-dl.bin", "SHA256SUMS", "SHA256SUMS.sig",
            key_of(k_gallery_dl_key)};
  case Helper::ytdlp:
    break;
  }
  return {api("repos/yt-dlp/yt-dlp/releases/latest"), "yt-dlp_linux", "SHA2-256SUMS", "SHA2-256SUMS.sig",
          key_of(k_ytdlp_key)};
}

ReleaseSource app_release_source() {
  std::string feed = api("repos/tolvane/tolvane/releases/latest");
#ifdef TOV_TOOLS_FAKES
  if (auto fake = fake_update_feed())
    feed = std::move(*fake);
#endif
  return {std::move(feed), "", "SHA256SUMS.txt", "SHA256SUMS.txt.sig", key_of(k_app_key)};
}

std::optional<std::filesystem::path> updated_program() {
#ifdef TOV_TOOLS_FAKES
  if (const char* fake = std::getenv("TOV_TEST_UPDATE_PROGRAM"); fake && *fake == '/')
    return std::filesystem::path(fake);
#endif
  return platform::executable_path();
}

bool verify_helper_signature(Helper helper, std::string_view signed_bytes, std::string_view signature) {
  const std::string key = release_source(helper).key;
  return !key.empty() && verify_signature(key, signed_bytes, signature);
}

bool verify_ytdlp_signature(std::string_view signed_bytes, std::string_view signature) {
  return verify_helper_signature(Helper::ytdlp, signed_bytes, signature);
}
bool verify_gallery_dl_signature(std::string_view signed_bytes, std::string_view signature) {
  return verify_helper_signature(Helper::gallery_dl, signed_bytes, signature);
}
bool verify_ffmpeg_signature(std::string_view signed_bytes, std::string_view signature) {
  return verify_helper_signature(Helper::ffmpeg, signed_bytes, signature);
}

bool verify_app_signature(std::string_view signed_bytes, std::string_view signature) {
  const std::string key = key_of(k_app_key);
  return !key.empty() && verify_signature(key, signed_bytes, signature);
}

} // namespace tov::tools
