// The temporary files of saves cut short are removed at start; nothing else
// in the data folder is.
#include <gtest/gtest.h>

#include "app/store/leftovers.hpp"
#include "i18n/save.hpp"
#include "store_support.hpp"

namespace tov::store::test {
namespace {

TEST(Leftovers, OnlyTheTemporaryFilesOfTheSavedFilesAreRemoved) {
  tov::test::TempDir dir;
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {i18n::detail::temp_file_name("downloads.json", 4312, 1), true},
      {i18n::detail::temp_file_name("downloads.json", 77, 123456), true},
      {i18n::detail::temp_file_name("rss.json", 4312, 0), true},
      {".downloads.json.1-0.wicker_tmp", true},
      {"downloads.json", false},
      {"downloads.json.bak", false},
      {"downloads.json.corrupt-1765900000.bak", false},
      {i18n::detail::temp_file_name("session.json", 4312, 1), false},
      {i18n::detail::temp_file_name("ipc.json", 4312, 1), false},
      {".downloads.json.x-1.wicker_tmp", false},
      {".downloads.json.4312-.wicker_tmp", false},
      {".downloads.json.4312-1.wicker_tmp.keep", false},
      {"mine.downloads.json.4312-1.wicker_tmp", false},
  };
  for (const Case& c : cases)
    write_text(dir.path() / c.name, "partial");
  // A link or a folder under a temporary name is not a temporary file.
  fs::create_directories(dir.path() / ".downloads.json.1-2.wicker_tmp");
  fs::create_directories(dir.path() / "elsewhere");
  write_text(dir.path() / "elsewhere" / "target", "keep");
  fs::create_symlink(dir.path() / "elsewhere" / "target", dir.path() / ".rss.json.1-3.wicker_tmp");

  std::size_t expected = 0;
  for (const Case& c : cases)
    expected += c.removed ? 1 : 0;
  EXPECT_EQ(remove_stale_temp_files(dir.path()), expected);
  for (const Case& c : cases)
    EXPECT_EQ(fs::exists(dir.path() / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(dir.path() / ".downloads.json.1-2.wicker_tmp"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / ".rss.json.1-3.wicker_tmp"));
  EXPECT_EQ(read_text(dir.path() / "elsewhere" / "target"), "keep");
}

} // namespace
} // namespace tov::store::test
