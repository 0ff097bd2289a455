#pragma once
// Number formats of the interface language. A format is immutable once
// built and shared by reference count; the one in effect sits in a
// process-wide slot that a language change replaces.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tov::i18n {

class NumberFormat {
public:
  // A format from the locale data of a BCP 47 locale id ("en-US",
  // "ar-EG-u-nu-latn"). An id the locale data cannot serve gives the plain
  // format. Never fails.
  static std::shared_ptr<const NumberFormat> build(std::string_view locale_id);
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
  // locale's digits and separators. Any thread.
  std::string format_decimal(double value, int decimals) const;
  // fraction x 100 in the locale's percent pattern with exactly `decimals`
  // decimals ("45.00%", "45,00 %"). Any thread.
  std::string format_percent(double fraction, int decimals) const;

private:
  struct Impl;
  explicit NumberFormat(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The format in effect, filled on first use. Callers keep the reference as
// long as they need it; a language change does not invalidate it.
std::shared_ptr<const NumberFormat> current_number_format();

// Replaces the format in effect (language activation). `generation` orders
// concurrent activations: a format built for an older activation than the
// one installed is dropped, so the format always follows the last language.
void install_number_format(std::shared_ptr<const NumberFormat> format, std::uint64_t generation);

inline std::string format_integer(const NumberFormat& format, std::uint64_t n) {
  return format.format_integer(n);
}

// The same in the format in effect.
std::string format_count(std::uint64_t n);
std::string format_float(double value, int decimals);
std::string format_percent(double fraction, int decimals);

} // namespace tov::i18n
