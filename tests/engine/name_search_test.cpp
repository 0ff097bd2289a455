// The free-name search for new downloads: the folder's entries, starting
// downloads and the list's downloads each take a stem.

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/download/name_search.hpp"
#include "engine/download/reserved_paths.hpp"
#include "support/temp_dir.hpp"

namespace tov::naming {
namespace {

// A list of downloads with a fixed answer to "still holds its name".
class FakeList final : public ListDownloads {
public:
  // Ids should be unique: a second item with the same id would replace the answer of the first.
  void add(std::uint64_t id, std::filesystem::path dest, bool holds) {
    items_.push_back({id, std::move(dest)});
    holds_[id] = holds;
  }
  // The visitor returns true to stop early, once it has seen enough.
  void visit(const std::function<bool(const ListedDownload&)>& visit) const override {
    for (const auto& item : items_)
      if (visit(item))
        return;
  }
  // An id that was not added throws std::out_of_range instead of passing for a free name.
  bool holds_name(std::uint64_t id) const override { return holds_.at(id); }

private:
  std::vector<ListedDownload> items_;
  std::map<std::uint64_t, bool> holds_;
};

class NameIsFree : public testing::Test {
protected:
  // The folder is read here, once, so files must be written before this call. The list and the
  // claims are passed by pointer and are asked at each check, so later changes to them are seen.
  NameContext context(std::string suffix) {
    NameContext c;
    c.folder = dir.path();
    c.suffix = std::move(suffix);
    c.existing = folder_names(dir.path());
    c.items = &list;
    c.starting = &claimed;
    return c;
  }
  std::string search(const NameContext& c, std::string_view stem, ListRule rule) {
    return first_free_stem(stem,
                           [&](std::string_view candidate) { return name_is_free(c, candidate, rule); });
  }

  test::TempDir dir;
  FakeList list;
  ReservedPaths reserved;
  // Declared after the registry because its initialiser uses it.
  ClaimedTargets claimed{reserved};
};

struct FolderCase {
  const char* name;
  std::vector<std::string> files;
  std::string stem;
  std::string suffix;
  std::string expected;
};

class NameIsFreeFolder : public NameIsFree, public testing::WithParamInterface<FolderCase> {};

// The list and the registry are empty here, so the folder alone decides and both rules must agree.
TEST_P(NameIsFreeFolder, FolderEntriesTakeTheStem) {
  for (const auto& file : GetParam().files)
    test::write_file(dir / file, "x");
  const auto c = context(GetParam().suffix);
  EXPECT_EQ(search(c, GetParam().stem, ListRule::held_names), GetParam().expected);
  EXPECT_EQ(search(c, GetParam().stem, ListRule::every_name), GetParam().expected);
}

// A file takes a stem when its name is the stem itself or goes on with a full stop after it,
// whatever the extension: report.pdf takes "report", reports.zip does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameIsFreeFolder,
    testing::Values(
        FolderCase{"empty_folder", {}, "report", ".zip", "report"},
        FolderCase{"other_extension_takes_it", {"report.pdf"}, "report", ".zip", "report (1)"},
        FolderCase{"part_and_state_files",
                   {"report.zip.tov.part", "report.zip.tov.json"},
                   "report",
                   ".zip",
                   "report (1)"},
        FolderCase{"longer_stem_does_not", {"reports.zip"}, "report", ".zip", "report"},
        FolderCase{"exact_stem_without_extension", {"report"}, "report", ".zip", "report (1)"},
        FolderCase{"letter_case_ignored", {"REPORT.PDF"}, "Report", ".zip", "Report (1)"},
        FolderCase{"unicode_case_ignored", {"\xc3\x84PFEL.txt"}, "\xc3\xa4pfel", ".txt", "\xc3\xa4pfel (1)"},
        FolderCase{"counter_skips_taken", {"a.zip", "a (1).iso"}, "a", ".zip", "a (2)"}),
    [](const auto& info) { return info.param.name; });

TEST_F(NameIsFree, AStartingDownloadTakesItsTargetBeforeAnyFileExists) {
  auto claim = reserved.reserve(dir / "movie.mkv");
  ASSERT_TRUE(claim.has_value());
  const auto c = context(".mkv");
  EXPECT_FALSE(name_is_free(c, "movie", ListRule::held_names));
  EXPECT_TRUE(name_is_free(c, "movie", ListRule::every_name) == false);
  // A claim takes one exact path, unlike a file in the folder, which takes its stem for other
  // extensions too.
  EXPECT_TRUE(name_is_free(context(".mp4"), "movie", ListRule::held_names)); // another target
  // Gives the claim back; the context made earlier sees this without being rebuilt.
  claim.reset();
  EXPECT_TRUE(name_is_free(c, "movie", ListRule::held_names));
}

TEST_F(NameIsFree, ListDownloadsTakeTheirStemInTheSameFolderOnly) {
  list.add(1, dir / "song.mp3", true);
  // Lies in the parent folder, so its stem must stay free in this one.
  list.add(2, dir.path().parent_path() / "other.mp3", true);
  const auto c = context(".flac");
  EXPECT_FALSE(name_is_free(c, "SONG", ListRule::held_names)); // stem compared without case
  EXPECT_TRUE(name_is_free(c, "other", ListRule::held_names));
  // The same folder written another way is the same folder.
  auto odd = c;
  odd.folder = dir.path().string() + "//.";
  EXPECT_FALSE(name_is_free(odd, "song", ListRule::held_names));
}

// No file is written, so only the list's entry counts. The rule for held names asks the list
// whether the download still holds its name; the other rule counts the entry regardless.
TEST_F(NameIsFree, ADeletedFinishedDownloadFreesItsNameOnlyWhenStarting) {
  list.add(7, dir / "done.iso", false);
  const auto c = context(".iso");
  EXPECT_TRUE(name_is_free(c, "done", ListRule::held_names));
  EXPECT_FALSE(name_is_free(c, "done", ListRule::every_name));
}

TEST_F(NameIsFree, TheDownloadBeingNamedIsNotComparedWithItself) {
  list.add(3, dir / "self.bin", true);
  auto c = context(".bin");
  // Under the rule for held names the entry with this id is skipped; without that a download would
  // be refused its own name.
  c.own = 3;
  EXPECT_TRUE(name_is_free(c, "self", ListRule::held_names));
  EXPECT_FALSE(name_is_free(c, "self", ListRule::every_name)); // the dialogs have no own download
}

TEST(CandidateIsFree, TakenNamesAndClaimsRefuseACandidate) {
  test::TempDir dir;
  ReservedPaths reserved;
  // The taken stems are handed over in lower case and the folder is empty, so "Photo" is refused
  // only because the candidate is compared without case.
  CandidateIsFree is_free(dir.path(), {"photo", "photo (1)"}, ".jpg", reserved);
  EXPECT_FALSE(is_free("Photo"));
  // Claimed after the checker was built, yet it counts: "photo" and "photo (1)" are in the set,
  // "photo (2)" is claimed, so the search ends at 3. The claim must stay alive until then.
  auto claim = reserved.reserve(dir / "photo (2).jpg");
  EXPECT_EQ(first_free_stem("photo", is_free), "photo (3)");
}

} // namespace
} // namespace tov::naming
