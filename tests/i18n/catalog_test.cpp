/*
 * Feeds hand-written tab-separated rows to the catalog code and checks both the results and the
 * exact wording of each problem. Single rows go through parse_catalog_row; whole texts go through
 * load_catalogs, which gives a Catalog and its warnings; and a TranslationState built from
 * LanguageSource entries answers catalog_lookup and plural_template along each language's fallback
 * chain. Several tests share chain_table(), which builds a new state on each call, so they do not
 * depend on each other. Table indexes follow the order of the sources, after English and pseudo.
 */
#include "i18n/catalog.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"
#include "i18n/language_info.hpp"

namespace tov::i18n {
namespace {

TEST(CatalogRows, EachProblemIsNamed) {
  const struct {
    // The cells are context, source text and translation. The row is split at tabs before escapes
    // are read: in the "trailing backslash" case the backslash stands right before a tab and does
    // not escape it.
    std::string_view line;
    // How many plural forms the catalog's language needs. It decides the "@plural" rows: two forms
    // pass with 2 and fail with 3, and a single form passes with 1.
    std::size_t forms;
    std::string_view problem; // empty: the row is good
  } cases[] = {
      {"\tOpen\tÖffnen", 2, ""},
      {"menu\tOpen\tÖffnen", 2, ""},
      {"just one cell", 2, "1 columns; expected 3"},
      {"\tOpen\tÖffnen\t", 2, "4 columns; expected 3"},
      {"\tOpen\tÖff\rnen", 2, "invisible character in the row"},
      {"\tOpen\tÖff\u00ADnen", 2, ""}, // a soft hyphen is visible enough
      {"\tOpen\tÖff\u0085nen", 2, "invisible character in the row"},
      {"\tOpen\t\uFEFFÖffnen", 2, "invisible character in the row"},
      {"\tOpen\tÖff\xC3nen", 2, "invisible character in the row"},
      {"\tOpen\\q\tÖffnen", 2, "unknown escape \\q"},
      {"\tOpen\\\tÖffnen", 2, "trailing backslash"},
      {"\tOpen\t", 2, "empty source text or translation"},
      {"\t\\n\t", 2, "empty source text or translation"},
      {"@foo\tOpen\tÖffnen", 2, "unknown reserved context \"@foo\""},
      {"@Plural\t{n} file|{n} files\t{n} Datei|{n} Dateien", 2, "unknown reserved context \"@Plural\""},
      {"\tMove {name} to {folder}\t{folder}: {name} verschieben", 2, ""},
      {"\tMove {name} to {folder}\t{name} verschieben", 2, "placeholders differ from the source text"},
      {"\tMove {name} to {folder}\t{name} {name} {folder}", 2, "placeholders differ from the source text"},
      {"\tSave as\u2026\tSpeichern unter...", 2, "trailing \u2026 differs from the source text"},
      {"\tSave as\u2026\tSpeichern unter\u2026", 2, ""},
      {"@id\tlanguage.name\tDeutsch {x}\u2026", 2, ""},
      {"@msg\tHello {name}\tHallo", 2, "placeholders differ from the source text"},
      {"@plural\t{n} file|{n} files\t{n} Datei|{n} Dateien", 2, ""},
      {"@plural\t{n} file\t{n} Datei|{n} Dateien", 2, "plural source text must be one|other"},
      {"@plural\ta|b|c\t{n} Datei|{n} Dateien", 2, "plural source text must be one|other"},
      {"@plural\t{n} file|files\tx|y", 2, "plural source forms must be nonempty with the same placeholders"},
      {"@plural\t{n} файл|{n} файлы\t{n} файл|{n} файла", 3, "expected 3 nonempty plural forms"},
      {"@plural\t{n} f|{n} fs\t{n} a||{n} c", 3, "expected 3 nonempty plural forms"},
      {"@plural\t{n} f|{n} fs\t{n} a|b|{n} c", 3, "plural form placeholders differ from the source text"},
      {"@plural\t{n} f|{n} fs\t{n} a", 1, ""},
  };
  // Placeholders may change order but not number: {folder} before {name} is good, {name} twice is
  // not. The "@id" row is spared this check and the one on the trailing ellipsis, since its source
  // text is an identifier, while "@msg" is not spared.
  for (const auto& c : cases) {
    const auto row = parse_catalog_row(c.line, c.forms);
    // A bad row that parses after all is compared as "(good)", so the failure names the missing
    // problem and error() is not called on a row that has none.
    if (c.problem.empty())
      EXPECT_TRUE(row.has_value()) << c.line << ": " << (row ? "" : row.error());
    else
      EXPECT_EQ(row ? std::string("(good)") : row.error(), c.problem) << c.line;
  }
}

TEST(CatalogRows, EscapesAndPlaceholderNames) {
  EXPECT_EQ(unescape_cell("a\\\\b\\nc\\td").value(), "a\\b\nc\td");
  EXPECT_EQ(unescape_cell("end\\").error(), "trailing backslash");
  // The message holds the whole character after the backslash, both bytes of é, and so stays valid
  // UTF-8.
  EXPECT_EQ(unescape_cell("\\é").error(), "unknown escape \\é");
  using Names = std::vector<std::string_view>;
  // Names come back sorted with repeats kept. Two texts can then be compared list against list:
  // order drops out, but a placeholder used twice still differs from one used once.
  EXPECT_EQ(placeholder_names("{b} {a} {b}"), (Names{"a", "b", "b"}));
  // {} counts as a placeholder with an empty name, a name runs from its opening brace to the first
  // closing one, and a brace that is never closed gives nothing.
  EXPECT_EQ(placeholder_names("{} {x{y} {open"), (Names{"", "x{y"}));
  EXPECT_EQ(placeholder_names("no braces"), Names{});
}

TEST(CatalogLoading, LinesDomainsAndWarnings) {
  const std::string common = "\tOpen\tCommon open\n\tClose\tCommon close\n";
  const std::string app = "\xEF\xBB\xBF# a comment\r\n"
                          "\r\n"
                          "\tOpen\tApp open\r\n"
                          " #\tnot a comment\tkein Kommentar\n"
                          "\tOpen\tsecond open\n"
                          "\tBad\\q\tschlecht\n"
                          "menu\tOpen\tMenu open";
  const LoadedCatalog loaded = load_catalogs("de", common, app, 2);
  const Catalog& catalog = loaded.catalog;
  EXPECT_EQ(*catalog.find("", "Open"), "App open"); // app wins over common, without a warning
  EXPECT_EQ(*catalog.find("", "Close"), "Common close");
  EXPECT_EQ(*catalog.find("menu", "Open"), "Menu open");
  EXPECT_EQ(*catalog.find(" #", "not a comment"), "kein Kommentar");
  EXPECT_EQ(catalog.find("", "Bad\\q"), nullptr);
  const std::vector<std::string> expected = {
      "de/app: line 5: defined twice (same context and source text); the first is kept",
      "de/app: line 6: unknown escape \\q",
  };
  EXPECT_EQ(loaded.warnings, expected);

  // A text of two bytes is never a byte-order mark.
  EXPECT_TRUE(load_catalogs("de", "", "\xEF\xBB", 2).catalog.empty());
  EXPECT_TRUE(load_catalogs("de", "", "", 2).warnings.empty());
}

TEST(CatalogLoading, NativeNameScanSkipsBadRows) {
  // The first row's context is "@id " with a space, which is not "@id"; the second has an unknown
  // escape. The scan passes over both and takes the third, without its carriage return.
  const std::string app = "@id \tlanguage.name\tspaced\n"
                          "@id\tlanguage.name\tbad\\q\n"
                          "@id\tlanguage.name\tDeutsch\r\n";
  EXPECT_EQ(language_native_name(app, "", 2), "Deutsch");
  // The first argument has no name here, so the second is searched.
  EXPECT_EQ(language_native_name("", "@id\tlanguage.name\tFrom common", 2), "From common");
  EXPECT_EQ(language_native_name("\tOpen\tÖffnen", "", 2), std::nullopt);
}

// A table of test languages with catalogs the test writes.
TranslationState chain_table() {
  // A source's place sets its index: "en" is 0 and "pseudo" 1, so the first source pushed gets 2.
  // A new source goes after the good ones, or tests that use fixed indexes will read another
  // language.
  std::vector<LanguageSource> sources;
  sources.push_back({"pt-BR", nullptr, "", "\tOnly here\tSó no Brasil\n\tOpen\tAbrir (BR)\n"});
  sources.push_back({"pt", nullptr, "",
                     "\tOnly in pt\tSó em Portugal\nmenu\tOpen\tAbrir (menu)\n"
                     "@plural\t{n} file|{n} files\t{n} ficheiro|{n} ficheiros\n"});
  sources.push_back({"sr-latn", nullptr, "", "\tOpen\tOtvori\n"});
  sources.push_back({"sr", nullptr, "", "\tOnly in sr\tСамо српски\n"});
  sources.push_back({"sr-latn-rs", nullptr, "", "\tOpen\tOtvori (RS)\n"});
  sources.push_back({"zh-hant", nullptr, "", "\tOpen\t開啟\n"});
  // Russian needs three forms for whole numbers. The "Open" row has a fourth cell, so it is
  // dropped too, and the "file" row is the one left.
  sources.push_back({"ru", nullptr, "",
                     "@plural\t{n} file|{n} files\t{n} файл|{n} файла|{n} файлов\n"
                     "@plural\t{n} day|{n} days\t{n} день|{n} дня\n" // too few forms: warned and dropped
                     "\tOpen\tОткрыть\tлишнее\n"});
  // Six forms, in the order zero, one, two, few, many, other. The second and the last are the same
  // text, so counts 1, 100 and 102 expect the same string.
  sources.push_back({"ar", nullptr, "",
                     "@plural\t{n} file|{n} files\t{n} صفر|{n} ملف|{n} ملفان|{n} ملفات|{n} ملفًا|{n} ملف\n"});
  sources.push_back({"pl", nullptr, "", "@plural\t{n} file|{n} files\t{n} plik|{n} pliki|{n} plików\n"});
  sources.push_back({"ja", nullptr, "", "@plural\t{n} file|{n} files\t{n} 個のファイル\n"});
  sources.push_back({"fr", nullptr, "", "@plural\t{n} file|{n} files\t{n} fichier|{n} fichiers\n"});
  // This source and the three after it are refused: two reserved codes, in any case of letters, a
  // second "pt" and an empty code. The first "pt" keeps its catalog.
  sources.push_back({"EN", nullptr});
  sources.push_back({"pseudo", nullptr});
  sources.push_back({"pt", nullptr});
  sources.push_back({"", nullptr});
  return TranslationState(std::move(sources));
}

std::size_t index_of(const TranslationState& state, std::string_view code) {
  const FoundLanguage found = find_language(state, code);
  // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning an
  // index cannot do. After a failure the caller goes on with whatever index was found.
  EXPECT_TRUE(found.found) << code;
  return found.index;
}

TEST(CatalogLoading, TableOrderChainsAndSetUpWarnings) {
  const TranslationState state = chain_table();
  EXPECT_EQ(state.entry(0)->code(), "en");
  EXPECT_EQ(state.entry(1)->code(), "pseudo");
  // Given as "pt-BR": codes are kept in lower case.
  EXPECT_EQ(state.entry(2)->code(), "pt-br");
  auto chain = [&](std::string_view code) {
    std::vector<std::string> codes;
    // A chain holds table indexes, the language's own first.
    for (std::size_t i : state.entry(index_of(state, code))->fallback_chain())
      codes.push_back(state.entry(i)->code());
    return codes;
  };
  EXPECT_EQ(chain("pt-br"), (std::vector<std::string>{"pt-br", "pt"}));
  // "sr" is in the table, yet it is not in this chain: a region may be dropped to find a fallback,
  // a script may not.
  EXPECT_EQ(chain("sr-latn"), (std::vector<std::string>{"sr-latn"}));
  // The region is the last subtag: its catalog falls back to the rest.
  EXPECT_EQ(chain("sr-latn-rs"), (std::vector<std::string>{"sr-latn-rs", "sr-latn"}));
  EXPECT_EQ(chain("zh-hant"), (std::vector<std::string>{"zh-hant"}));
  // English has no catalog to search; its texts are the keys themselves.
  EXPECT_TRUE(chain("en").empty());
  const std::vector<std::string> warnings = {
      "en: reserved or embedded twice; skipped",
      "pseudo: reserved or embedded twice; skipped",
      "pt: reserved or embedded twice; skipped",
      ": reserved or embedded twice; skipped",
  };
  EXPECT_EQ(state.warnings(), warnings);
  // No row of the Russian catalog gives language.name, so there is no native name to show.
  EXPECT_EQ(state.entry(index_of(state, "ru"))->native_name(), std::nullopt);
}

TEST(CatalogLoading, LookupsFollowTheChainThenEnglish) {
  const TranslationState state = chain_table();
  const std::size_t br = index_of(state, "pt-br");
  auto lookup = [&](std::size_t index, std::string_view context, std::string_view text) {
    // The order matters: the key with the context comes first, the one without is the fallback
    // within the same catalog. value_or(text) then stands for showing the English source.
    const CatalogKey keys[] = {{context, text}, {"", text}};
    return std::string(catalog_lookup(state, index, keys).value_or(text));
  };
  EXPECT_EQ(lookup(br, "", "Only here"), "Só no Brasil");
  EXPECT_EQ(lookup(br, "", "Only in pt"), "Só em Portugal");
  EXPECT_EQ(lookup(br, "", "Nowhere"), "Nowhere");
  // The chain is the outer loop: pt-br's context-free row beats pt's menu row.
  EXPECT_EQ(lookup(br, "menu", "Open"), "Abrir (BR)");
  EXPECT_EQ(lookup(index_of(state, "pt"), "menu", "Open"), "Abrir (menu)");
  // sr-latn never falls back to Cyrillic sr.
  EXPECT_EQ(lookup(index_of(state, "sr-latn"), "", "Only in sr"), "Only in sr");
  // The broken row of the Russian catalog is dropped; the text shows in English.
  EXPECT_EQ(lookup(index_of(state, "ru"), "", "Open"), "Open");
  // An index past the table's end, here with no keys either, gives no value.
  EXPECT_EQ(catalog_lookup(state, 999, std::span<const CatalogKey>{}), std::nullopt);
}

TEST(CatalogKeys, ContextAndTextNeverRunTogetherAndAJoinedKeyIsOneText) {
  Catalog catalog;
  // This row and the next both spell "abc" when context and text are simply put together, so each
  // must find its own translation, and "abc" without a context must find none.
  catalog.add("ab", "c", "first");
  catalog.add("a", "bc", "second");
  catalog.add("@plural", "{n} file|{n} files", "forms");
  catalog.add("", "x|y", "bar in the text");
  EXPECT_EQ(*catalog.find("ab", "c"), "first");
  EXPECT_EQ(*catalog.find("a", "bc"), "second");
  EXPECT_EQ(catalog.find("", "abc"), nullptr);
  EXPECT_EQ(*catalog.find_joined("@plural", "{n} file", "{n} files"), "forms");
  EXPECT_EQ(*catalog.find("@plural", "{n} file|{n} files"), "forms");
  // The two halves are joined with a bar between them. Put together without it, this pair and the
  // next would both spell the stored key and wrongly match.
  EXPECT_EQ(catalog.find_joined("@plural", "{n} file|", "{n} files"), nullptr);
  EXPECT_EQ(catalog.find_joined("@plural", "{n} fil", "e|{n} files"), nullptr);
  EXPECT_EQ(*catalog.find_joined("", "x", "y"), "bar in the text");
  catalog.set("a", "bc", "replaced");
  EXPECT_EQ(*catalog.find("a", "bc"), "replaced");
}

TEST(CatalogKeys, ALookupCostsOneHashLookupPerKeyAndLanguage) {
  const TranslationState state = chain_table();
  const std::size_t br = index_of(state, "pt-br");
  // "Nowhere" is in no catalog, so a lookup cannot stop early and has to try each key in each
  // language of the chain.
  const CatalogKey plain[] = {{"", "Nowhere"}};
  const CatalogKey with_context[] = {{"menu", "Nowhere"}, {"", "Nowhere"}};
  (void)catalog_lookup(state, br, plain); // loads the catalogs
  const std::size_t chain = state.entry(br)->fallback_chain().size();
  // The counter runs on across lookups, so the difference is what counts. The chain is pt-br and
  // pt: 2 probes for one key, 4 for two.
  std::uint64_t before = catalog_probes();
  (void)catalog_lookup(state, br, plain);
  EXPECT_EQ(catalog_probes() - before, chain);
  before = catalog_probes();
  (void)catalog_lookup(state, br, with_context);
  EXPECT_EQ(catalog_probes() - before, 2 * chain);
}

TEST(CatalogLoading, AGarbledCatalogWarnsAndShowsEnglish) {
  // The length is given because the first byte is zero: built from the pointer alone, the string
  // would be empty.
  std::string garbage("\0\x01\xFF\xFE\t\t\n\tOpen\t\xC0\x80\n\\\t\\\t\\\n", 22);
  // Adds 64 different byte values; from i = 7 on they wrap around (7 * 37 = 259 becomes 3).
  for (int i = 0; i < 64; ++i)
    garbage += static_cast<char>(i * 37);
  const LoadedCatalog loaded = load_catalogs("de", "", garbage, 2);
  EXPECT_TRUE(loaded.catalog.empty());
  ASSERT_FALSE(loaded.warnings.empty());
  EXPECT_EQ(loaded.warnings.front(), "de/app: line 1: invisible character in the row");

  std::vector<LanguageSource> sources;
  sources.push_back({"de", nullptr, "", garbage});
  const TranslationState state(std::move(sources));
  const CatalogKey keys[] = {{"", "Open"}};
  // Index 2 is "de", the first source. With all its rows dropped, the lookup gives no value and
  // the plural below follows the English rule.
  EXPECT_EQ(catalog_lookup(state, 2, keys), std::nullopt);
  EXPECT_EQ(plural_template(state, 2, 2, "{n} file", "{n} files"), "{n} files");
}

TEST(CatalogLoading, PluralFormsForATableOfLanguages) {
  const TranslationState state = chain_table();
  const struct {
    std::string_view code;
    std::uint64_t count;
    std::string_view form;
  } cases[] = {
      {"ru", 1, "{n} файл"},
      {"ru", 2, "{n} файла"},
      {"ru", 5, "{n} файлов"},
      {"ru", 11, "{n} файлов"},
      {"ru", 21, "{n} файл"},
      {"ru", 104, "{n} файла"},
      {"pl", 1, "{n} plik"},
      {"pl", 3, "{n} pliki"},
      {"pl", 12, "{n} plików"},
      {"pl", 22, "{n} pliki"},
      {"pl", 0, "{n} plików"},
      {"ar", 0, "{n} صفر"},
      {"ar", 1, "{n} ملف"},
      {"ar", 2, "{n} ملفان"},
      {"ar", 3, "{n} ملفات"},
      {"ar", 11, "{n} ملفًا"},
      {"ar", 100, "{n} ملف"},
      {"ar", 102, "{n} ملف"},
      {"ja", 0, "{n} 個のファイル"},
      {"ja", 1, "{n} 個のファイル"},
      {"fr", 0, "{n} fichier"},
      {"fr", 1, "{n} fichier"},
      {"fr", 2, "{n} fichiers"},
      {"fr", 1000000, "{n} fichiers"},
      // pt (Portugal) counts 0 as other; pt-br falls back to pt's row and
      // takes pt's rules with it.
      {"pt", 0, "{n} ficheiros"},
      {"pt", 1, "{n} ficheiro"},
      {"pt-br", 0, "{n} ficheiros"},
      // No "@plural" row anywhere in the chain: the English rule.
      {"sr-latn", 1, "{n} file"},
      {"sr-latn", 0, "{n} files"},
  };
  // The result is the chosen template with {n} still in it. In Russian, 21 takes the first form as
  // 1 does, but 11 takes the third, so the last digit alone does not decide.
  for (const auto& c : cases)
    EXPECT_EQ(plural_template(state, index_of(state, c.code), c.count, "{n} file", "{n} files"), c.form)
        << c.code << " " << c.count;
  // A row with too few forms was dropped when loading: English.
  EXPECT_EQ(plural_template(state, index_of(state, "ru"), 2, "{n} day", "{n} days"), "{n} days");
}

TEST(CatalogLoading, PluralRulesOfPortugueseByRegion) {
  EXPECT_EQ(plural_rules_locale("pt"), "pt-PT");
  // Plain "pt" names the Brazilian rules, where 0 is singular, so other Portuguese codes have to
  // be sent to "pt-PT".
  EXPECT_EQ(plural_rules_locale("pt-br"), "pt");
  EXPECT_EQ(plural_rules_locale("pt-ao"), "pt-PT");
  EXPECT_EQ(plural_rules_locale("sr-latn"), "sr");
  EXPECT_EQ(plural_rules_locale("es-mx"), "es");
  std::vector<LanguageSource> sources;
  sources.push_back({"pt-ao", nullptr, "", "@plural\t{n} file|{n} files\t{n} ficheiro|{n} ficheiros\n"});
  sources.push_back({"pt-br", nullptr, "", "@plural\t{n} file|{n} files\t{n} arquivo|{n} arquivos\n"});
  const TranslationState state(std::move(sources));
  // Both rows are asked for 0: pt-ao at index 2 takes the plural form, pt-br at index 3 the
  // singular. In chain_table() pt-br has no plural row of its own and so follows pt.
  EXPECT_EQ(plural_template(state, 2, 0, "{n} file", "{n} files"), "{n} ficheiros");
  EXPECT_EQ(plural_template(state, 3, 0, "{n} file", "{n} files"), "{n} arquivo");
}

TEST(LanguageInfoTable, RowsAndLookup) {
  // The exact number of rows, to be changed along with the table.
  EXPECT_EQ(language_infos().size(), 86u);
  EXPECT_EQ(language_infos().front().code, "en");
  EXPECT_EQ(language_info("PT-br")->english_name, "Portuguese (Brazil)");
  // Case does not count in a lookup, but the code must be in the table: "pt-pt" does not fall back
  // to "pt".
  EXPECT_EQ(language_info("pt-pt"), std::nullopt);
  EXPECT_EQ(language_info("fa")->native_name, "فارسی");
}

} // namespace
} // namespace tov::i18n
