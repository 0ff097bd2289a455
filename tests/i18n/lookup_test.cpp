/*
 * Checks text lookup at two levels. The first tests use tr and tr_plural with the process-wide
 * language, where English is the only one on offer. The CatalogLookup tests build their own
 * TranslationState from small catalogs and pass it to catalog_lookup and plural_template, which
 * walk a language's fallback chain and load catalogs on the way. Short tables for direction, base
 * language and integer formatting close the file.
 */
#include "i18n/i18n.hpp"

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "i18n/number.hpp"

namespace tov::i18n {
namespace {

TEST(Lookup, EnglishReturnsTheTextItself) {
  set_language("en");
  EXPECT_EQ(current_language_code(), "en");
  EXPECT_EQ(current_language_index(), english_index);
  EXPECT_EQ(tr("Open folder"), "Open folder");
  EXPECT_EQ(tr(""), "");
  EXPECT_EQ(tr_in("menu", "Save"), "Save");
  EXPECT_FALSE(is_rtl());
  // The view is the caller's own text: nothing is copied.
  const std::string_view text = "Start";
  // Compares addresses, not contents. Because the result points into the caller's text, that text
  // must live as long as the view is used.
  EXPECT_EQ(tr(text).data(), text.data());
}

TEST(Lookup, EnglishPluralsAndGroupedCounts) {
  set_language("en");
  const struct {
    std::uint64_t count;
    std::string expected;
  } cases[] = {
      {0, "0 files"},
      {1, "1 file"},
      {2, "2 files"},
      {1234, "1,234 files"},
      {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615 files"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tr_plural(c.count, "{n} file", "{n} files"), c.expected) << c.count;
  // Other placeholders wait for the caller's own format_named.
  EXPECT_EQ(tr_plural(3, "{n} file in {queue}", "{n} files in {queue}"), "3 files in {queue}");
}

TEST(Lookup, SetLanguageFallsBackToTheDefault) {
  // "EN" matches regardless of case. The others, "pt-br" included, are not offered in the test
  // program and end at the default.
  const std::optional<std::string_view> codes[] = {"EN", "xx", "", "pseudo", std::nullopt, "pt-br"};
  for (const auto& code : codes) {
    set_language(code);
    EXPECT_EQ(current_language_code(), "en") << code.value_or("(none)");
    EXPECT_EQ(default_language_code(), "en");
  }
}

TEST(Lookup, ConcurrentReadersAndLanguageChanges) {
  // Atomic because several threads may set it; the expectation itself waits until they have
  // finished.
  std::atomic<bool> wrong{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // One thread keeps changing the language while three only read. Both codes resolve to
        // English, so every reader has one right answer at any moment, and a difference means it
        // saw a half-made change.
        if (t == 0)
          set_language(i % 2 ? "en" : "xx");
        if (tr("Pause") != "Pause" || tr_plural(1000, "{n} item", "{n} items") != "1,000 items" ||
            current_language_code() != "en")
          wrong = true;
      }
    });
  }
  // All threads must be joined before the vector goes away: destroying a running std::thread ends
  // the program.
  for (auto& thread : threads)
    thread.join();
  EXPECT_FALSE(wrong);
}

// A table with catalogs, as the embedded ones will be, built per test.
struct Rows {
  // Each tuple is context, source text and translation, in the order Catalog::add takes them. An
  // empty context marks a plain text.
  std::vector<std::tuple<std::string, std::string, std::string>> rows;
};

// Pairs a code with a loader that builds the catalog when called. The loader owns its rows, so it
// works long after this function has returned, but it only points to the counter, which must
// outlive it. A null counter means loads are not counted.
LanguageSource language(std::string code, Rows rows, std::atomic<int>* loads = nullptr) {
  return {std::move(code), [rows = std::move(rows), loads] {
            if (loads)
              ++*loads;
            Catalog catalog;
            for (const auto& [context, source, translation] : rows.rows)
              catalog.add(context, source, translation);
            return catalog;
          }};
}

class CatalogLookup : public testing::Test {
protected:
  // The counters stand before the state because its loaders hold their addresses: members are
  // destroyed in reverse order, so the state goes first. GoogleTest makes a new fixture for each
  // test, so both counts start at zero.
  std::atomic<int> pt_loads{0};
  std::atomic<int> pt_br_loads{0};
  TranslationState state{{
      language("pt",
               {{{"", "Open", "Abrir"},
                 {"menu", "Save", "Guardar (menu)"},
                 {"menu", "Quit", "Sair (menu)"},
                 {"@plural", "{n} file|{n} files", "{n} ficheiro|{n} ficheiros"},
                 {"@plural", "{n} day|{n} days", "{n} dia|{n} dias"}}},
               &pt_loads),
      language("PT-BR",
               {{{"", "Save", "Salvar"},
                 {"@plural", "{n} file|{n} files", "{n} arquivo|{n} arquivos"},
                 {"@plural", "{n} day|{n} days", "{n} dia"}}},
               &pt_br_loads),
      language("fr", {{{"@plural", "{n} file|{n} files", "{n} fichier|{n} fichiers"}}}),
      language("ru", {{{"@plural", "{n} file|{n} files", "{n} файл|{n} файла|{n} файлов"}}}),
      language("sr-latn", {{{"", "Open", "Otvori"}}}),
      language("pseudo", {{{"", "Open", "[Open]"}}}),
  }};

