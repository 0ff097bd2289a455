// The window started on a list file cut short beside its whole backup: the
// notice says what came from where (pictured in each look), the list shows
// every download, and the list the window saves holds them all.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "main_window_program.hpp"

namespace {

namespace fs = std::filesystem;

const tov::test::Look k_damaged_looks[] = {
    {"classic_light", "classic", false, false},
    {"classic_dark", "classic", false, true},
    {"design_light", "oressa", false, false},
    {"design_dark", "oressa", false, true},
};

class DamagedListProgram : public tov::test::MainWindowProgram,
                           public testing::WithParamInterface<tov::test::Look> {};

TEST_P(DamagedListProgram, TheNoticeSaysWhereEachPartCameFromAndNoDownloadIsLost) {
  const tov::test::Look& look = GetParam();
  const tov::store::ListFile list = fixture_list(look);
  ASSERT_GT(list.items.size(), 3u);
  write_list(list);
  const fs::path file = data() / "downloads.json";
  const std::string whole = tov::test::read_file(file);
  fs::copy_file(file, tov::store::backup_path(file, 0));
  // Cut inside the third download.
  const std::size_t third = whole.find("\"id\": " + std::to_string(list.items[2].id) + ",");
  ASSERT_NE(third, std::string::npos);
  tov::test::write_file(file, whole.substr(0, third + 40));

  auto program = start();
  // The notice is titled as the main window is: of the two windows of that
  // title, the smaller.
  std::vector<std::string> both;
  for (int look_again = 0; look_again < 3000 && both.size() < 2; ++look_again) {
    both.clear();
    for (const auto& window : titled_windows())
      if (window.title == tov::test::k_main_title && window.viewable)
        both.push_back(window.id);
  }
  ASSERT_EQ(both.size(), 2u) << log();
  ASSERT_TRUE(tov::test::wait_until([&] { return log().find("first frame drawn") != std::string::npos; },
                                    std::chrono::seconds(30)));
  const auto area = [&](const std::string& id) {
    const tov::text::RgbaImage picture = grab(id);
    return static_cast<long>(picture.width) * picture.height;
  };
  if (area(both[0]) > area(both[1]))
    std::swap(both[0], both[1]);
  const std::optional<std::string> notice = both[0];
  const std::optional<std::string> main = both[1];
  keep(settled(*notice), "damaged_list_notice_" + std::string(look.name));
  const std::string told = log();
  EXPECT_NE(told.find("downloads the damage cost are taken from the backup"), std::string::npos) << told;
  EXPECT_NE(told.find("Its settings were damaged: they are taken from the backup"), std::string::npos)
      << told;
  keys(*notice, "Return");
  keep(settled(*main), "damaged_list_main_" + std::string(look.name));
  auto saved = close(program, *main);
  ASSERT_TRUE(saved) << log();
  EXPECT_EQ(saved->items.size(), list.items.size()) << "every download there was";
  EXPECT_EQ(saved->settings.theme, list.settings.theme) << "the settings are the backup's, not the defaults";
  EXPECT_EQ(tov::test::read_file(tov::store::backup_path(file, 0)), whole) << "the backup is kept as it was";
}

INSTANTIATE_TEST_SUITE_P(Looks, DamagedListProgram, testing::ValuesIn(k_damaged_looks),
                         [](const testing::TestParamInfo<tov::test::Look>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
