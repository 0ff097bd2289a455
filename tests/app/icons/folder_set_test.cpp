// A theme's own icon folder read into a set, the add-trackers start record and
// the active-window test switch.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/chrome/active_switch.hpp"
#include "app/dialogs/add_trackers/add_trackers.hpp"
#include "app/icons/folder_set.hpp"
#include "app/icons/png.hpp"
#include "app/icons/registry.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tov::themeicons {
namespace {

// Writes small icon files into a temporary folder, registers that folder as a named set and reads
// the set back from the shared icon cache to see which files became entries. The fixture's put
// methods create the size folders, such as 16 and 24, as they go, and text_of turns an entry's
// bytes into text, so a test can tell from the contents which file won. The cache is shared
// between tests, which is why each test registers under set names of its own. The last two tests
// need no folder: they check the start record of the add-trackers dialog and a switch read from
// the environment.
class IconFolder : public ::testing::Test {
protected:
  void put(const std::string& rel, const std::string& bytes) {
    auto path = dir_ / rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void put_png(const std::string& rel, std::array<std::uint8_t, 4> pixel) {
    auto bytes = icons::encode_png(icons::Image{1, 1, {pixel.begin(), pixel.end()}});
    put(rel, std::string(bytes->begin(), bytes->end()));
  }
  // The cache lock lasts only for this expression; the returned shared pointer keeps the set alive
  // after the lock is gone.
  std::shared_ptr<const IconSet> stored(const std::string& name) { return icon_cache_lock()->find(name); }
  std::string text_of(const IconEntry* e) { return std::string(e->bytes->begin(), e->bytes->end()); }

  test::TempDir dir_;
};

TEST_F(IconFolder, OneFileGivesASetOfOneEntry) {
  put("16/tb-stop.svg", "<svg/>");
  EXPECT_TRUE(register_icon_set("folder-one", dir_.path(), false));
  auto set = stored("folder-one");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->entries.size(), 1u);
  EXPECT_TRUE(set->find("tb-stop", 16));
}

TEST_F(IconFolder, FilesOutsideTheSizeFoldersAreNeverRead) {
  put("tb-stop.svg", "<svg/>");
  put("20/tb-stop.svg", "<svg/>");
  put("16/TB-STOP-typo.svg", "<svg/>");
  std::filesystem::create_directories(dir_ / "24" / "tb-stop.svg"); // a folder, not a file
  // No file here qualifies, so registration reports false and stores nothing under the name, not
  // even an empty set.
  EXPECT_FALSE(register_icon_set("folder-none", dir_.path(), false));
  EXPECT_FALSE(stored("folder-none"));
}

TEST_F(IconFolder, SizeLimitIsInclusive) {
  put("16/tb-stop.svg", std::string(k_max_theme_icon_file, 'x'));
  // One byte over the limit drops this file alone; the set is still registered with the other one.
  put("16/tb-resume.svg", std::string(k_max_theme_icon_file + 1, 'x'));
  ASSERT_TRUE(register_icon_set("folder-limit", dir_.path(), false));
  EXPECT_TRUE(stored("folder-limit")->find("tb-stop", 16));
  EXPECT_FALSE(stored("folder-limit")->find("tb-resume", 16));
}

TEST_F(IconFolder, VariantsOfOneIdAndSizeByPrecedence) {
  put("16/tb-stop.svg", "plain-svg");
  put_png("16/tb-stop.png", {1, 2, 200, 255});
  put_png("24/tb-stop.png", {1, 2, 200, 255});
  put("24/tb-stop-symbolic.svg", "symbolic-svg");
  put("32/tb-stop-symbolic.svg", "symbolic-svg");
  put_png("32/tb-stop-symbolic.png", {9, 9, 9, 255});
  ASSERT_TRUE(register_icon_set("folder-order", dir_.path(), false));
  auto set = stored("folder-order");
  // Neither file at 16 is symbolic, so the PNG beats the SVG. At 24 the symbolic SVG beats a plain
  // PNG, so being symbolic counts before the format.
  EXPECT_EQ(set->find("tb-stop", 16)->format, IconFormat::Png);
  EXPECT_FALSE(set->find("tb-stop", 16)->mono);
  EXPECT_EQ(text_of(set->find("tb-stop", 24)), "symbolic-svg");
  EXPECT_TRUE(set->find("tb-stop", 24)->mono);
  EXPECT_EQ(set->find("tb-stop", 32)->format, IconFormat::Png); // the whitened symbolic PNG
  EXPECT_EQ(icons::decode_png(*set->find("tb-stop", 32)->bytes)->rgba,
            (std::vector<std::uint8_t>{255, 255, 255, 255}));

  // The set-wide mono flag turns the choice at 16 around: the plain SVG now counts as mono and
  // beats the blue PNG, which won when the flag was off.
  ASSERT_TRUE(register_icon_set("folder-mono", dir_.path(), true));
  auto mono = stored("folder-mono");
  EXPECT_EQ(text_of(mono->find("tb-stop", 16)), "plain-svg");
  EXPECT_TRUE(mono->find("tb-stop", 16)->mono);
}

TEST_F(IconFolder, LoadingAgainReplacesTheSet) {
  put("16/tb-stop.svg", "first");
  ASSERT_TRUE(register_icon_set("folder-again", dir_.path(), false));
  // Holding the first set across the second registration shows that loading swaps the stored
  // pointer and leaves the old set's contents alone.
  auto first = stored("folder-again");
  put("16/tb-stop.svg", "second");
  ASSERT_TRUE(register_icon_set("folder-again", dir_.path(), false));
  EXPECT_EQ(text_of(stored("folder-again")->find("tb-stop", 16)), "second");
  EXPECT_EQ(text_of(first->find("tb-stop", 16)), "first");
}

TEST(AddTrackersState, StartsEmptyWithACopyOfTheName) {
  std::string name = "ubuntu.iso";
  auto state = torrentdlg::new_add_trackers_state(42, name);
  name = "renamed";
  EXPECT_EQ(state.name, "ubuntu.iso");
  EXPECT_EQ(state.download_id, 42u);
  EXPECT_TRUE(state.input.empty());
  EXPECT_FALSE(state.message);
  EXPECT_FALSE(state.focus_given);
  EXPECT_EQ(torrentdlg::new_add_trackers_state(1, "").name, "");
}

// Read once: later changes of the environment change nothing.
TEST(ActiveSwitch, KeepsItsFirstReading) {
  // This call has to come before the guard changes the variable, because the first reading is the
  // one that is kept.
  bool first = chrome::test_active_switch();
  EXPECT_EQ(first, std::getenv("TOV_TEST_ACTIVE") != nullptr);
  const tov::test::EnvGuard flipped("TOV_TEST_ACTIVE", first ? nullptr : "");
  EXPECT_EQ(chrome::test_active_switch(), first);
}

} // namespace
} // namespace tov::themeicons
