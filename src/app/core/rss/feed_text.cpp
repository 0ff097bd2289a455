/*
 * Finds out which character set a feed is in and returns its text as UTF-8 without a byte order
 * mark. feed_utf8 collects the candidate names in order of trust and runs each through a strict
 * ICU conversion, so a wrong name fails and the next is tried. Plain UTF-8, a guessed character
 * set and finally replacement of bad bytes follow, which is why it has no error result. charset_of
 * and declared_encoding only extract names and do not check that they are known.
 */
#include "app/core/rss/feed_text.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "engine/core/charset.hpp"

namespace tov::rss {
namespace {

// Lets unique_ptr close the converter on every return path of convert.
struct ConverterDeleter {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// The bytes read in `charset`; none when ICU does not know the name or the
// bytes are not valid in it.
std::optional<std::string> convert(std::string_view bytes, const std::string& charset) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterDeleter> converter(ucnv_open(charset.c_str(), &status));
  if (U_FAILURE(status) || !converter)
    return std::nullopt;
  // ICU's default is to put a substitute character in place of bad bytes and report success. With
  // STOP they become an error, which is what lets feed_utf8 reject a wrong character set.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status))
    return std::nullopt;
  icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(), status);
  if (U_FAILURE(status))
    return std::nullopt;
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::optional<std::string> from_mark(std::string_view b) {
  auto starts = [&](std::string_view mark) { return b.starts_with(mark); };
  if (starts("\xEF\xBB\xBF"))
    return "UTF-8";
  // The length is given because the literal starts with zero bytes; built from a plain C string,
  // the view would be empty and match any input.
  if (starts(std::string_view("\x00\x00\xFE\xFF", 4)))
    return "UTF-32BE";
  // Must be tested before UTF-16LE, whose mark FF FE is also the start of this one.
  if (starts(std::string_view("\xFF\xFE\x00\x00", 4)))
    return "UTF-32LE";
  if (starts("\xFE\xFF"))
    return "UTF-16BE";
  if (starts("\xFF\xFE"))
    return "UTF-16LE";
  return std::nullopt;
}

// "<?" in UTF-16 or UTF-32 without a mark.
std::optional<std::string> from_first_bytes(std::string_view b) {
  // The size is passed along because the patterns contain zero bytes. In UTF-16LE, for example,
  // "<?" is 3C 00 3F 00.
  auto starts = [&](const char* bytes, std::size_t size) {
    return b.starts_with(std::string_view(bytes, size));
  };
  if (starts("<\0\0\0?\0\0\0", 8))
    return "UTF-32LE";
  if (starts("\0\0\0<\0\0\0?", 8))
    return "UTF-32BE";
  if (starts("<\0?\0", 4))
    return "UTF-16LE";
  if (starts("\0<\0?", 4))
    return "UTF-16BE";
  return std::nullopt;
}

// A character set of 16- or 32-bit units: believed only where the first
// bytes show such units, for ASCII-readable bytes read that way would pass
// for valid text.
bool is_wide(std::string_view charset) {
  std::string name = text::ascii_lower(charset);
  // Spellings with and without hyphens compare equal: "UTF-16LE" and "utf16le" both count as wide.
  std::erase(name, '-');
  return name.starts_with("utf16") || name.starts_with("utf32") || name.starts_with("ucs2") ||
         name.starts_with("ucs4");
}

// A mark in any Unicode encoding is U+FEFF once converted, and that is EF BB BF in UTF-8, so one
// test serves them all.
std::string without_mark(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF"))
    text.erase(0, 3);
  return text;
}

} // namespace

std::optional<std::string> charset_of(std::string_view content_type) {
  std::string lowered = text::ascii_lower(content_type);
  std::size_t at = 0;
  while ((at = lowered.find(';', at)) != std::string::npos) {
    ++at;
    std::string_view param = text::trim_ascii(std::string_view(content_type).substr(at));
    // Only the parameter's name is compared without regard to case; the value is returned as
    // written. 'text/xml; a=b; Charset="utf-8"' gives utf-8.
    if (!text::ascii_lower(param.substr(0, 8)).starts_with("charset="))
      continue;
    std::string_view value = param.substr(8);
    // param still runs to the end of the header, so later parameters are cut off before the value
    // is trimmed and unquoted.
    value = value.substr(0, value.find(';'));
    value = text::trim_ascii(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // An empty value does not end the search; a later charset parameter may still supply one.
    if (!value.empty())
      return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::string> declared_encoding(std::string_view bytes) {
  if (!bytes.starts_with("<?xml"))
    return std::nullopt;
  // Limits the search to the declaration, so "encoding" further down in the feed is not mistaken
  // for it. Without a closing "?>" the whole text is searched.
  std::string_view head = bytes.substr(0, bytes.find("?>"));
  std::size_t at = head.find("encoding");
  if (at == std::string_view::npos)
    return std::nullopt;
  std::string_view rest = text::trim_ascii(head.substr(at + 8));
  if (!rest.starts_with('='))
    return std::nullopt;
  rest = text::trim_ascii(rest.substr(1));
  if (rest.empty() || (rest.front() != '"' && rest.front() != '\''))
    return std::nullopt;
  // The closing quote must be the same character as the opening one. A position of 1 means nothing
  // stands between them, which counts as no declaration.
  std::size_t close = rest.find(rest.front(), 1);
  if (close == std::string_view::npos || close == 1)
    return std::nullopt;
  return std::string(rest.substr(1, close - 1));
}

std::string feed_utf8(std::string_view bytes, std::optional<std::string_view> http_charset) {
  const std::optional<std::string> mark = from_mark(bytes);
  const std::optional<std::string> family = from_first_bytes(bytes);
  std::vector<std::string> named;
  if (mark)
    named.push_back(*mark);
  if (http_charset && !http_charset->empty())
    named.emplace_back(*http_charset);
  if (family)
    named.push_back(*family);
  if (auto declared = declared_encoding(bytes))
    named.push_back(*declared);
  for (const std::string& charset : named) {
    // A document that can be read as ASCII may still claim "utf-16" in its header or declaration.
    // Such a claim is skipped unless the first bytes or a 16- or 32-bit mark support it; a UTF-8
    // mark does not.
    if (is_wide(charset) && !family && !(mark && is_wide(*mark)))
      continue;
    if (auto text = convert(bytes, charset))
      return without_mark(std::move(*text));
  }
  // Reached only when no name was given or none fitted. This goes before detection, so valid UTF-8
  // is never left to a guess.
  if (utf8::is_valid(bytes))
    return without_mark(std::string(bytes));
  if (auto guessed = charset::detect(bytes))
    if (auto text = convert(bytes, *guessed))
      return without_mark(std::move(*text));
  return without_mark(utf8::sanitized(bytes));
}

} // namespace tov::rss
