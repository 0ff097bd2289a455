// A theme file the user chose, added to the themes folder: the id it gets,
// the copy it leaves, and the sentence each refusal gives.
#include <fstream>

#include <gtest/gtest.h>

#include "app/options/theme_file.hpp"
#include "support/temp_dir.hpp"

namespace tov::options {
namespace {

namespace fs = std::filesystem;

class ThemeFileAdd : public testing::Test {
protected:
  fs::path write(const std::string& name, const std::string& text) {
    const fs::path path = dir_.path() / "chosen" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  fs::path data() const { return dir_.path() / "data"; }
  fs::path themes() const { return data() / "themes"; }
  tov::test::TempDir dir_;
};

TEST_F(ThemeFileAdd, EachFileGetsAFreeIdAndTheSameFileItsOldOne) {
  const fs::path mine = write("My Theme.toml", "inherits = \"classic\"\n");
  struct Case {
    fs::path file;
    std::string id;
  };
  const Case cases[] = {
      {mine, "my-theme"},
      {mine, "my-theme"}, // the same bytes again: nothing copied
      {write("sub/My Theme.TOML", "inherits = \"oressa\"\n"), "my-theme-2"},
      {write("classic.json", R"({"inherits":"classic"})"), "classic-2"}, // a built-in's id is never taken
  };
  for (const Case& c : cases) {
    auto added = add_theme_file(c.file, data());
    ASSERT_TRUE(added) << c.file << ": " << added.error();
    EXPECT_EQ(*added, c.id);
  }
  EXPECT_TRUE(fs::exists(themes() / "my-theme.toml"));
  EXPECT_TRUE(fs::exists(themes() / "my-theme-2.toml"));
  EXPECT_TRUE(fs::exists(themes() / "classic-2.json"));
  EXPECT_EQ(std::distance(fs::directory_iterator(themes()), fs::directory_iterator()), 3);
}

TEST_F(ThemeFileAdd, AFileThatIsNoThemeIsRefusedAndLeavesNothing) {
  struct Case {
    fs::path file;
    std::optional<fs::path> data_dir;
    std::string says;
  };
  const Case cases[] = {
      {write("notes.txt", "inherits = \"classic\""), data(), "not a theme file (.toml, .json, .yaml, .yml)"},
      {write("broken.toml", "inherits = = ="), data(), "broken.toml"},
      {write("orphan.toml", "inherits = \"no-such-parent\""), data(), "no such theme"},
      {write("fine.toml", "inherits = \"classic\""), std::nullopt, "TOV has no data folder"},
      {dir_.path() / "chosen" / "gone.toml", data(), "gone.toml"},
  };
  for (const Case& c : cases) {
    auto added = add_theme_file(c.file, c.data_dir);
    ASSERT_FALSE(added) << c.file;
    EXPECT_NE(added.error().find(c.says), std::string::npos) << added.error();
  }
  std::error_code ec;
  EXPECT_EQ(std::distance(fs::directory_iterator(themes(), ec), fs::directory_iterator()), 0)
      << "no copy is left";
}

} // namespace
} // namespace tov::options
