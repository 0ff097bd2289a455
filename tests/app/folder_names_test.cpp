// Names found in a folder, on disk and among the list's downloads.

#include "app/model/folder_names.hpp"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tov::model {
namespace {

TEST(FolderNamesLower, ListsEveryEntryLoweredWithInvalidTextReplaced) {
  tov::test::TempDir dir;
  for (const char* name : {"Movie.MKV", "ÄRGER.txt", "bad\xff.bin"})
    std::ofstream(dir.path() / name) << "x";
  std::filesystem::create_directory(dir.path() / "Sub");
  auto names = folder_names_lower(dir.path());
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"bad\uFFFD.bin", "movie.mkv", "sub", "ärger.txt"}));
  EXPECT_TRUE(folder_names_lower(dir.path() / "missing").empty());
}

TEST(FileNameInFolder, ComparesFoldersComponentByComponent) {
  std::vector<Item> items(3);
  items[0].dest = "/data/other/a.zip";
  items[0].file_name = "a.zip";
  items[1].dest = "/data/dl/b.zip";
  items[1].file_name = "b.zip";
  items[2].dest = "/data/dl/c.zip";
  items[2].file_name = "c.zip";
  struct Case {
    std::filesystem::path folder;
    std::optional<std::string> name;
  };
  for (const auto& c : std::vector<Case>{
           {"/data/dl", "b.zip"},
           {"/data//dl/", "b.zip"},
           {"/data/d", std::nullopt}, // a prefix of the text is not the folder
           {"/data", std::nullopt},
           {"/data/other", "a.zip"},
       }) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(file_name_in_folder(items, c.folder), c.name);
  }
}

TEST(ExistingPaths, KeepsWhatIsOnDiskInOrderAndDanglingLinks) {
  tov::test::TempDir dir;
  std::ofstream(dir.path() / "b.part2.rar") << "x";
  std::ofstream(dir.path() / "a.part1.rar") << "x";
  std::filesystem::create_symlink(dir.path() / "gone", dir.path() / "link.part3.rar");
  const std::vector<std::filesystem::path> asked{dir.path() / "b.part2.rar", dir.path() / "missing.part4.rar",
                                                 dir.path() / "link.part3.rar", dir.path() / "a.part1.rar"};
  EXPECT_EQ(existing_paths(asked), (std::vector<std::filesystem::path>{
                                       dir.path() / "b.part2.rar", dir.path() / "link.part3.rar",
                                       dir.path() / "a.part1.rar"}));
}

} // namespace
} // namespace tov::model
