#pragma once
// Translation catalog texts: one row per line, three tab-separated cells
// (context, English source text, translation), with \\, \n and \t escapes.
// Bad rows are skipped with a warning; nothing here fails as a whole.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/language.hpp"

namespace tov::i18n {

struct CatalogRow {
  std::string context;
  std::string source;
  std::string translation;
  friend bool operator==(const CatalogRow&, const CatalogRow&) = default;
};

// A cell with its escapes replaced, or the problem ("trailing backslash",
// "unknown escape \q").
std::expected<std::string, std::string> unescape_cell(std::string_view cell);

// The names between "{" and the next "}", sorted with repetitions: two
// texts carry the same placeholders when these lists are equal.
std::vector<std::string_view> placeholder_names(std::string_view text);

// The problem of a "@plural" row for a language with `form_count` forms;
// none when the row is good.
std::optional<std::string> parse_plural_row(std::string_view source, std::string_view translation,
                                            std::size_t form_count);

// One line (without its line feed and final CR) as a row, or the problem
// that makes it bad.
std::expected<CatalogRow, std::string> parse_catalog_row(std::string_view line,
                                                         std::size_t plural_form_count);

struct LoadedCatalog {
  Catalog catalog;
  // "fr/app: line 12: unknown escape \q", in order.
  std::vector<std::string> warnings;
};

// The catalog of language `code` from its "common" and then its "app" text:
// within a text the first row of a key wins, "app" wins over "common".
LoadedCatalog load_catalogs(std::string_view code, std::string_view common, std::string_view app,
                            std::size_t plural_form_count);

// The same, with each warning logged under wicker_i18n.
Catalog load_and_report(std::string_view code, std::string_view common, std::string_view app,
                        std::size_t plural_form_count);

// The language's own name: the first good "@id" "language.name" row of the
// app text, then of the common text, found without building a catalog.
std::optional<std::string> language_native_name(std::string_view app, std::string_view common,
                                                std::size_t plural_form_count);

} // namespace tov::i18n
