// The Helpers window's logic against real programs: a picked program that
// is no helper is refused with its sentence, the system's gallery-dl is
// checked and recorded as the user's own, and the way back to the program's
// own copy removes the record.

#include <gtest/gtest.h>

#include <future>

#include "app/dialogs/helpers/helper_choice.hpp"
#include "support/temp_dir.hpp"
#include "tools/helper_path.hpp"

namespace tov::helpers {
namespace {

using namespace std::chrono_literals;

void check(HelperChoice& choice, tools::Helper helper, const std::filesystem::path& program) {
  std::promise<void> woken;
  ASSERT_TRUE(check_picked(choice, helper, program, [&] { woken.set_value(); }));
  EXPECT_FALSE(can_pick(choice)) << "every row waits for the check";
  EXPECT_EQ(row_status(choice, helper), "Checking the program...");
  ASSERT_EQ(woken.get_future().wait_for(60s), std::future_status::ready);
  EXPECT_TRUE(take_check(choice));
  EXPECT_TRUE(can_pick(choice));
}

TEST(HelpersWindow, APickedProgramIsCheckedBeforeItIsRecorded) {
  test::TempDir dir;
  HelperChoice choice = new_helper_choice(dir.path());
  check(choice, tools::Helper::ytdlp, "/bin/true");
  EXPECT_EQ(choice.error, "this program isn't yt-dlp");
  EXPECT_FALSE(tools::installed_entry(dir.path(), tools::Helper::ytdlp)) << "nothing recorded";
  EXPECT_FALSE(can_use_own_copy(choice, tools::Helper::ytdlp));

  auto system = tools::program_on_path("gallery-dl");
  if (!system)
    GTEST_SKIP() << "needs gallery-dl (scripts/setup)";
  check(choice, tools::Helper::gallery_dl, *system);
  EXPECT_FALSE(choice.error) << *choice.error;
  auto own = tools::installed_entry(dir.path(), tools::Helper::gallery_dl);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->exe, *system);
  EXPECT_TRUE(
      row_status(choice, tools::Helper::gallery_dl).starts_with("Your own program: " + system->string()))
      << row_status(choice, tools::Helper::gallery_dl);
  ASSERT_TRUE(can_use_own_copy(choice, tools::Helper::gallery_dl));

  use_own_copy(choice, tools::Helper::gallery_dl);
  EXPECT_FALSE(choice.error);
  EXPECT_FALSE(tools::installed_entry(dir.path(), tools::Helper::gallery_dl));
  EXPECT_TRUE(row_status(choice, tools::Helper::gallery_dl).starts_with("Your system's: "))
      << row_status(choice, tools::Helper::gallery_dl);
}

TEST(HelpersWindow, WithoutAToolsFolderAPickIsDropped) {
  HelperChoice choice = new_helper_choice(std::nullopt);
  EXPECT_FALSE(check_picked(choice, tools::Helper::ffmpeg, "/bin/true", {}));
  EXPECT_FALSE(choice.checking);
  EXPECT_EQ(row_status(choice, tools::Helper::ffmpeg), "Not installed yet");
}

} // namespace
} // namespace tov::helpers
