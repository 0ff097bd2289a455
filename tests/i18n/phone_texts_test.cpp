/*
 * Checks which language a browser's language list selects for the phone page and which texts the
 * page then receives. A small translation table built in memory stands in for the program's own,
 * so the results do not depend on the shipped translations. The two short calls with just a list
 * use the program's own table.
 */
#include "i18n/phone_texts.hpp"

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"

namespace tov::i18n {
namespace {

// Rows are tab-separated: context, English text, translation. An empty context leaves a leading
// tab, and "unit" marks unit texts.
TranslationState phone_table() {
  std::vector<LanguageSource> sources;
  sources.push_back({"de", nullptr, "", "\tPause\tAnhalten\nunit\t{n} MB\t{n} MB (de)\n\tStop\tStopp\n"});
  sources.push_back({"fr", nullptr, "", "\tPause\tPause (fr)\n"});
  sources.push_back({"zh-hant", nullptr, "", "\tPause\t暫停\n"});
  sources.push_back({"ar", nullptr, "", "\tPause\tإيقاف مؤقت\n\t{n} KB\t{n} ك.ب\n"});
  return TranslationState(std::move(sources));
}

// The first listed language that the table can serve wins. Empty entries, unknown tags and "*" are
// passed over, and the fallback answers if nothing matches.
TEST(PhonePageTexts, TheBrowsersListChoosesTheLanguage) {
  const TranslationState state = phone_table();
  // French as the fallback keeps a fallback answer distinct from an English match.
  const std::size_t fallback = find_language(state, "fr").index;
  const struct {
    std::string_view list;
    std::string_view language;
    bool rtl;
  } cases[] = {
      {"de-CH,de;q=0.9,en;q=0.8", "de", false},
      {"xx,fr;q=0.1,de", "fr", false}, // weights do not reorder
      {"zh-TW", "zh-hant", false},
      {"ar", "ar", true},
      {"en-US,de", "en", false},
      {"", "fr", false},
      {"*", "fr", false},
      {"xx, yy ;q=1, ,", "fr", false},
      {"de-C", "de", false}, // a tag cut in half by the server's limit
  };
  for (const auto& c : cases) {
    const PhoneTexts texts = phone_page_texts(state, fallback, c.list);
    EXPECT_EQ(texts.language, c.language) << c.list;
    EXPECT_EQ(texts.rtl, c.rtl) << c.list;
  }
}

TEST(PhonePageTexts, EveryKeyIsAnsweredTranslatedOrInEnglish) {
  const TranslationState state = phone_table();
  const PhoneTexts german = phone_page_texts(state, english_index, "de");
  // The number of keys is the same for any language, as untranslated ones are filled in with
  // English.
  EXPECT_EQ(german.texts.size(), 48u + 9u + 5u);
  EXPECT_EQ(german.texts.at("Pause"), "Anhalten");
  EXPECT_EQ(german.texts.at("Stop"), "Stopp");
  EXPECT_EQ(german.texts.at("Queued"), "Queued");
  EXPECT_EQ(german.texts.at("unit:{n} MB"), "{n} MB (de)");
  EXPECT_EQ(german.texts.at("unit:{n} GB"), "{n} GB");
  EXPECT_EQ(german.texts.at("Synchronization queue"), "Synchronization queue");
  // A context-free row serves a unit text too.
  EXPECT_EQ(phone_page_texts(state, english_index, "ar").texts.at("unit:{n} KB"), "{n} ك.ب");

  const PhoneTexts english = phone_page_texts(state, english_index, "en-US");
  for (const auto& [key, value] : english.texts)
    EXPECT_EQ(value, key.starts_with("unit:") ? key.substr(5) : key);
  // The program's own table answers in English.
  EXPECT_EQ(phone_page_texts("de").language, "en");
  EXPECT_EQ(phone_page_texts("de").texts.at("Pause"), "Pause");
  // Assigning to the pointer type picks the overload that takes just the list.
  const PhonePageTexts callable = &phone_page_texts;
  EXPECT_EQ(callable("fr").texts.size(), 62u);
}

} // namespace
} // namespace tov::i18n
