#pragma once
// Translation lookup: every user-visible text is written in English in the
// code and looked up by that text (and an optional context) when shown. A
// text no catalog knows shows in English. Log lines, channel codes and
// command-line output are never translated.
//
// Every function may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "i18n/language.hpp"

namespace tov::i18n {

struct CatalogKey {
  std::string_view context;
  std::string_view source;
};

// The translation of `text` in the current language, or `text` itself. The
// view points into a catalog that lives for the whole run, or into `text`:
// pass texts that outlive the result (literals do).
std::string_view tr(std::string_view text);
// The same for a text within a context ("menu", "toolbar", "column"...); a
// context-free translation of the text also serves.
std::string_view tr_in(std::string_view context, std::string_view text);

// As tr and tr_in, in the language at `index` instead of the current one.
std::string_view translate_at(std::size_t index, std::string_view text);
std::string_view translate_in_at(std::size_t index, std::string_view context, std::string_view text);

// The first translation along the fallback chain of the language at
// `index`; within one language the keys are tried in order. None when
// `index` is outside the table or nothing matched.
std::optional<std::string_view> catalog_lookup(std::size_t index, std::span<const CatalogKey> keys);
std::optional<std::string_view> catalog_lookup(const TranslationState& state, std::size_t index,
                                               std::span<const CatalogKey> keys);

// A text that depends on a count: `singular` and `plural` are the English
// forms ("{n} file", "{n} files"). Fills {n} with the count in the current
// number format; other placeholders stay for a later format_named.
std::string tr_plural(std::uint64_t count, std::string_view singular, std::string_view plural);

// The form of a plural text that serves `count` in the language at `index`:
// a catalog's "@plural" row along the chain, else the English rule (the
// singular for exactly 1).
std::string_view plural_template(const TranslationState& state, std::size_t index, std::uint64_t count,
                                 std::string_view singular, std::string_view plural);

// The current language; the default language is activated on first need.
std::size_t current_language_index();
// "en" when the index is outside the table.
std::string_view current_language_code();

// The language the user's system asks for, computed once.
std::size_t default_language_index();
std::string_view default_language_code();

// True when the current language is written right to left: layouts,
// alignments and popup placements are then mirrored.
bool is_rtl();

// Makes `code` (ASCII case ignored) current when the table offers it;
// otherwise, also for none, the empty text and "pseudo", the default
// language.
void set_language(std::optional<std::string_view> code);

// Stores `index` as the current language and rebuilds the number format.
// Loads no catalog.
void activate_language(std::size_t index);

} // namespace tov::i18n
