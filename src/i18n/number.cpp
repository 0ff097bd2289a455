#include "i18n/number.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include "base/utf8.hpp"
#include "i18n/i18n.hpp"
#include "i18n/locale.hpp"
#include "i18n/percent_affixes.hpp"

namespace tov::i18n {

// Places of a fraction a format writes, at most.
constexpr int max_places = 15;

struct NumberFormat::Impl {
  // NOTE: one formatter per fraction length, made once: a formatter made
  // per call never reaches ICU's compiled fast path and reloads the locale
  // data every time (tens of microseconds a number).
  std::array<icu::number::LocalizedNumberFormatter, max_places + 1> by_places;
  std::optional<std::string> group_override;
  std::optional<std::string> decimal_override;

  explicit Impl(const icu::Locale& locale) {
    const auto base = icu::number::NumberFormatter::withLocale(locale);
    for (int places = 0; places <= max_places; ++places)
      by_places[places] = base.precision(icu::number::Precision::fixedFraction(places));
  }
};

NumberFormat::NumberFormat(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NumberFormat::~NumberFormat() = default;

namespace {

int clamp_decimals(int decimals) {
  return std::clamp(decimals, 0, max_places);
}

std::string utf8_of(const icu::UnicodeString& text, int32_t start, int32_t limit) {
  std::string out;
  text.tempSubStringBetween(start, limit).toUTF8String(out);
  return out;
}

std::string text_of(char32_t c) {
  std::string out;
  utf8::append(out, c);
  return out;
}

struct Span {
  int32_t field;
  int32_t start;
  int32_t limit;
};

// The locale's rendering of `decimal` with its pieces routed: signs apart,
// separators replaced by the overrides.
std::optional<NumberParts> route(const NumberFormat::Impl& impl, std::string_view decimal) {
  const std::size_t point = decimal.find('.');
  const int places = point == std::string_view::npos ? 0 : static_cast<int>(decimal.size() - point - 1);
  if (places > max_places)
    return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const icu::number::FormattedNumber formatted = impl.by_places[places].formatDecimal(
      icu::StringPiece(decimal.data(), static_cast<int32_t>(decimal.size())), status);
  const icu::UnicodeString text = formatted.toTempString(status);
  if (U_FAILURE(status))
    return std::nullopt;

  std::vector<Span> spans;
  icu::ConstrainedFieldPosition position;
  position.constrainCategory(UFIELD_CATEGORY_NUMBER);
  while (formatted.nextPosition(position, status) && U_SUCCESS(status)) {
    const int32_t field = position.getField();
    if (field == UNUM_INTEGER_FIELD || field == UNUM_FRACTION_FIELD ||
        field == UNUM_GROUPING_SEPARATOR_FIELD || field == UNUM_DECIMAL_SEPARATOR_FIELD ||
        field == UNUM_SIGN_FIELD)
      spans.push_back({field, position.getStart(), position.getLimit()});
  }
  if (U_FAILURE(status))
    return std::nullopt;

  // The digits run from the first integer digit to the last digit or
  // separator; a sign's prefix or suffix goes whole to the sign text, with
  // any direction marks around the sign itself.
  int32_t digits_start = text.length();
  int32_t digits_limit = 0;
  for (const Span& span : spans) {
    if (span.field == UNUM_SIGN_FIELD)
      continue;
    digits_start = std::min(digits_start, span.start);
    digits_limit = std::max(digits_limit, span.limit);
  }
  auto has_sign_in = [&](int32_t from, int32_t to) {
    return std::any_of(spans.begin(), spans.end(), [&](const Span& s) {
      return s.field == UNUM_SIGN_FIELD && s.start >= from && s.limit <= to;
    });
  };

  NumberParts parts;
  bool have_integer = false;
  bool have_group = false;
  bool have_decimal = false;
  for (const Span& span : spans) {
    if (span.field == UNUM_INTEGER_FIELD && !have_integer) {
      parts.integer = utf8_of(text, span.start, span.limit);
      have_integer = true;
    }
  }

  int32_t pos = 0;
  if (digits_start < text.length() && has_sign_in(0, digits_start)) {
    parts.sign = utf8_of(text, 0, digits_start);
    pos = digits_start;
  }
  int32_t end = text.length();
  std::string suffix_sign;
  if (digits_limit > 0 && has_sign_in(digits_limit, text.length())) {
    suffix_sign = utf8_of(text, digits_limit, text.length());
    end = digits_limit;
  }
  while (pos < end) {
    const auto found = std::find_if(spans.begin(), spans.end(), [&](const Span& s) {
      return s.start == pos && s.limit > pos &&
             (s.field == UNUM_GROUPING_SEPARATOR_FIELD || s.field == UNUM_DECIMAL_SEPARATOR_FIELD ||
              s.field == UNUM_SIGN_FIELD);
    });
    if (found == spans.end()) {
      const int32_t next = text.moveIndex32(pos, 1);
      parts.number += utf8_of(text, pos, next);
      pos = next;
      continue;
    }
    const std::string piece = utf8_of(text, found->start, found->limit);
    if (found->field == UNUM_SIGN_FIELD) {
      parts.sign += piece;
    } else if (found->field == UNUM_GROUPING_SEPARATOR_FIELD) {
      if (!have_group)
        parts.group = piece;
      have_group = true;
      parts.number += impl.group_override.value_or(piece);
    } else {
      if (!have_decimal)
        parts.decimal = piece;
      have_decimal = true;
      parts.number += impl.decimal_override.value_or(piece);
    }
    pos = found->limit;
  }
  parts.sign += suffix_sign;
  return parts;
}

// The decimal's own text: ASCII digits, "." and the sign.
NumberParts plain_parts(std::string_view decimal) {
  NumberParts parts;
  parts.number = std::string(decimal);
  return parts;
}

} // namespace

std::optional<std::string> decimal_from_float(double value, int decimals) {
  if (!std::isfinite(value))
    return std::nullopt;
  std::string text = fmt::format("{:.{}f}", value, clamp_decimals(decimals));
  if (text.starts_with('-') && text.find_first_of("123456789") == std::string::npos)
    text.erase(0, 1);
  return text;
}

std::shared_ptr<const NumberFormat> NumberFormat::build(std::string_view locale_id) {
  return build(LocalePreferences{std::string(locale_id), no_separator, unset_separator});
}

std::shared_ptr<const NumberFormat> NumberFormat::build(const LocalePreferences& preferences) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(preferences.locale_id, status);
  if (U_FAILURE(status) || locale.isBogus())
    locale = icu::Locale::getRoot();
  auto impl = std::make_unique<Impl>(locale);
  // The probe shows the locale's digits and separators; a formatter that
  // cannot format leaves the format plain.
  const std::optional<NumberParts> probe = route(*impl, "-1234567.5");
  if (!probe)
    return plain();
  const bool latin = !probe->integer.empty() && probe->integer[0] >= '0' && probe->integer[0] <= '9';

  if (latin) {
    if (preferences.decimal != no_separator && text_of(preferences.decimal) != probe->decimal)
      impl->decimal_override = text_of(preferences.decimal);
    std::string group = probe->group;
    if (preferences.group == no_separator)
      group.clear();
    else if (preferences.group != unset_separator)
      group = text_of(preferences.group);
    if (group != probe->group)
      impl->group_override = group;
    const std::string decimal = impl->decimal_override.value_or(probe->decimal);
    if (group == decimal) {
      // The two cannot be told apart: they trade places when only the
      // decimal one was chosen, else digits go ungrouped.
      const bool traded = preferences.group == unset_separator && impl->decimal_override;
      impl->group_override = traded ? probe->decimal : std::string();
    }
  }

  auto format = std::shared_ptr<NumberFormat>(new NumberFormat(std::move(impl)));
  const PercentAffixes affixes = percent_affixes(preferences.locale_id, latin);
  format->percent_prefix_ = affixes.prefix;
  format->percent_suffix_ = affixes.suffix;
  return format;
}

std::shared_ptr<const NumberFormat> NumberFormat::plain() {
  return std::shared_ptr<const NumberFormat>(new NumberFormat(nullptr));
}

NumberParts NumberFormat::format_decimal_parts(std::string_view decimal) const {
  if (impl_ == nullptr)
    return plain_parts(decimal);
  return route(*impl_, decimal).value_or(plain_parts(decimal));
}

std::string NumberFormat::format_fixed(std::string_view decimal) const {
  NumberParts parts = format_decimal_parts(decimal);
  return std::move(parts.sign) + parts.number;
}

std::string NumberFormat::format_integer(std::uint64_t n) const {
  // Through the decimal text rather than formatInt, which stops at INT64_MAX.
  return format_fixed(std::to_string(n));
}

std::string NumberFormat::format_decimal(double value, int decimals) const {
  return format_fixed(decimal_from_float(std::isfinite(value) ? value : 0.0, decimals).value_or("0"));
}

std::string NumberFormat::format_percent(double fraction, int decimals) const {
  if (!std::isfinite(fraction))
    fraction = 0;
  const std::string decimal = decimal_from_float(fraction * 100, decimals).value_or("0");
  NumberParts parts = format_decimal_parts(decimal);
  return parts.sign + percent_prefix_ + parts.number + percent_suffix_;
}

std::string NumberFormat::percent_text(double fraction, int decimals) const {
  // No number to show: a fraction that is none, or one too large to scale
  // to a percentage (x 100 overflows), which shows as "NaN" too.
  if (!std::isfinite(fraction * 100)) {
    const char* text = !std::isinf(fraction) ? "NaN" : fraction < 0 ? "-\u221E" : "\u221E";
    return percent_prefix_ + text + percent_suffix_;
  }
  return format_percent(fraction, decimals);
}

namespace {

struct FormatSlot {
  std::shared_mutex lock;
  std::shared_ptr<const NumberFormat> format; // guarded by lock
  std::uint64_t generation = 0;               // guarded by lock
};

FormatSlot& slot() {
  static FormatSlot state;
  return state;
}

bool english_ui() {
  return current_language_code() == "en";
}

} // namespace

std::shared_ptr<const NumberFormat> current_number_format() {
  FormatSlot& state = slot();
  {
    std::shared_lock lock(state.lock);
    if (state.format)
      return state.format;
  }
  // No language has installed its format yet (another thread may be doing
  // it now): build the one the current language will install, so that no
  // caller ever sees another language's separators meanwhile.
  auto format =
      number_format_for_language(current_language_code(), system_locale_name(), system_locale_preferences());
  std::unique_lock lock(state.lock);
  if (!state.format)
    state.format = std::move(format);
  return state.format;
}

void install_number_format(std::shared_ptr<const NumberFormat> format, std::uint64_t generation) {
  FormatSlot& state = slot();
  std::shared_ptr<const NumberFormat> old;
  {
    std::unique_lock lock(state.lock);
    if (generation < state.generation)
      return;
    state.generation = generation;
    old = std::exchange(state.format, std::move(format));
  }
  // `old` is released here, outside the lock.
}

std::shared_ptr<const NumberFormat> number_format_for_language(std::string_view code,
                                                               std::string_view system_locale,
                                                               const LocalePreferences& system) {
  if (base_language(system_locale) == base_language(code))
    return NumberFormat::build(system);
  return NumberFormat::build(locale_preferences_for(code));
}

std::string format_count(std::uint64_t n) {
  if (english_ui())
    return std::to_string(n);
  return current_number_format()->format_integer(n);
}

std::string format_decimal(double value, int decimals) {
  if (english_ui()) {
    if (std::isnan(value))
      return "NaN";
    if (std::isinf(value))
      return value < 0 ? "-inf" : "inf";
    return fmt::format("{:.{}f}", value, clamp_decimals(decimals));
  }
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value < 0 ? "-\u221E" : "\u221E";
  return current_number_format()->format_decimal(value, decimals);
}

std::string format_percent(double fraction, int decimals) {
  if (english_ui())
    return format_decimal(fraction * 100, decimals) + "%";
  return current_number_format()->percent_text(fraction, decimals);
}

} // namespace tov::i18n
