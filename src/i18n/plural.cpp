/*
 * Maps a count to the plural category ICU gives it, and that category to a position in a
 * translation's list of forms. Construction runs category over a range of counts to collect the
 * forms a language uses; form_index later looks up a count's category in that same list. The list
 * is not changed after construction.
 */
#include "i18n/plural.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

namespace tov::i18n {

struct PluralRules::Impl {
  std::unique_ptr<icu::PluralRules> rules;
  // Plural operands come from the formatted quantity; an integer formatter
  // keeps counts past 2^53 exact.
  icu::number::LocalizedNumberFormatter operands =
      icu::number::NumberFormatter::withLocale(icu::Locale::getRoot())
          .precision(icu::number::Precision::integer())
          .grouping(UNUM_GROUPING_OFF);
};

// category reads impl_, so the rules must already be in place when the constructor body runs.
// English finds other at 0 and one at 1; sorting turns that into one, other, so form_index(1) is 0
// and form_index(5) is 1.
PluralRules::PluralRules(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  for (std::uint64_t n = 0; n <= 1000; ++n) {
    const PluralCategory c = category(n);
    if (std::find(forms_.begin(), forms_.end(), c) == forms_.end())
      forms_.push_back(c);
  }
  std::sort(forms_.begin(), forms_.end());
}

// Defined here because destroying the unique_ptr needs Impl to be a complete type.
PluralRules::~PluralRules() = default;

std::unique_ptr<PluralRules> PluralRules::for_locale(std::string_view locale_id) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(std::string(locale_id), status);
  if (U_FAILURE(status) || locale.isBogus())
    return nullptr;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, UPLURAL_TYPE_CARDINAL, status));
  if (U_FAILURE(status) || rules == nullptr)
    return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->rules = std::move(rules);
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<PluralRules>(new PluralRules(std::move(impl)));
}

PluralCategory PluralRules::category(std::uint64_t n) const {
  static constexpr std::array<std::pair<const char*, PluralCategory>, 5> keywords{{
      {"zero", PluralCategory::zero},
      {"one", PluralCategory::one},
      {"two", PluralCategory::two},
      {"few", PluralCategory::few},
      {"many", PluralCategory::many},
  }};
  // The count goes to ICU as decimal text, since a double cannot hold a value such as
  // 9007199254740993.
  const std::string digits = std::to_string(n);
  UErrorCode status = U_ZERO_ERROR;
  const icu::number::FormattedNumber number = impl_->operands.formatDecimal(
      icu::StringPiece(digits.data(), static_cast<int32_t>(digits.size())), status);
  if (U_FAILURE(status))
    return PluralCategory::other;
  const icu::UnicodeString keyword = impl_->rules->select(number, status);
  if (U_FAILURE(status))
    return PluralCategory::other;
  for (const auto& [name, cat] : keywords)
    if (keyword == icu::UnicodeString(name, -1, US_INV))
      return cat;
  // Reached for the keyword "other", which the table leaves out, and for a keyword it does not
  // know.
  return PluralCategory::other;
}

std::size_t PluralRules::form_index(std::uint64_t n) const {
  auto position = [&](PluralCategory c) { return std::find(forms_.begin(), forms_.end(), c); };
  auto it = position(category(n));
  if (it == forms_.end())
    it = position(PluralCategory::few);
  // With forms one and other, a count whose category is many finds neither many nor few and gets
  // position 1. The last form is other whenever the list has it, as other sorts highest.
  if (it == forms_.end())
    return forms_.empty() ? 0 : forms_.size() - 1;
  return static_cast<std::size_t>(it - forms_.begin());
}

} // namespace tov::i18n