  // EXPECT_TRUE reports an unknown code but does not stop, so the test carries on with whatever
  // index came back.
  std::size_t index_of(std::string_view code) {
    const FoundLanguage found = find_language(state, code);
    EXPECT_TRUE(found.found) << code;
    return found.index;
  }
  std::string_view lookup(std::string_view code, std::string_view context, std::string_view text) {
    // The key with the context comes first and the plain one second, so a specific row beats a
    // general one within a language. value_or then supplies the English text, which means a miss
    // and an English result look alike here.
    const CatalogKey keys[] = {{context, text}, {"", text}};
    return catalog_lookup(state, index_of(code), keys).value_or(text);
  }
};

TEST_F(CatalogLookup, TableShapeAndChains) {
  // Six sources are given and one is dropped; English and the built-in pseudo entry bring the
  // remaining five to seven.
  ASSERT_EQ(state.size(), 7u); // "pseudo" is reserved: the source of that name is left out
  EXPECT_EQ(state.entry(english_index)->code(), "en");
  EXPECT_EQ(state.entry(pseudo_index)->code(), "pseudo");
  EXPECT_TRUE(state.entry(english_index)->fallback_chain().empty());
  const std::size_t pt = index_of("pt"), pt_br = index_of("pt-br"), sr = index_of("sr-latn");
  EXPECT_EQ(state.entry(pt_br)->code(), "pt-br");
  // The chain starts with the language itself and goes on to its base. "sr-latn" has just itself,
  // as this table holds no "sr", and English has an empty chain because its texts need no catalog.
  EXPECT_EQ(std::vector<std::size_t>(state.entry(pt_br)->fallback_chain().begin(),
                                     state.entry(pt_br)->fallback_chain().end()),
            (std::vector<std::size_t>{pt_br, pt}));
  EXPECT_EQ(state.entry(sr)->fallback_chain().size(), 1u);
  EXPECT_FALSE(find_language(state, "pseudo").found);
  EXPECT_TRUE(find_language(state, "EN").found);
  EXPECT_FALSE(find_language(state, "de").found);
  EXPECT_EQ(state.entry(99), nullptr);
}

TEST_F(CatalogLookup, FallbackChainAndContexts) {
  // All keys are tried in one language before the next is reached. For "Save" in "menu", pt-br has
  // only a plain row and pt has an exact one, yet the answer is "Salvar"; going through the keys
  // first would give "Guardar (menu)".
  const struct {
    const char* code;
    const char* context;
    const char* text;
    const char* expected;
  } cases[] = {
      {"pt-br", "", "Open", "Abrir"},        // only in pt: the base language serves
      {"pt-br", "", "Close", "Close"},       // in neither: English
      {"pt", "", "Quit", "Quit"},            // a row with a context is not a plain text
      {"pt", "menu", "Quit", "Sair (menu)"}, // ... but serves that context
      {"pt", "toolbar", "Open", "Abrir"},    // a context-free row serves any context
      {"pt-br", "menu", "Save", "Salvar"},   // the chain before the keys
      {"sr-latn", "", "Open", "Otvori"},
      {"en", "", "Open", "Open"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lookup(c.code, c.context, c.text), c.expected) << c.code << " " << c.context << " " << c.text;
  // Calls catalog_lookup directly, since the helper would hide the missing result behind the
  // English text. An index past the table gives no value.
  const CatalogKey keys[] = {{"", "Open"}};
  EXPECT_FALSE(catalog_lookup(state, 99, keys));
}

TEST_F(CatalogLookup, CatalogsLoadOnceAndOnlyWhenReached) {
  // The counts add up over the whole test, so the order of lookups matters. English loads nothing,
  // "Save" stops at pt-br, and "Open" goes on to pt. The direct lookup in pt then finds its
  // catalog already loaded.
  EXPECT_EQ(lookup("en", "", "Open"), "Open");
  EXPECT_EQ(pt_loads + pt_br_loads, 0);
  EXPECT_EQ(lookup("pt-br", "", "Save"), "Salvar");
  EXPECT_EQ(pt_br_loads, 1);
  EXPECT_EQ(pt_loads, 0); // found before the chain reached pt
  EXPECT_EQ(lookup("pt-br", "", "Open"), "Abrir");
  EXPECT_EQ(lookup("pt", "", "Open"), "Abrir");
  EXPECT_EQ(pt_br_loads, 1);
  EXPECT_EQ(pt_loads, 1);
}

// A plural row is stored under the context "@plural" with both English forms joined by "|" as its
// source, and its translation lists the forms in the same way. The result is still a template: {n}
// is not filled in here.
TEST_F(CatalogLookup, PluralForms) {
  const struct {
    const char* code;
    std::uint64_t count;
    const char* singular;
    const char* plural;
    // The pt-br row for days holds one form, but 5 needs the second, so pt answers with "dias".
    // The large Russian count ends in 21 and takes the first form; rounded to a double it would
    // become 10000000000000000000, which takes the third.
    const char* expected;
  } cases[] = {
      {"pt", 0, "{n} file", "{n} files", "{n} ficheiros"}, // Portugal counts 0 as other
      {"pt", 1, "{n} file", "{n} files", "{n} ficheiro"},
      {"pt-br", 0, "{n} file", "{n} files", "{n} arquivo"}, // Brazil counts 0 as one
      {"pt-br", 5, "{n} file", "{n} files", "{n} arquivos"},
      {"pt-br", 5, "{n} day", "{n} days", "{n} dias"},          // too few forms: the next language
      {"fr", 1000000, "{n} file", "{n} files", "{n} fichiers"}, // many is no form: the last
      {"fr", 0, "{n} file", "{n} files", "{n} fichier"},
      {"ru", 1, "{n} file", "{n} files", "{n} файл"},
      {"ru", 3, "{n} file", "{n} files", "{n} файла"},
      {"ru", 11, "{n} file", "{n} files", "{n} файлов"},
      {"ru", 10000000000000000021ull, "{n} file", "{n} files", "{n} файл"}, // exact past 2^53
      {"sr-latn", 1, "{n} file", "{n} files", "{n} file"},                  // no row: English
      {"en", 0, "{n} file", "{n} files", "{n} files"},
      {"en", 1, "{n} file", "{n} files", "{n} file"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plural_template(state, index_of(c.code), c.count, c.singular, c.plural), c.expected)
        << c.code << " " << c.count;
  // Without a valid language the English rule picks between the caller's two texts, and 2 is
  // plural.
  EXPECT_EQ(plural_template(state, 99, 2, "a", "b"), "b");
}

TEST(LanguageDirection, RightToLeftScripts) {
  // Codes arrive as users and systems write them, so outer spaces, case, underscores and an
  // encoding suffix must not change the answer. An empty code counts as left to right.
  const struct {
    const char* code;
    bool rtl;
  } cases[] = {
      {"ar", true},       {"fa", true},           {"he", true},      {"ug", true},    {"ur", true},
      {"ps-AF", true},    {"ku-IQ", true},        {"pa-PK", true},   {"az_IR", true}, {"ar-Latn", false},
      {"sd-IN", false},   {"pa", false},          {"ku", false},     {"en", false},   {"pt-br", false},
      {"zh-hant", false}, {"sr_RS@latin", false}, {"uz-Arab", true}, {" HE ", true},  {"", false},
      {"ug-KZ", false},   {"ku_IQ.UTF-8", true},  {"yi", true},      {"dv", true},    {"pseudo", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(language_is_rtl(c.code), c.rtl) << c.code;
}

TEST(LanguageNames, BaseLanguage) {
  // The part before the first "-" or "_" in lower case; a three-letter code such as "fil" stays
  // whole.
  EXPECT_EQ(base_language("pt-br"), "pt");
  EXPECT_EQ(base_language("en_US"), "en");
  EXPECT_EQ(base_language("FIL"), "fil");
  EXPECT_EQ(base_language("zh_Hant"), "zh");
  EXPECT_EQ(base_language(""), "");
}

TEST(NumberFormats, IntegersInTheLocalesDigits) {
  EXPECT_EQ(NumberFormat::build("en-US")->format_integer(1234567), "1,234,567");
  EXPECT_EQ(NumberFormat::build("de-DE")->format_integer(1234567), "1.234.567");
  // Persian has its own digits, starting at U+06F0 for zero, so 12 becomes U+06F1 U+06F2.
  EXPECT_EQ(NumberFormat::build("fa")->format_integer(12), "\u06F1\u06F2");
  EXPECT_EQ(NumberFormat::plain()->format_integer(1234567), "1234567");
  EXPECT_EQ(NumberFormat::build("en-US")->format_integer(0), "0");
}

} // namespace
} // namespace tov::i18n
