#pragma once
// The interface language as the list's texts use it: its catalog, its plural
// rule and its number format, taken together so that a text is built from
// one language even while another thread changes the current one. The texts
// take it as a parameter (defaulting to the current language), which also
// lets a caller build them in a language other than the current one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "i18n/language.hpp"
#include "i18n/number.hpp"

namespace tov::model {

class UiLanguage {
public:
  // The program's current language and number format.
  static UiLanguage current();
  // The language at `index` of `state`, numbers in `numbers`. `state` must
  // outlive this object and every text view it hands out.
  UiLanguage(const i18n::TranslationState& state, std::size_t index,
             std::shared_ptr<const i18n::NumberFormat> numbers);

  // The code is exactly "en": amounts take their fixed English forms.
  bool is_english() const { return english_; }

  std::string_view tr(std::string_view text) const;
  std::string_view tr_in(std::string_view context, std::string_view text) const;
  // Only a translation under `context` serves; else `text`.
  std::string_view tr_only_in(std::string_view context, std::string_view text) const;
  // The plural form for `count` with {n} filled by the count in a
  // left-to-right isolate.
  std::string plural(std::uint64_t count, std::string_view singular, std::string_view plural) const;

  std::string count(std::uint64_t n) const { return numbers_->format_integer(n); }
  std::string decimal(double value, int decimals) const { return numbers_->format_decimal(value, decimals); }
  std::string percent(double fraction, int decimals) const {
    return numbers_->format_percent(fraction, decimals);
  }

private:
  const i18n::TranslationState* state_;
  std::size_t index_;
  std::shared_ptr<const i18n::NumberFormat> numbers_;
  bool english_;
};

// The current language's code is exactly "en".
bool ui_is_english();

} // namespace tov::model
