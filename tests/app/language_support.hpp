#pragma once
// Interface languages with catalogs for the text tests: the program embeds
// none yet, so the catalog path is shown through a table built here.

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/model/ui_language.hpp"
#include "i18n/language.hpp"
#include "i18n/number.hpp"

namespace tov::model::test {

using Rows = std::vector<std::tuple<std::string, std::string, std::string>>;

inline i18n::LanguageSource language_source(std::string code, Rows rows) {
  return {std::move(code), [rows = std::move(rows)] {
            i18n::Catalog catalog;
            for (const auto& [context, source, translation] : rows)
              catalog.add(context, source, translation);
            return catalog;
          }};
}

// English (index 0), "pseudo" (1), German (2) and Arabic (3).
inline const i18n::TranslationState& test_languages() {
  static const i18n::TranslationState state{{
      language_source("de", {{"unit", "{n} KB", "{n} kB"},
                             {"unit", "{n} MB/sec", "{n} MB/s"},
                             {"@plural", "{n} byte|{n} bytes", "{n} Byte|{n} Bytes"},
                             {"", "{s} sec", "{s} Sek."},
                             {"", "{m} min {s} sec", "{m} Min. {s} Sek."},
                             {"", "{h} hour(s) {m} min", "{h} Std. {m} Min."},
                             {"", "Waiting", "Wartet"},
                             {"", "Stopped", "Angehalten"},
                             {"", "Checking {percent}", "Prüfe {percent}"},
                             {"", "{percent} at {service}", "{percent} bei {service}"},
                             // Without the context "unit" this row must not serve sizes.
                             {"", "{n} MB", "{n} Megabyte"}}),
      language_source("ar", {{"unit", "{n} KB", "{n} ك.ب"}}),
  }};
  return state;
}

inline UiLanguage english() {
  return UiLanguage(test_languages(), i18n::english_index, i18n::NumberFormat::build("en-US"));
}
inline UiLanguage german() {
  return UiLanguage(test_languages(), 2, i18n::NumberFormat::build("de-DE"));
}
inline UiLanguage arabic_latin_digits() {
  return UiLanguage(test_languages(), 3, i18n::NumberFormat::build("en-US"));
}

} // namespace tov::model::test
