// The user's regional choice in the settings reaches every date and time text
// through the logic step, and a change shows at the next pass.

#include <gtest/gtest.h>

#include "app/core/app/logic_step.hpp"
#include "app_support.hpp"
#include "i18n/regional.hpp"

namespace tov::app::test {
namespace {

using regional::DateOrder;
using regional::Regional;

class RegionalChoice : public AppTest {
protected:
  void TearDown() override {
    regional::set_format({}); // later tests in this process follow the system again
    AppTest::TearDown();
  }
};

TEST_F(RegionalChoice, TheLogicStepTellsTheDateTextsTheUsersChoice) {
  auto app = make();
  const Regional steps[] = {
      {.custom = true, .clock24 = true, .order = DateOrder::year_month_day, .week_start = 1},
      {.custom = true, .clock24 = false, .order = DateOrder::month_day_year, .week_start = 0},
  };
  for (const Regional& choice : steps) {
    app->settings.regional = choice;
    app_logic_step(*app);
    EXPECT_EQ(regional::current_format(), choice);
  }
  EXPECT_EQ(regional::format_date(regional::current_format(), {2026, 3, 5}), "03/05/2026");

  // Following the system again: the texts use the computer's own format.
  app->settings.regional = {};
  app_logic_step(*app);
  EXPECT_EQ(regional::current_format(), regional::detect_system_format());
}

} // namespace
} // namespace tov::app::test
