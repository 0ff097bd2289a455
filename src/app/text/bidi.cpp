/*
 * Prepares a line for shaping: `to_utf16` converts it, and `visual_runs` splits the result into
 * runs, given a base direction such as `paragraph_direction` returns. ICU counts lengths in
 * `int32_t`, so both check the size before narrowing it. Failures come back as `TextError` values.
 */
#include "app/text/bidi.hpp"

#include <climits>
#include <memory>

#include <unicode/ubidi.h>
#include <unicode/ustring.h>

#include "i18n/language.hpp"

namespace tov::text {
namespace {

struct BidiClose {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};

} // namespace

Direction paragraph_direction(std::string_view language_code) {
  return i18n::language_is_rtl(language_code) ? Direction::rtl : Direction::ltr;
}

std::expected<std::u16string, TextError> to_utf16(std::string_view utf8) {
  if (utf8.size() > std::size_t(INT32_MAX / 2))
    return std::unexpected(TextError::bad_text);
  // One unit per byte is always enough: one to three UTF-8 bytes become one unit, four become two.
  // The surplus is cut off below.
  std::u16string out(utf8.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), int32_t(out.size()), &length, utf8.data(), int32_t(utf8.size()), &status);
  if (U_FAILURE(status))
    return std::unexpected(TextError::bad_text);
  out.resize(std::size_t(length));
  return out;
}

std::expected<std::vector<VisualRun>, TextError> visual_runs(std::u16string_view line, Direction paragraph) {
  if (line.size() > std::size_t(INT32_MAX))
    return std::unexpected(TextError::bad_text);
  if (line.empty())
    return std::vector<VisualRun>{};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, BidiClose> bidi(ubidi_openSized(int32_t(line.size()), 0, &status));
  if (U_FAILURE(status))
    return std::unexpected(TextError::bidi_failed);
  // An explicit level, so the line's own first letters do not decide its base direction.
  const UBiDiLevel level = paragraph == Direction::rtl ? 1 : 0;
  ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(line.data()), int32_t(line.size()), level, nullptr,
                &status);
  // ICU calls do nothing once `status` holds a failure, so the check below covers `ubidi_setPara`
  // too.
  const int32_t count = ubidi_countRuns(bidi.get(), &status);
  if (U_FAILURE(status))
    return std::unexpected(TextError::bidi_failed);
  std::vector<VisualRun> runs;
  runs.reserve(std::size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    int32_t start = 0;
    int32_t length = 0;
    // `start` is a logical offset although `i` counts from the left: three Latin letters, a space
    // and three Hebrew letters in an rtl paragraph give [3,7) rtl, then [0,3) ltr.
    const UBiDiDirection dir = ubidi_getVisualRun(bidi.get(), i, &start, &length);
    runs.push_back({std::size_t(start), std::size_t(start + length),
                    dir == UBIDI_RTL ? Direction::rtl : Direction::ltr});
  }
  return runs;
}

} // namespace tov::text
