/*
 * Drives the language list without a window: list_entries turns a table and a search text into
 * rows, and frame_step applies one frame of input to a LanguagePickState and returns the rows and
 * an outcome. The state carries search, selection and scroll from one frame to the next, so the
 * steps inside a test depend on their order. An entry without a value is the row for the system's
 * language. The remaining tests cover the starting selection and the texts of a row.
 */
#include "i18n/language_pick.hpp"

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"

namespace tov::langpick {
namespace {

// Every offered language embedded, plus one the offered table lacks.
i18n::TranslationState full_table() {
  // English is left out because the table brings its own entry for it. The loaders are null: these
  // tests need the codes and names of languages, not their translations.
  std::vector<i18n::LanguageSource> sources;
  for (const i18n::LanguageInfo& info : i18n::language_infos())
    if (info.code != "en")
      sources.push_back({std::string(info.code), nullptr});
  sources.push_back({"xx", nullptr});
  return i18n::TranslationState(std::move(sources));
}

// Gives the system row a visible text, so that a search which wrongly kept it would show up as
// "(system)" in the failure output.
std::vector<std::string> codes(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const Entry& e : entries)
    out.emplace_back(e ? *e : "(system)");
  return out;
}

TEST(LanguagePick, SearchFiltersAndSortsByEnglishName) {
  const i18n::TranslationState table = full_table();
  const struct {
    std::string_view search;
    bool first_start;
    // Order counts, since whole vectors are compared. The rows show that case and outer spaces are
    // ignored while accents are not: "ESPAÑOL" finds Spanish, "espanol" finds nothing.
    std::vector<std::string> expected;
  } cases[] = {
      {"port", false, {"pt-br", "pt"}},
      {"  PT-BR ", false, {"pt-br"}},
      {"фар", false, {}},
      {"فار", false, {"fa"}},
      {"espanol", false, {}},
      {"español", false, {"es-mx", "es"}}, // Mexico before Spain by English name
      {"ESPAÑOL", false, {"es-mx", "es"}},
      {"serb", false, {"sr", "sr-latn"}}, // Serbian (Cyrillic), Serbian (Latin)
      {"xx", false, {}},                  // not an offered language
      {"nothing matches", false, {}},
  };
  for (const auto& c : cases) {
    LanguagePickState pick;
    pick.search = std::string(c.search);
    pick.first_start = c.first_start;
    EXPECT_EQ(codes(list_entries(table, pick)), c.expected) << c.search;
  }
  LanguagePickState all;
  const std::vector<Entry> entries = list_entries(table, all);
  // The extra "xx" from full_table is not among them; counting it would give 88.
  ASSERT_EQ(entries.size(), 87u); // "Windows' language" and 86 languages
  EXPECT_EQ(entries[0], std::nullopt);
  EXPECT_EQ(entries[1], "af");     // Afrikaans
  EXPECT_EQ(entries.back(), "cy"); // Welsh
  // At first start the system row is dropped, so the first real language moves to the front.
  all.first_start = true;
  EXPECT_EQ(list_entries(table, all).front(), "af");
}

TEST(LanguagePick, KeysSelectAndScrollIntoView) {
  const i18n::TranslationState table = full_table();
  LanguagePickState pick;
  pick.selected = std::nullopt;
  // Captures pick by reference: each call continues from the selection and scroll the previous one
  // left.
  auto step = [&](Keys keys) { return frame_step(table, pick, {.keys = keys}); };

  // Kept for its entries: the search stays empty throughout, so the row numbers used below still
  // fit this list.
  auto result = step({.ctrl_end = true});
  EXPECT_EQ(pick.selected, "cy");
  EXPECT_EQ(pick.scroll, 87.0f - 13.0f); // the last row is the last visible one
  // Home wins when both keys arrive in the same frame.
  step({.ctrl_home = true, .ctrl_end = true});
  EXPECT_EQ(pick.selected, std::nullopt);
  EXPECT_EQ(pick.scroll, 0.0f);
  step({.up = true});
  EXPECT_EQ(pick.selected, std::nullopt); // stops at the first
  // A page is 13 rows, so the selection goes from row 0 to row 13. Rows 0 to 12 were in view, and
  // scrolling by 1 is the least that shows row 13.
  step({.page_down = true});
  EXPECT_EQ(pick.selected, result.entries[13]);
  EXPECT_EQ(pick.scroll, 1.0f);
  step({.up = true, .down = true}); // Up wins
  EXPECT_EQ(pick.selected, result.entries[12]);
  EXPECT_EQ(pick.scroll, 1.0f);
  step({.page_up = true});
  EXPECT_EQ(pick.selected, std::nullopt);
  EXPECT_EQ(pick.scroll, 0.0f);

  // The wheel scrolls without selecting, within the list.
  frame_step(table, pick, {.wheel_rows = 500});
  EXPECT_EQ(pick.scroll, 74.0f);
  frame_step(table, pick, {.wheel_rows = -3});
  EXPECT_EQ(pick.scroll, 71.0f);
  EXPECT_EQ(pick.selected, std::nullopt);
  // A row outside the view asks to be shown.
  frame_step(table, pick, {.scroll_request = 2});
  EXPECT_EQ(pick.scroll, 2.0f);
  // Row 40 lies below the view that starts at 2, so it becomes the last visible row: 40 - 12 = 28.
  // A row above the view, as in the step before, becomes the first one instead.
  frame_step(table, pick, {.scroll_request = 40});
  EXPECT_EQ(pick.scroll, 28.0f);
}

TEST(LanguagePick, SelectionRepairAndOutcomes) {
  const i18n::TranslationState table = full_table();
  LanguagePickState pick = open_from_menu("PT");
  EXPECT_EQ(pick.selected, "pt");
  EXPECT_EQ(pick.scroll, 0.0f); // opening leaves the list at the top

  pick.search = "port";
  EXPECT_EQ(frame_step(table, pick, {}).outcome, Outcome{});
  EXPECT_EQ(pick.selected, "pt");
  pick.search = "brasil";
  frame_step(table, pick, {});
  EXPECT_EQ(pick.selected, "pt-br"); // filtered away: the first remaining row
  pick.search.clear();
  const FrameResult back = frame_step(table, pick, {});
  EXPECT_EQ(back.entries.front(), std::nullopt); // "Windows' language" is back
  EXPECT_EQ(pick.selected, "pt-br");             // and the selection stays

  EXPECT_EQ(frame_step(table, pick, {.enter = true}).outcome, (Outcome{OutcomeKind::chosen, "pt-br"}));
  // Choosing the system's language is also a chosen outcome without a code, so the kind has to be
  // read to tell it from no outcome.
  EXPECT_EQ(frame_step(table, pick, {.double_clicked_row = 0}).outcome,
            (Outcome{OutcomeKind::chosen, std::nullopt}));
  EXPECT_EQ(frame_step(table, pick, {.clicked_row = 1}).outcome, Outcome{});
  EXPECT_EQ(pick.selected, "af");
  EXPECT_EQ(frame_step(table, pick, {.escape = true}).outcome.kind, OutcomeKind::cancelled);

  pick.search = "nothing matches";
  // With no rows left there is nothing to choose, so neither OK nor Enter ends the dialog; Cancel
  // still does.
  EXPECT_EQ(frame_step(table, pick, {.keys = {.down = true}, .ok_clicked = true, .enter = true}).outcome,
            Outcome{});
  EXPECT_EQ(frame_step(table, pick, {.cancel_clicked = true}).outcome.kind, OutcomeKind::cancelled);

  EXPECT_EQ(open_from_menu(std::nullopt).selected, std::nullopt);
  // An unknown code falls back to the system row here, but to English at first start, where that
  // row does not exist.
  EXPECT_EQ(open_from_menu("xx").selected, std::nullopt);
}

TEST(LanguagePick, FirstStartRunsInTheEnvironmentsLanguage) {
  // Not a fixed other language: the one the environment asks for (English
  // in the test environment, where the program offers no other).
  EXPECT_EQ(first_start_language(std::nullopt), i18n::default_language_code());
  EXPECT_EQ(first_start_language(""), i18n::default_language_code());
  EXPECT_EQ(first_start_language("de"), "de");
  const LanguagePickState pick = open_at_first_start(std::nullopt);
  EXPECT_TRUE(pick.first_start);
  EXPECT_EQ(pick.selected, "en");
  EXPECT_EQ(open_at_first_start("fr-ca").selected, "fr-ca");
  EXPECT_EQ(open_at_first_start("xx").selected, "en");
}

TEST(LanguagePick, RowTexts) {
  // The interface language is shared by the whole process and decides the wording of the system
  // row, so it is set before any text is built.
  i18n::set_language("en");
  const RowTexts german = row_texts("de", "en");
  // U+2068 and U+2066 open a directional isolate and U+2069 closes it, which keeps a right-to-left
  // name from reordering the text around it.
  EXPECT_EQ(german.main, "\u2068Deutsch\u2069");
  EXPECT_EQ(german.side, "\u2066German\u2069");
  EXPECT_EQ(row_accessible_name(german), "\u2068Deutsch\u2069, \u2066German\u2069");
  EXPECT_EQ(row_texts("af", "en").side, "");
  EXPECT_EQ(row_texts("xx", "en").main, "xx");
  EXPECT_EQ(row_texts(std::nullopt, "fa").main, "Windows' language (\u2068فارسی\u2069)");
  EXPECT_EQ(row_texts(std::nullopt, "xx").main, "Windows' language");
  EXPECT_EQ(row_accessible_name(row_texts(std::nullopt, "xx")), "Windows' language");
}

} // namespace
} // namespace tov::langpick
