/*
 * Converts between local paths and the address texts of drag and drop. Incoming lists are cut into
 * trimmed lines, and file_uri_path then turns a single address into a path; outgoing paths go
 * through file_uri and are joined by uri_list_of. Mozilla's UTF-16 form is first turned into UTF-8
 * and then split the same way. The functions share no state, and parsers return owned strings, so
 * results outlive the input.
 */
#include "platform/uri_list.hpp"

#include <cctype>
#include <cstdint>

#include "base/percent_encoding.hpp"
#include "base/utf8.hpp"

namespace tov::platform {
namespace {

std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Plain ranges instead of isalnum, whose answer depends on the locale. "/" is included so that
// path separators stay readable.
bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

} // namespace

std::vector<std::string> parse_uri_list(std::string_view text) {
  std::vector<std::string> uris;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line end still counts: substr(0, npos) takes the whole rest, and the
    // empty view then ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    line = trim_blanks(line);
    if (line.empty() || line.front() == '#')
      continue;
    uris.emplace_back(line);
  }
  return uris;
}

std::optional<std::filesystem::path> file_uri_path(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size())
    return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (static_cast<char>(std::tolower(static_cast<unsigned char>(uri[i]))) != scheme[i])
      return std::nullopt;
  std::string_view rest = uri.substr(scheme.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos)
    return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost")
    return std::nullopt;
  std::string_view path = rest.substr(slash);
  // A query or fragment is no part of a file's name.
  path = path.substr(0, path.find_first_of("?#"));
  std::string decoded = url::percent_decode(path);
  // An escaped "%00" would end the path early in C calls, which would then name a different file.
  if (decoded.find('\0') != std::string::npos)
    return std::nullopt;
  return std::filesystem::path(std::move(decoded));
}

std::string file_uri(const std::filesystem::path& path) {
  constexpr char k_hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char ch : path.native()) {
    // Where char is signed, a byte such as 0xC3 would be negative and index k_hex out of range;
    // unsigned, it gives "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(k_hex[c >> 4]);
      out.push_back(k_hex[c & 0xF]);
    }
  }
  return out;
}

std::string uri_list_of(std::span<const std::filesystem::path> paths) {
  std::string out;
  for (const std::filesystem::path& path : paths)
    out += file_uri(path) + "\r\n";
  return out;
}

std::string utf8_of_utf16le(std::string_view bytes) {
  std::string out;
  const std::size_t units = bytes.size() / 2;
  const auto unit = [&](std::size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  };
  std::size_t i = 0;
  for (; i < units; ++i) {
    const char16_t u = unit(i);
    if (u == 0)
      return out;
    // A surrogate pair is read as one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. The check on i + 1 keeps a high surrogate at the very end from reading past the
    // bytes.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      utf8::append(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(unit(i + 1)) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // Just this unit is consumed, so an ordinary character after a lone surrogate survives.
      utf8::append(out, 0xFFFD);
    } else {
      utf8::append(out, u);
    }
  }
  if (bytes.size() % 2 != 0)
    utf8::append(out, 0xFFFD);
  return out;
}

std::vector<std::string> moz_url_addresses(std::string_view utf16) {
  std::string text = utf8_of_utf16le(utf16);
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  std::string_view rest = text;
  // A UTF-16 byte-order mark has become these three UTF-8 bytes by now, and trim_blanks would
  // leave them in front of the first address.
  if (rest.starts_with(bom))
    rest.remove_prefix(bom.size());
  std::vector<std::string> addresses;
  // Empty lines count too: with an empty title, skipping its line would make the next address look
  // like a title.
  for (std::size_t line = 0; !rest.empty(); ++line) {
    const auto end = rest.find('\n');
    const std::string_view piece = trim_blanks(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line % 2 == 0 && !piece.empty())
      addresses.emplace_back(piece);
  }
  return addresses;
}

} // namespace tov::platform
