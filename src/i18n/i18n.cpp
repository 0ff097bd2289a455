#include "i18n/i18n.hpp"

#include <mutex>
#include <shared_mutex>

#include "i18n/locale.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::i18n {
namespace {

struct CurrentLanguage {
  std::shared_mutex lock;
  std::optional<std::size_t> index; // guarded by lock
  std::uint64_t activations = 0;    // guarded by lock
};

// A function-local static: lookups from other files' static initialisers
// find it ready.
CurrentLanguage& current() {
  static CurrentLanguage state;
  return state;
}

std::string_view code_at(std::size_t index) {
  const LanguageEntry* entry = global_state().entry(index);
  return entry ? std::string_view(entry->code()) : std::string_view("en");
}

std::shared_ptr<const NumberFormat> number_format_for(std::string_view code) {
  return number_format_for_language(code, system_locale_name(), system_locale_preferences());
}

} // namespace

std::optional<std::string_view> catalog_lookup(const TranslationState& state, std::size_t index,
                                               std::span<const CatalogKey> keys) {
  const LanguageEntry* entry = state.entry(index);
  if (entry == nullptr)
    return std::nullopt;
  // NOTE: the chain is the outer loop: a context-free row of the language
  // itself wins over a row with the context in its fallback language.
  for (std::size_t language : entry->fallback_chain()) {
    const LanguageEntry* candidate = state.entry(language);
    if (candidate == nullptr)
      continue;
    const Catalog& catalog = candidate->catalog();
    for (const CatalogKey& key : keys)
      if (const std::string* found = catalog.find(key.context, key.source))
        return *found;
  }
  return std::nullopt;
}

std::optional<std::string_view> catalog_lookup(std::size_t index, std::span<const CatalogKey> keys) {
  return catalog_lookup(global_state(), index, keys);
}

std::string_view translate_at(std::size_t index, std::string_view text) {
  const CatalogKey keys[] = {{"", text}};
  return catalog_lookup(index, keys).value_or(text);
}

std::string_view translate_in_at(std::size_t index, std::string_view context, std::string_view text) {
  const CatalogKey keys[] = {{context, text}, {"", text}};
  return catalog_lookup(index, keys).value_or(text);
}

std::string_view tr(std::string_view text) {
  return translate_at(current_language_index(), text);
}

std::string_view tr_in(std::string_view context, std::string_view text) {
  return translate_in_at(current_language_index(), context, text);
}

std::string_view plural_template(const TranslationState& state, std::size_t index, std::uint64_t count,
                                 std::string_view singular, std::string_view plural) {
  if (const LanguageEntry* entry = state.entry(index)) {
    for (std::size_t language : entry->fallback_chain()) {
      const LanguageEntry* candidate = state.entry(language);
      if (candidate == nullptr)
        continue;
      const std::string* forms = candidate->catalog().find_joined("@plural", singular, plural);
      const PluralRules* rules = candidate->plural_rules();
      if (forms == nullptr || rules == nullptr)
        continue;
      std::size_t position = rules->form_index(count);
      std::string_view rest = *forms;
      for (; position > 0; --position) {
        const std::size_t bar = rest.find('|');
        if (bar == std::string_view::npos)
          break;
        rest.remove_prefix(bar + 1);
      }
      if (position > 0)
        continue; // too few forms: the next language, then English
      return rest.substr(0, rest.find('|'));
    }
  }
  return count == 1 ? singular : plural;
}

std::string tr_plural(std::uint64_t count, std::string_view singular, std::string_view plural) {
  const std::size_t index = current_language_index();
  const std::string count_text = format_integer(*current_number_format(), count);
  const std::string_view text = plural_template(global_state(), index, count, singular, plural);
  const std::string value = isolate_bidi(left_to_right_isolate, count_text);
  return format_named(text, {{"n", value}});
}

std::size_t default_language_index() {
  static const std::size_t index = first_matching_language(
      global_state(), platform::preferred_ui_languages(platform::process_environment()));
  return index;
}

std::string_view default_language_code() {
  return code_at(default_language_index());
}

std::size_t current_language_index() {
  CurrentLanguage& state = current();
  {
    std::shared_lock lock(state.lock);
    if (state.index)
      return *state.index;
  }
  const std::size_t index = default_language_index();
  std::uint64_t generation = 0;
  {
    std::unique_lock lock(state.lock);
    // A language chosen meanwhile by another thread stays.
    if (state.index)
      return *state.index;
    state.index = index;
    generation = ++state.activations;
  }
  install_number_format(number_format_for(code_at(index)), generation);
  return index;
}

std::string_view current_language_code() {
  return code_at(current_language_index());
}

bool is_rtl() {
  return language_is_rtl(current_language_code());
}

void set_language(std::optional<std::string_view> code) {
  if (code && !code->empty()) {
    const FoundLanguage found = find_language(global_state(), *code);
    if (found.found) {
      activate_language(found.index);
      return;
    }
  }
  activate_language(default_language_index());
}

void activate_language(std::size_t index) {
  CurrentLanguage& state = current();
  std::uint64_t generation = 0;
  {
    std::unique_lock lock(state.lock);
    state.index = index;
    generation = ++state.activations;
  }
  // The language lock is released before the number-format lock is taken:
  // the two are never held together.
  install_number_format(number_format_for(code_at(index)), generation);
}

} // namespace tov::i18n
