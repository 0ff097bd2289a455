#include "tools/release.hpp"

#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace tov::tools {

bool is_checksums_asset(const Asset& asset) {
  return asset.name == k_checksums_asset;
}

const Asset* find_asset(const Release& release, std::string_view name) {
  for (const Asset& asset : release.assets)
    if (asset.name == name)
      return &asset;
  return nullptr;
}

json::Result<Release> parse_release(std::string_view bytes) {
  return json::read<Release>(bytes);
}

namespace ffmpeg {
json::Result<std::vector<Release>> parse_releases(std::string_view bytes) {
  return json::read<std::vector<Release>>(bytes);
}
} // namespace ffmpeg

namespace {

// Position of the first Unicode white-space character, or npos.
std::size_t first_white_space(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    if (d.well_formed && text::is_white_space(d.code_point))
      return pos;
    pos += d.length;
  }
  return std::string_view::npos;
}

std::optional<Sha256> decode_digest(std::string_view hex) {
  Sha256 out{};
  if (hex.size() != out.size() * 2)
    return std::nullopt;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = ascii::hex_value(hex[2 * i]);
    const int low = ascii::hex_value(hex[2 * i + 1]);
    if (high < 0 || low < 0)
      return std::nullopt;
    out[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return out;
}

std::vector<std::uint64_t> numeric_pieces(std::string_view text) {
  std::vector<std::uint64_t> out;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('.', start);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (!piece.empty() && ec == std::errc{} && ptr == piece.data() + piece.size())
      out.push_back(value);
    start = end + 1;
  }
  return out;
}

// The number of a version piece: its leading ASCII digits ("1-dev" is 1);
// none without one, or when they do not fit in 32 bits.
std::optional<std::uint32_t> leading_u32(std::string_view piece) {
  std::uint32_t value = 0;
  const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (ptr == piece.data() || ec != std::errc{})
    return std::nullopt;
  return value;
}

} // namespace

std::optional<Sha256> sha256_from_list(std::string_view list, std::string_view file_name) {
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find('\n', start);
    if (end == std::string_view::npos)
      end = list.size();
    const std::string_view line = text::trim(list.substr(start, end - start));
    start = end + 1;
    if (line.empty())
      continue;
    const std::size_t gap = first_white_space(line);
    if (gap == std::string_view::npos)
      continue;
    const std::string_view digest = line.substr(0, gap);
    std::string_view name = text::trim(line.substr(gap));
    while (!name.empty() && name.front() == '*')
      name.remove_prefix(1);
    if (name != file_name)
      continue;
    if (auto decoded = decode_digest(digest))
      return decoded;
  }
  return std::nullopt;
}

Result<Sha256> sha256_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(Error::from_errno("open"));
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::vector<char> block(65536);
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR)
        continue;
      const Error error = Error::from_errno("read");
      EVP_MD_CTX_free(ctx);
      ::close(fd);
      return std::unexpected(error);
    }
    if (got == 0)
      break;
    EVP_DigestUpdate(ctx, block.data(), static_cast<std::size_t>(got));
  }
  Sha256 out{};
  EVP_DigestFinal_ex(ctx, out.data(), nullptr);
  EVP_MD_CTX_free(ctx);
  ::close(fd);
  return out;
}

Sha256 sha256_bytes(std::string_view bytes) {
  Sha256 out{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
  return out;
}

bool version_older(std::string_view a, std::string_view b) {
  const auto left = numeric_pieces(a);
  const auto right = numeric_pieces(b);
  return left > right; // lexicographic: a prefix is the smaller
}

std::optional<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>
parse_version_triple(std::string_view text) {
  text = text::trim(text);
  while (!text.empty() && text.front() == 'v')
    text.remove_prefix(1);
  const std::size_t first_dot = text.find('.');
  if (first_dot == std::string_view::npos)
    return std::nullopt;
  const auto major = leading_u32(text.substr(0, first_dot));
  std::string_view rest = text.substr(first_dot + 1);
  const std::size_t second_dot = rest.find('.');
  const auto minor = leading_u32(rest.substr(0, second_dot));
  if (!major || !minor)
    return std::nullopt;
  std::uint32_t patch = 0;
  if (second_dot != std::string_view::npos) {
    std::string_view tail = rest.substr(second_dot + 1);
    if (auto p = leading_u32(tail.substr(0, tail.find('.'))))
      patch = *p;
  }
  return std::tuple{*major, *minor, patch};
}

} // namespace tov::tools
