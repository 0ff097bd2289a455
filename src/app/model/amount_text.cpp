/*
 * Turns byte counts, rates and seconds into display text in two steps: choose the unit from the
 * raw value, then write the number with fixed decimals. English goes straight through fmt; other
 * languages go through the catalog templates.
 */
#include "app/model/amount_text.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "i18n/placeholder.hpp"

namespace tov::model {
namespace {

constexpr std::uint64_t k_kib = 1024;
constexpr std::uint64_t k_mib = 1024 * k_kib;
constexpr std::uint64_t k_gib = 1024 * k_mib;

struct Scaled {
  double value;
  std::string_view unit; // "{n} KB"; the English form drops the "{n} "
};

// The unit is chosen before rounding, so 1048575 bytes read "1024.00 KB". GB is the largest unit:
// 2048 GB stays in GB.
Scaled scale_size(std::uint64_t bytes) {
  if (bytes < k_mib)
    return {static_cast<double>(bytes) / k_kib, "{n} KB"};
  if (bytes < k_gib)
    return {static_cast<double>(bytes) / k_mib, "{n} MB"};
  return {static_cast<double>(bytes) / k_gib, "{n} GB"};
}

std::string amount(const Scaled& scaled, int decimals, const UiLanguage& language) {
  // substr(4) removes the four characters "{n} ", so each unit has to begin with exactly those.
  if (language.is_english())
    return fmt::format("{:.{}f} {}", scaled.value, decimals, scaled.unit.substr(4));
  return format_amount(scaled.value, decimals, scaled.unit, language);
}

// Halves away from zero; negative and NaN give 0, past the range its top.
std::uint64_t whole_seconds(double seconds) {
  // Written as a negation because comparisons with NaN are false, which sends NaN here too.
  if (!(seconds > 0))
    return 0;
  const double rounded = std::round(seconds);
  // 2^64 is exactly representable; anything from it on does not fit.
  if (rounded >= 18446744073709551616.0)
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rounded);
}

} // namespace

std::string format_amount(double value, int decimals, std::string_view english_template,
                          const UiLanguage& language) {
  const std::string number =
      i18n::isolate_bidi(i18n::left_to_right_isolate, language.decimal(value, decimals));
  return i18n::format_named(language.tr_only_in("unit", english_template), {{"n", number}});
}

std::string format_size(std::uint64_t bytes, const UiLanguage& language) {
  // Whole bytes take no decimals, and the exact count lets the catalog choose the plural form.
  if (bytes < k_kib) {
    if (language.is_english())
      return fmt::format("{} Bytes", bytes);
    return language.plural(bytes, "{n} byte", "{n} bytes");
  }
  return amount(scale_size(bytes), 2, language);
}

std::string format_size_fine(std::uint64_t bytes, const UiLanguage& language) {
  return amount(scale_size(bytes), 3, language);
}

std::string format_speed(double bytes_per_second, const UiLanguage& language) {
  // An infinite rate also becomes 0 and shows as "0.000 KB/sec".
  if (!std::isfinite(bytes_per_second) || bytes_per_second < 0)
    bytes_per_second = 0;
  if (bytes_per_second >= static_cast<double>(k_mib))
    return amount({bytes_per_second / k_mib, "{n} MB/sec"}, 3, language);
  return amount({bytes_per_second / k_kib, "{n} KB/sec"}, 3, language);
}

std::string format_duration(double seconds, const UiLanguage& language) {
  // Rounding comes before the split, so 59.6 becomes 60 and reads "1 min 0 sec", not "60 sec".
  const std::uint64_t t = whole_seconds(seconds);
  // For 3725 seconds this gives 1, 2 and 5. From an hour on the seconds are dropped, leaving "1
  // hour(s) 2 min".
  const std::uint64_t h = t / 3600, m = t % 3600 / 60, s = t % 60;
  if (language.is_english()) {
    if (t < 60)
      return fmt::format("{} sec", s);
    if (t < 3600)
      return fmt::format("{} min {} sec", m, s);
    return fmt::format("{} hour(s) {} min", h, m);
  }
  const std::string hours = language.count(h), minutes = language.count(m), secs = language.count(s);
  if (t < 60)
    return i18n::format_named(language.tr("{s} sec"), {{"s", secs}});
  if (t < 3600)
    return i18n::format_named(language.tr("{m} min {s} sec"), {{"m", minutes}, {"s", secs}});
  return i18n::format_named(language.tr("{h} hour(s) {m} min"), {{"h", hours}, {"m", minutes}});
}

} // namespace tov::model
