/*
 * Turns a header and an address into one file name by trying sources in turn until one can be
 * read. disposition_params splits the header into name and value pairs, find_param picks one, and
 * extended_name or plain_name decodes it; an empty optional from either sends
 * content_disposition_name on to the next source. Decoding comes before last_piece cuts folders
 * off, so an escaped separator is cut as well. The result then goes through safe_file_name.
 */
#include "engine/download/content_disposition.hpp"

#include "base/percent_encoding.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "engine/core/charset.hpp"
#include "engine/download/naming.hpp"

namespace tov::naming {
namespace {

// Length of the white space at the start of `text` (Unicode White_Space).
std::size_t leading_space(std::string_view text) {
  // Relies on trim returning a view into `text`, so the pointer difference is the count: "  a"
  // gives 2. Blank text is answered apart, as an empty view need not point at the end.
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty())
    return text.size();
  return static_cast<std::size_t>(trimmed.data() - text.data());
}

std::string_view parameter_text(std::string_view header) {
  const auto semicolon = header.find(';');
  // What stands before the first ";" is the disposition type only when it holds no "=":
  // "attachment; filename=a" loses "attachment", while "filename=a; size=5" is kept whole.
  if (semicolon != std::string_view::npos && header.substr(0, semicolon).find('=') == std::string_view::npos)
    return header.substr(semicolon + 1);
  if (header.find('=') != std::string_view::npos)
    return header;
  return {};
}

// The first match wins when a name is repeated. The pointer is into `params`, which must outlive
// it.
const std::string* find_param(const DispositionParams& params, std::string_view name) {
  for (const auto& [key, value] : params)
    if (text::ascii_iequals(key, name))
      return &value;
  return nullptr;
}

// filename*=charset'language'encoded (RFC 5987).
std::optional<std::string> extended_name(const std::string& value) {
  const auto first = value.find('\'');
  if (first == std::string::npos)
    return std::nullopt;
  const auto second = value.find('\'', first + 1);
  if (second == std::string::npos)
    return std::nullopt;
  // For "UTF-8'en'a%20b" the charset is "utf-8" and the bytes are "a b"; the language between the
  // quotes is not used.
  const std::string charset = text::ascii_lower(text::trim(std::string_view(value).substr(0, first)));
  const std::string bytes = url::percent_decode(text::trim(std::string_view(value).substr(second + 1)));

  std::string decoded;
  if (charset == "utf-8" || charset == "utf8") {
    if (!utf8::is_valid(bytes))
      return std::nullopt;
    decoded = bytes;
  } else if (charset == "iso-8859-1" || charset == "iso_8859-1" || charset == "latin1" ||
             charset == "us-ascii") {
    // A Latin-1 byte equals its code point, so E9 becomes U+00E9, two bytes in UTF-8.
    for (unsigned char byte : bytes)
      utf8::append(decoded, byte);
  } else {
    return std::nullopt;
  }
  if (text::trim(decoded).empty())
    return std::nullopt;
  return decoded;
}

std::optional<std::string> plain_name(const std::string& value) {
  std::string taken = value;
  if (value.find('%') != std::string::npos) {
    std::string decoded = url::percent_decode(value);
    // Escapes are undone only when they spell valid UTF-8 beyond ASCII: "caf%C3%A9" becomes
    // "café", but "100%25" stays as written.
    if (utf8::is_valid(decoded) && !utf8::is_ascii(decoded))
      taken = std::move(decoded);
  }
  // NOTE: servers that send a raw legacy-encoded name (GBK, Shift_JIS,
  // Windows-1252) would otherwise give a name of replacement characters.
  taken = charset::text_from_bytes(taken);
  if (text::trim(taken).empty())
    return std::nullopt;
  return taken;
}

std::string last_piece(std::string_view text) {
  const auto separator = text.find_last_of("/\\");
  return std::string(separator == std::string_view::npos ? text : text.substr(separator + 1));
}

std::string address_text(const url::Url& address) {
  const auto segments = address.path_segments();
  if (!segments || segments->empty())
    return {};
  return utf8::sanitized(url::percent_decode(segments->back()));
}

} // namespace

DispositionParams disposition_params(std::string_view header) {
  const std::string_view text = parameter_text(header);
  DispositionParams params;
  std::size_t i = 0;
  while (i < text.size()) {
    std::string name;
    while (i < text.size() && text[i] != '=') {
      // A ";" met before an "=" drops a word without a value: "a=1; flag; b=2" gives a and b. A
      // last word is kept with an empty value.
      if (text[i] == ';')
        name.clear();
      else
        name += text[i];
      ++i;
    }
    std::string value;
    if (i < text.size()) {
      ++i; // the "="
      i += leading_space(text.substr(i));
      if (i < text.size() && text[i] == '"') {
        ++i;
        while (i < text.size() && text[i] != '"') {
          // A backslash takes the next character literally, so an escaped quote does not end the
          // value.
          if (text[i] == '\\') {
            ++i;
            if (i == text.size())
              break;
          }
          value += text[i];
          ++i;
        }
        // The search starts at the closing quote, so a ";" inside the quotes stays in the value
        // and stray text after them is skipped. Without a closing quote `i` is already at the end.
        const auto semicolon = text.find(';', i);
        i = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
      } else {
        const auto semicolon = text.find(';', i);
        const auto end = semicolon == std::string_view::npos ? text.size() : semicolon;
        value = text::trim_end(text.substr(i, end - i));
        i = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
      }
    }
    const std::string_view trimmed = text::trim(name);
    if (!trimmed.empty())
      params.emplace_back(std::string(trimmed), std::move(value));
  }
  return params;
}

std::string content_disposition_name(std::optional<std::string_view> header, const url::Url& address) {
  std::optional<std::string> chosen;
  if (header) {
    const DispositionParams params = disposition_params(*header);
    // filename* wins wherever it stands in the header; filename is tried only when it is absent or
    // unreadable.
    if (const auto* value = find_param(params, "filename*"))
      chosen = extended_name(*value);
    if (!chosen)
      if (const auto* value = find_param(params, "filename"))
        chosen = plain_name(*value);
  }
  if (!chosen)
    chosen = address_text(address);
  return safe_file_name(last_piece(*chosen));
}

std::string address_file_name(const url::Url& address) {
  return safe_file_name(last_piece(address_text(address)));
}

std::string file_name_for(std::optional<std::string_view> disposition, const url::Url& address,
                          std::optional<std::string_view> preferred) {
  // A header that is present beats the preferred name even when no name can be read from it; the
  // address is used then.
  if (!disposition && preferred && !text::trim(*preferred).empty())
    return safe_file_name(*preferred);
  return content_disposition_name(disposition, address);
}

} // namespace tov::naming
