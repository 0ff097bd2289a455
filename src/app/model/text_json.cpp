#include "app/model/text_json.hpp"

#include "base/utf8.hpp"

namespace tov::model {
namespace {

constexpr char k_escape = '\0';
constexpr char k_hex[] = "0123456789abcdef";

int lower_hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

json::Result<std::string> read_path_bytes(json::Reader& reader) {
  std::string_view text = TRY(reader.read_string("path string"));
  if (text.find(k_escape) == std::string_view::npos)
    return std::string(text);
  std::optional<std::string> bytes = unescape_path_text(text);
  if (!bytes)
    return std::unexpected(reader.invalid_value("a malformed byte escape", "a path string"));
  return std::move(*bytes);
}

void write_path_bytes(json::Writer& writer, std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos)
    writer.fail("path contains a NUL character");
  else if (json::is_valid_utf8(bytes))
    writer.string(bytes, json::k_invalid_path); // its own string form
  else
    writer.string(escape_path_bytes(bytes), json::k_invalid_path);
}

} // namespace

std::string escape_path_bytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const utf8::Decoded d = utf8::decode(bytes, pos);
    if (d.well_formed) {
      out.append(bytes.substr(pos, d.length));
    } else {
      for (std::size_t i = 0; i < d.length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[pos + i]);
        out += k_escape;
        out += k_hex[byte >> 4];
        out += k_hex[byte & 0xF];
      }
    }
    pos += d.length;
  }
  return out;
}

std::optional<std::string> unescape_path_text(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != k_escape) {
      bytes += text[i];
      continue;
    }
    if (i + 2 >= text.size())
      return std::nullopt;
    const int high = lower_hex_value(text[i + 1]);
    const int low = lower_hex_value(text[i + 2]);
    if (high < 0 || low < 0)
      return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // One form per path: an escape of a byte that is valid where it stands (or
  // of a NUL) would not come back the same.
  if (bytes.find('\0') != std::string::npos || escape_path_bytes(bytes) != text)
    return std::nullopt;
  return bytes;
}

json::Result<std::filesystem::path> PathCodec::read(json::Reader& reader) {
  std::string bytes = TRY(read_path_bytes(reader));
  return std::filesystem::path(std::move(bytes));
}

void PathCodec::write(json::Writer& writer, const std::filesystem::path& path) {
  write_path_bytes(writer, path.native());
}

json::Result<std::string> NameCodec::read(json::Reader& reader) {
  return read_path_bytes(reader);
}

void NameCodec::write(json::Writer& writer, const std::string& name) {
  write_path_bytes(writer, name);
}

json::Result<std::string> DisplayTextCodec::read(json::Reader& reader) {
  std::string_view text = TRY(reader.read_string());
  return std::string(text);
}

void DisplayTextCodec::write(json::Writer& writer, const std::string& text) {
  if (utf8::is_valid(text))
    writer.string(text);
  else
    writer.string(utf8::sanitized(text));
}

} // namespace tov::model
