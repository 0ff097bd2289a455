#include "i18n/number.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include <fmt/format.h>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

namespace tov::i18n {

struct NumberFormat::Impl {
  icu::number::LocalizedNumberFormatter formatter;
};

NumberFormat::NumberFormat(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NumberFormat::~NumberFormat() = default;

std::shared_ptr<const NumberFormat> NumberFormat::build(std::string_view locale_id) {
  const std::string id(locale_id);
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(id, status);
  if (U_FAILURE(status) || locale.isBogus())
    locale = icu::Locale::getRoot();
  auto impl = std::make_unique<Impl>(Impl{icu::number::NumberFormatter::withLocale(locale)});
  // Probe once: a formatter that cannot format leaves the format plain.
  status = U_ZERO_ERROR;
  impl->formatter.formatInt(1, status).toString(status);
  if (U_FAILURE(status))
    return plain();
  return std::shared_ptr<const NumberFormat>(new NumberFormat(std::move(impl)));
}

std::shared_ptr<const NumberFormat> NumberFormat::plain() {
  return std::shared_ptr<const NumberFormat>(new NumberFormat(nullptr));
}

std::string NumberFormat::format_integer(std::uint64_t n) const {
  std::string digits = std::to_string(n);
  if (impl_ == nullptr)
    return digits;
  // Through the decimal text rather than formatInt, which stops at INT64_MAX.
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text =
      impl_->formatter
          .formatDecimal(icu::StringPiece(digits.data(), static_cast<int32_t>(digits.size())), status)
          .toString(status);
  if (U_FAILURE(status))
    return digits;
  std::string out;
  text.toUTF8String(out);
  return out;
}

namespace {

int clamp_decimals(int decimals) {
  return std::clamp(decimals, 0, 15);
}

// What the plain format and a failed ICU call fall back to.
std::string plain_decimal(double value, int decimals) {
  if (!std::isfinite(value))
    value = 0;
  return fmt::format("{:.{}f}", value, clamp_decimals(decimals));
}

std::string format_with(const icu::number::LocalizedNumberFormatter& formatter, double value, int decimals,
                        std::string fallback) {
  const int places = clamp_decimals(decimals);
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = formatter.precision(icu::number::Precision::fixedFraction(places))
                                      .formatDouble(value, status)
                                      .toString(status);
  if (U_FAILURE(status))
    return fallback;
  std::string out;
  text.toUTF8String(out);
  return out;
}

} // namespace

std::string NumberFormat::format_decimal(double value, int decimals) const {
  if (impl_ == nullptr || !std::isfinite(value))
    return plain_decimal(value, decimals);
  return format_with(impl_->formatter, value, decimals, plain_decimal(value, decimals));
}

std::string NumberFormat::format_percent(double fraction, int decimals) const {
  if (!std::isfinite(fraction))
    fraction = 0;
  std::string fallback = plain_decimal(fraction * 100, decimals) + "%";
  if (impl_ == nullptr)
    return fallback;
  return format_with(impl_->formatter.unit(icu::NoUnit::percent()).scale(icu::number::Scale::powerOfTen(2)),
                     fraction, decimals, std::move(fallback));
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

} // namespace

std::shared_ptr<const NumberFormat> current_number_format() {
  FormatSlot& state = slot();
  {
    std::shared_lock lock(state.lock);
    if (state.format)
      return state.format;
  }
  std::unique_lock lock(state.lock);
  if (!state.format) {
    // The regional preferences of the user are not read yet; en-US is what
    // a locale that cannot be read falls back to.
    state.format = NumberFormat::build("en-US");
  }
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

std::string format_count(std::uint64_t n) {
  return current_number_format()->format_integer(n);
}

std::string format_float(double value, int decimals) {
  return current_number_format()->format_decimal(value, decimals);
}

std::string format_percent(double fraction, int decimals) {
  return current_number_format()->format_percent(fraction, decimals);
}

} // namespace tov::i18n
