#pragma once
// The translation catalogs built into the program: every catalog of
// assets/translations (one "<code>.tsv" per language) packed at build time
// into one Brotli stream, with a table of each language's code and the
// start and end of its catalog in the unpacked text. Unpacked once, on the
// first need; the catalogs are slices of that one text.
//
// Threads: any; the first caller unpacks while others wait.

#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/language.hpp"

namespace tov::i18n {

struct BuiltInCatalog {
  std::string code;      // as packed ("de", "pt-br")
  std::string_view text; // the catalog's rows, a slice of the unpacked text
};

struct UnpackedCatalogs {
  // Held by pointer, so that the slices stay valid when the record moves.
  std::shared_ptr<const std::string> text;
  std::vector<BuiltInCatalog> catalogs; // slices of `text`, in table order
};

// Unpacks `stream` and reads the table (`index`: one "code start end" line
// per language, offsets in bytes). The stream must unpack whole and hold
// valid UTF-8; an entry counts only when start <= end and both fall on
// character boundaries of the text (or at its end). The error says why the
// stream did not unpack.
std::expected<UnpackedCatalogs, std::string> unpack_catalogs(std::span<const unsigned char> stream,
                                                             std::string_view index);

// The program's own catalogs, unpacked on the first call and kept for the
// run. On a failure "translations: unpacking failed ({error})" goes to
// standard error once and the list is empty: every text shows in English.
const std::vector<BuiltInCatalog>& load_translations();

// The languages of the catalogs as the translation state takes them.
std::vector<LanguageSource> language_sources(const std::vector<BuiltInCatalog>& catalogs);

} // namespace tov::i18n
