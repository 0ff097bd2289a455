#pragma once
// Cardinal plural rules of a language (CLDR, through the locale data) and
// the list of forms a plural translation of that language holds.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tov::i18n {

// In code order: a plural translation lists its forms in this order.
enum class PluralCategory : std::uint8_t { zero, one, two, few, many, other };

class PluralRules {
public:
  // The rules of a BCP 47 locale id ("fr", "pt-PT"); nullptr when the locale
  // data cannot be opened.
  static std::unique_ptr<PluralRules> for_locale(std::string_view locale_id);

  ~PluralRules();
  PluralRules(const PluralRules&) = delete;
  PluralRules& operator=(const PluralRules&) = delete;

  PluralCategory category(std::uint64_t n) const;

  // The categories that the counts 0 to 1000 reach, sorted by code: the
  // forms of a plural translation, in order.
  std::span<const PluralCategory> forms() const { return forms_; }

  // Which form of a plural translation serves n: the position of its
  // category, else the position of few (a count past 1000 may reach a
  // category the list lacks), else the last position (0 for no forms).
  std::size_t form_index(std::uint64_t n) const;

private:
  struct Impl;
  explicit PluralRules(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::vector<PluralCategory> forms_;
};

} // namespace tov::i18n
