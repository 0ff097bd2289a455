// The classic list's columns at their default widths show their headers'
// titles whole beside the filter button, and the date columns a date whole
// in every regional format, in every theme's list font (the design theme
// without the workspace shows the classic list in its larger one) at the
// default zoom.
#include <string>

#include <gtest/gtest.h>

#include "app/core/app/columns.hpp"
#include "app/language_support.hpp"
#include "app/mainwin/list_geometry.hpp"
#include "app/mainwin/row_texts.hpp"
#include "app/model/datetext.hpp"
#include "app/model/layout.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"

namespace tov::list {
namespace {

class ColumnDefaults : public testing::Test {
protected:
  void TearDown() override { theme::install_theme(theme::classic_theme()); }
};

TEST_F(ColumnDefaults, ClassicTitlesFitBesideTheirFilterButtons) {
  const ColumnState classic = default_state(false);
  for (const theme::Theme* look : theme::builtin_themes()) {
    theme::install_theme(*look);
    for (const std::uint64_t c : visible_order(classic)) {
      const std::string_view title = i18n::tr_in("column", model::k_column_defaults[c].title);
      const float need = winui::layout_text(winui::dialog_font(), title);
      EXPECT_LE(need, header_title_room(classic.widths[c], false))
          << look->id << ": " << title << " (" << need << " points) is cut at its default width "
          << classic.widths[c];
    }
  }
}

// The widest date of each format: the month whose name is widest, a
// two-digit day and hour, in the afternoon.
TEST_F(ColumnDefaults, DatesFitTheDateColumnsInEveryFormat) {
  const ColumnState classic = default_state(false);
  const auto english = model::test::english();
  const auto german = model::test::german();
  using regional::DateOrder;
  float widest = 0;
  std::string widest_text, widest_look;
  for (const theme::Theme* look : theme::builtin_themes()) {
    theme::install_theme(*look);
    for (const char* stored : {"May 28 22:58:58 2027", "Sep 28 22:58:58 2027", "Dec 28 12:58:58 2027",
                               "Mar 28 10:58:58 2027", "Jan 01 00:00:05 2027"}) {
      const auto at = model::parse_date_text(stored);
      ASSERT_TRUE(at) << stored;
      for (const bool custom : {false, true})
        for (const bool clock24 : {false, true})
          for (const DateOrder order :
               {DateOrder::day_month_year, DateOrder::month_day_year, DateOrder::year_month_day})
            for (const model::UiLanguage* language : {&english, &german}) {
              const regional::Regional format{
                  .custom = custom, .clock24 = clock24, .order = order, .week_start = 1};
              const std::string text = format_row_date(*at, format, *language);
              const float w = winui::layout_text(winui::dialog_font(), text);
              if (w > widest) {
                widest = w;
                widest_text = text;
                widest_look = look->id;
              }
            }
    }
  }
  ASSERT_GT(widest, 0);
  // A cell's text starts 6 points in and keeps 3 from the cell's end.
  for (const std::uint64_t c : {std::uint64_t{6}, std::uint64_t{8}})
    EXPECT_LE(widest, classic.widths[c] - 9) << model::k_column_defaults[c].title << " cuts \"" << widest_text
                                             << "\" (" << widest << " points in " << widest_look << ")";
}

} // namespace
} // namespace tov::list
