/*
 * Serves texts in one language by holding a translation state, a language index and a number
 * format from construction on. tr, tr_in and tr_only_in differ just in the keys they look up;
 * without a translation they return the caller's own view, so the argument has to live as long as
 * the result.
 */
#include "app/model/ui_language.hpp"

#include <utility>

#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::model {

UiLanguage UiLanguage::current() {
  return UiLanguage(i18n::global_state(), i18n::current_language_index(), i18n::current_number_format());
}

UiLanguage::UiLanguage(const i18n::TranslationState& state, std::size_t index,
                       std::shared_ptr<const i18n::NumberFormat> numbers)
    : state_(&state), index_(index), numbers_(std::move(numbers)) {
  // count, decimal and percent use numbers_ without a null check, so a missing format is replaced
  // here.
  if (!numbers_)
    numbers_ = i18n::NumberFormat::plain();
  const i18n::LanguageEntry* entry = state.entry(index);
  // An index outside the table is English, as the lookup treats it.
  english_ = entry == nullptr || entry->code() == "en";
}

std::string_view UiLanguage::tr(std::string_view text) const {
  const i18n::CatalogKey keys[] = {{"", text}};
  return i18n::catalog_lookup(*state_, index_, keys).value_or(text);
}

std::string_view UiLanguage::tr_in(std::string_view context, std::string_view text) const {
  // The key with the context stands first, so a translation made for it goes before the general
  // one.
  const i18n::CatalogKey keys[] = {{context, text}, {"", text}};
  return i18n::catalog_lookup(*state_, index_, keys).value_or(text);
}

std::string_view UiLanguage::tr_only_in(std::string_view context, std::string_view text) const {
  const i18n::CatalogKey keys[] = {{context, text}};
  return i18n::catalog_lookup(*state_, index_, keys).value_or(text);
}

std::string UiLanguage::plural(std::uint64_t n, std::string_view singular, std::string_view plural) const {
  const std::string_view form = i18n::plural_template(*state_, index_, n, singular, plural);
  const std::string value = i18n::isolate_bidi(i18n::left_to_right_isolate, count(n));
  return i18n::format_named(form, {{"n", value}});
}

bool ui_is_english() {
  return i18n::current_language_code() == "en";
}

} // namespace tov::model
