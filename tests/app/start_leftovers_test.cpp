// What a window start clears and marks before it opens anything: the files
// an update replaced (and only those), the installers it downloaded, and the
// marker an update looks at to see that the program runs.
#include <gtest/gtest.h>

#include "app/store/update_leftovers.hpp"
#include "platform/running_marker.hpp"
#include "support/temp_dir.hpp"

namespace tov::store {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  tov::test::write_file(path, content);
}

TEST(StartLeftovers, OnlyWhatAnUpdateReplacedIsRemoved) {
  tov::test::TempDir dir;
  const fs::path program_folder = dir.path() / "tolvane";
  struct Entry {
    const char* path;
    bool folder;
    bool removed;
  };
  const Entry entries[] = {
      {"tolvane", false, false},
      {"tolvane.old", false, true}, // the program an update replaced
      {"assets", true, false},
      {"assets.old", true, true}, // a folder it replaced, with its content
      {"assets.old/icon.png", false, true},
      {"assets/font.ttf", false, false},
      {"assets/font.ttf.old", false, true}, // below the program's folder too
      {"notes.old", false, false},          // nothing of that name beside it: the user's own
      {"data", true, false},
      {"data/downloads.json", false, false},
      {"data/downloads.json.old", false, false}, // never inside "data"
      {"lib", true, false},
      {"lib/libx.so.old", false, false},
  };
  for (const Entry& e : entries) {
    if (e.folder)
      fs::create_directories(program_folder / e.path);
    else
      write_file(program_folder / e.path, "bytes");
  }
  const fs::path data_dir = dir.path() / "home-data";
  write_file(data_dir / "updates" / "setup.zip", "installer");
  write_file(data_dir / "downloads.json", "{}");

  remove_update_leftovers(program_folder / "tolvane", data_dir);
  for (const Entry& e : entries)
    EXPECT_EQ(fs::exists(program_folder / e.path), !e.removed) << e.path;
  EXPECT_FALSE(fs::exists(data_dir / "updates"));
  EXPECT_TRUE(fs::exists(data_dir / "downloads.json"));
}

TEST(StartLeftovers, TheBundleAnUpdateReplacedGoesWithItsContent) {
  tov::test::TempDir dir;
  const fs::path program = dir.path() / "Tolvane.app" / "Contents" / "MacOS" / "tolvane";
  write_file(program, "program");
  write_file(dir.path() / "app.old" / "Contents" / "MacOS" / "tolvane", "old program");
  write_file(dir.path() / "other.old", "not ours");
  remove_update_leftovers(program, std::nullopt);
  EXPECT_FALSE(fs::exists(dir.path() / "app.old"));
  EXPECT_TRUE(fs::exists(program));
  EXPECT_TRUE(fs::exists(dir.path() / "other.old"));
}

TEST(StartLeftovers, TheRunningMarkerIsHeldWhileItsDescriptorIsOpen) {
  tov::test::TempDir dir;
  const fs::path marker = dir.path() / "tolvane.running";
  EXPECT_FALSE(platform::marked_running(marker));
  {
    platform::UniqueFd first = platform::mark_running(marker);
    ASSERT_TRUE(first.valid());
    EXPECT_TRUE(platform::marked_running(marker));
    // A second program on another data folder marks it beside the first.
    platform::UniqueFd second = platform::mark_running(marker);
    ASSERT_TRUE(second.valid());
    first.reset();
    EXPECT_TRUE(platform::marked_running(marker)) << "the second still runs";
  }
  EXPECT_FALSE(platform::marked_running(marker));
  EXPECT_EQ(fs::status(marker).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A link at the name is not followed.
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "link.running");
  EXPECT_FALSE(platform::mark_running(dir.path() / "link.running").valid());
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
}

} // namespace
} // namespace tov::store
