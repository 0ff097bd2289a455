/*
 * Makes UTF-8 text from bytes whose encoding is unknown. text_from_bytes keeps valid UTF-8, else
 * lets uchardet guess a charset and ICU convert from it; when either gives nothing, the bytes are
 * sanitized, so it has text to return in each case.
 */
#include "engine/core/charset.hpp"

#include <memory>
#include <vector>

#include <uchardet/uchardet.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include "base/utf8.hpp"

namespace tov::charset {
namespace {

struct DetectorDeleter {
  void operator()(uchardet* d) const { uchardet_delete(d); }
};
struct ConverterDeleter {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

constexpr std::size_t k_max_bytes = 1 << 20;

} // namespace

std::optional<std::string> detect(std::string_view bytes) {
  std::unique_ptr<uchardet, DetectorDeleter> detector(uchardet_new());
  if (!detector || uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0)
    return std::nullopt;
  // Tells uchardet that no more data follows; the charset is asked for only after that, and an
  // empty name means it has no guess.
  uchardet_data_end(detector.get());
  const char* name = uchardet_get_charset(detector.get());
  if (name == nullptr || *name == '\0')
    return std::nullopt;
  return std::string(name);
}

std::optional<std::string> to_utf8(std::string_view bytes, std::string_view charset) {
  // Names and header values only; the length must also fit ICU's counts.
  if (bytes.size() > k_max_bytes)
    return std::nullopt;
  // ucnv_open needs a zero-terminated name, which a string_view does not promise.
  const std::string name(charset);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterDeleter> converter(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status) || !converter)
    return std::nullopt;
  // Stop at the first byte sequence the charset does not define instead of
  // putting a substitute in: a wrong guess must not pass for a name.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status))
    return std::nullopt;
  // Two units for each byte and four to spare; at the 1 MiB limit that is 2097156, still within
  // int32_t.
  std::vector<UChar> units(bytes.size() * 2 + 4);
  const auto length = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()),
                                    bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  // The warning means the text filled the buffer to its last unit; U_FAILURE does not cover
  // warnings, so it is tested apart.
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
    return std::nullopt;
  std::string out;
  icu::UnicodeString(units.data(), length).toUTF8String(out);
  return out;
}

std::string text_from_bytes(std::string_view bytes) {
  if (utf8::is_valid(bytes))
    return std::string(bytes);
  if (auto guessed = detect(bytes))
    if (auto text = to_utf8(bytes, *guessed))
      return *text;
  return utf8::sanitized(bytes);
}

} // namespace tov::charset
