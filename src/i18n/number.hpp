#pragma once
// Number formats of the interface language. A format is immutable once
// built and shared by reference count; the one in effect sits in a
// process-wide slot that a language change replaces.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/locale.hpp"

namespace tov::i18n {

// One number as the locale writes it. The sign is kept apart so that it
// always stands in front, also where the locale's pattern puts it behind.
// `integer`, `group` and `decimal` are the first such parts the locale data
// wrote (before any override): the builder's probe reads them.
struct NumberParts {
  std::string sign;
  std::string number;
  std::string integer;
  std::string group;
  std::string decimal;
};

class NumberFormat {
public:
  // A format from the locale data of a BCP 47 locale id ("en-US",
  // "ar-EG-u-nu-latn") with the locale's own separators. An id the locale
  // data cannot serve gives the root locale's format. Never fails.
  static std::shared_ptr<const NumberFormat> build(std::string_view locale_id);
  // The same with the user's separators: they apply only where the locale
  // writes Latin digits; a group separator equal to the decimal separator
  // turns grouping off (or trades places with the locale's decimal one).
  static std::shared_ptr<const NumberFormat> build(const LocalePreferences& preferences);
  // ASCII digits, no grouping.
  static std::shared_ptr<const NumberFormat> plain();

  ~NumberFormat();
  NumberFormat(const NumberFormat&) = delete;
  NumberFormat& operator=(const NumberFormat&) = delete;

  bool is_plain() const { return impl_ == nullptr; }
  // n as a whole number in the locale's digits with its group separators.
  // Any thread.
  std::string format_integer(std::uint64_t n) const;
  // value with exactly `decimals` decimals (rounded half to even), in the
  // locale's digits and separators; a value that rounds to zero shows no
  // minus. A value that is not finite shows as zero. Any thread.
  std::string format_decimal(double value, int decimals) const;
  // fraction x 100 with exactly `decimals` decimals between the locale's
  // percent affixes, the sign first ("45.00%", "45,00 %", "-%12,5").
  // Any thread.
  std::string format_percent(double fraction, int decimals) const;
  // A percentage as the interface shows it outside English: where there is
  // no number ("NaN", an infinity, or a fraction too large to scale), "NaN",
  // "\u221E" or "-\u221E" between the affixes; else `format_percent`.
  std::string percent_text(double fraction, int decimals) const;

  // A decimal text ("-1234.50": an optional sign, ASCII digits, an optional
  // "." and fraction digits, which are all kept) in the locale's form.
  NumberParts format_decimal_parts(std::string_view decimal) const;
  // Sign text then number text.
  std::string format_fixed(std::string_view decimal) const;

  const std::string& percent_prefix() const { return percent_prefix_; }
  const std::string& percent_suffix() const { return percent_suffix_; }

  // The locale data's formatter and the overrides; opaque outside number.cpp.
  struct Impl;

private:
  explicit NumberFormat(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::string percent_prefix_;
  std::string percent_suffix_ = "%";
};

// `value` printed with exactly `decimals` decimals (the exact binary value
// rounded, ties to even), as a decimal text for format_fixed; a minus that
// would stand before only zeros is dropped. None for NaN and infinities.
std::optional<std::string> decimal_from_float(double value, int decimals);

// The format in effect, filled on first use from the system's preferences.
// Callers keep the reference as long as they need it; a language change
// does not invalidate it.
std::shared_ptr<const NumberFormat> current_number_format();

// Replaces the format in effect (language activation). `generation` orders
// concurrent activations: a format built for an older activation than the
// one installed is dropped, so the format always follows the last language.
void install_number_format(std::shared_ptr<const NumberFormat> format, std::uint64_t generation);

// The format a UI language uses: the system's preferences when the system's
// locale is of the same language (the user's own separators then apply),
// else the language's standard format.
std::shared_ptr<const NumberFormat> number_format_for_language(std::string_view code,
                                                               std::string_view system_locale,
                                                               const LocalePreferences& system);

inline std::string format_integer(const NumberFormat& format, std::uint64_t n) {
  return format.format_integer(n);
}

// The same in the format in effect. While the interface is in English
// ("en" exactly) they print plain ASCII digits without grouping: "1234567",
// "-0.00", "12.5%", "NaN", "inf".
std::string format_count(std::uint64_t n);
std::string format_decimal(double value, int decimals);
std::string format_percent(double fraction, int decimals);

} // namespace tov::i18n
