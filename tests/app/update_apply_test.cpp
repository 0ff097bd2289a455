// Replacing an unpacked program folder with a downloaded release: all or
// nothing, the user's own files and the portable data folder kept, and every
// rename of the swap failed in turn leaving the old folder whole.

#include "app/core/help/apply_update.hpp"

#include <algorithm>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "app/store/update_leftovers.hpp"
#include "support/temp_dir.hpp"
#include "update_feed.hpp"

namespace tov::update {
namespace {
namespace fs = std::filesystem;
using tov::test::read_file;
using tov::test::write_file;

// Every file under `root` with its contents (folders end in "/").
std::map<std::string, std::string> snapshot(const fs::path& root) {
  // The map sorts by name, so two snapshots compare equal whatever order the directory walk gives.
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    // The slash keeps a folder apart from a file of the same name and makes an empty folder show
    // up in a comparison.
    out[entry.is_directory() ? name + "/" : name] = entry.is_directory() ? "" : read_file(entry.path());
  }
  return out;
}

// Sets up an installed program and an unpacked release that overlap on purpose. The tests change
// one side or the rename function, then compare the whole folder with an exact listing or with the
// snapshot taken before.
class ProgramFolder : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(folder_ / "lib");
    fs::create_directories(folder_ / "data");
    write_file(folder_ / "tolvane", "old program");
    write_file(folder_ / "lib" / "plugin.so", "old plugin");
    // The release has no file of this name, so it survives only if the update carries it over into
    // the new folder.
    write_file(folder_ / "notes.txt", "the user's own file");
    write_file(folder_ / "data" / "downloads.json", "the portable data");
    fs::create_directories(content_ / "lib");
    fs::create_directories(content_ / "data");
    write_file(content_ / "tolvane", "new program");
    write_file(content_ / "lib" / "plugin.so", "new plugin");
    write_file(content_ / "lib" / "added.so", "added");
    // Has the same path as the user's portable data but other contents, so a release that
    // overwrote the data folder would show in the snapshot.
    write_file(content_ / "data" / "downloads.json", "never copied");
    // Taken after everything is written, so it can stand for the untouched folder in the tests
    // where the update must fail.
    before_ = snapshot(folder_);
  }

  // Declared before the two paths because members are initialised in declaration order and both
  // are built from it.
  tov::test::TempDir dir_;
  fs::path folder_ = dir_ / "Tolvane";
  fs::path content_ = dir_ / "unpacked" / "Tolvane";
  std::map<std::string, std::string> before_;
};

TEST_F(ProgramFolder, SwapPutsTheReleaseInPlaceKeepingOwnFilesAndData) {
  ASSERT_TRUE(replace_program_folder(content_, folder_, "tolvane", real_folder_ops()));
  // The listing is exact, so a stray file left by the swap would fail here as well as a missing
  // one.
  EXPECT_EQ(snapshot(folder_),
            (std::map<std::string, std::string>{{"data/", ""},
                                                {"data/downloads.json", "the portable data"},
                                                {"lib/", ""},
                                                {"lib/added.so", "added"},
                                                {"lib/plugin.so", "new plugin"},
                                                {"notes.txt", "the user's own file"},
                                                {"tolvane", "new program"}}));
  EXPECT_EQ(read_file(replaced_folder(folder_) / "tolvane"), "old program")
      << "the old folder waits beside it";
  // The staging folder has become the program folder or been removed; one left behind would block
  // the next update.
  EXPECT_FALSE(fs::exists(staging_folder(folder_)));

  // A second update replaces the old folder only when an update made it.
  write_file(content_ / "tolvane", "newer program");
  // No record is passed, so the old folder left by the first update cannot be told from one of the
  // user's and is refused.
  auto refused = replace_program_folder(content_, folder_, "tolvane", real_folder_ops());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "disk: " + replaced_folder(folder_).string() + " is in the way");
  EXPECT_EQ(read_file(folder_ / "tolvane"), "new program");
  const fs::path record = dir_ / "update_leftovers.json";
  // Noted as a tree because it is a folder with contents. Once the record lists it, the next call
  // may clear it out of the way.
  const store::MadeEntry made[] = {{replaced_folder(folder_), store::MadeKind::tree}};
  ASSERT_TRUE(store::note_update_made(record, made));
  ASSERT_TRUE(replace_program_folder(content_, folder_, "tolvane", real_folder_ops(), record));
  EXPECT_EQ(read_file(folder_ / "tolvane"), "newer program");
  // The old copy is now the one from the first update, so just one earlier version is kept.
  EXPECT_EQ(read_file(replaced_folder(folder_) / "tolvane"), "new program");
}

TEST_F(ProgramFolder, AnEntryOfTheUsersAtTheOldOrNewFolderNameStopsTheUpdateUntouched) {
  for (const fs::path& theirs : {replaced_folder(folder_), staging_folder(folder_)}) {
    SCOPED_TRACE(theirs.string());
    fs::create_directories(theirs);
    write_file(theirs / "important.sh", "the user's");
    // The test notes nothing in this record, so the entry in the way counts as the user's even
    // though a record path is given.
    auto replaced =
        replace_program_folder(content_, folder_, "tolvane", real_folder_ops(), dir_ / "record.json");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().message(), "disk: " + theirs.string() + " is in the way");
    EXPECT_EQ(read_file(theirs / "important.sh"), "the user's");
    EXPECT_EQ(snapshot(folder_), before_);
    // Clears the first name, so that in the second pass only the staging name is taken and the
    // message has to name that one.
    fs::remove_all(theirs);
  }
}

// The whole road: an update records what it makes, the next start removes
// exactly that, and the user's files in the program folder (one named like
// an old copy among them), in the updates folder and beside it stay.
TEST_F(ProgramFolder, TheNextStartRemovesWhatTheUpdateMadeAndNothingElse) {
  write_file(folder_ / "notes.old", "the user's own old notes");
  fs::create_directories(dir_ / "data" / "updates");
  write_file(dir_ / "data" / "updates" / "mine.txt", "the user's");
  const fs::path zip = dir_ / "data" / "updates" / "Tolvane-0.6.0-linux-x64.zip";
  app::test::make_zip(zip, {{"Tolvane/tolvane", "new program"}});
  const fs::path record = store::update_record_path(dir_ / "data");
  // The zip is made here and not downloaded, so the test notes it itself. The folders the update
  // makes are noted through the record path in the place below.
  const store::MadeEntry downloaded[] = {{zip, store::MadeKind::file}};
  ASSERT_TRUE(store::note_update_made(record, downloaded));
  const ApplyPlace place{
      .program = folder_ / "tolvane", .updates = dir_ / "data" / "updates", .appimage = {}, .record = record};
  const ApplyResult result = apply_update(zip, tools::InstallKind::plain_zip, place, real_folder_ops());
  // The message is evaluated only when the check fails, and then the result holds ApplyFailed, so
  // the std::get does not throw.
  ASSERT_TRUE(std::holds_alternative<Launch>(result)) << std::get<ApplyFailed>(result).text;
  EXPECT_EQ(read_file(folder_ / "notes.old"), "the user's own old notes") << "carried into the new folder";
  EXPECT_TRUE(fs::exists(replaced_folder(folder_)));

  // The zip and the replaced folder make two. The check allows more because the update may note
  // other entries of its own.
  EXPECT_GE(store::remove_update_leftovers(
                record, {.data_dir = dir_ / "data", .program_folder = folder_, .appimage = {}}),
            2u);
  EXPECT_FALSE(fs::exists(replaced_folder(folder_)));
  EXPECT_FALSE(fs::exists(zip));
  // The record goes too once what it lists has been removed.
  EXPECT_FALSE(fs::exists(record));
  EXPECT_EQ(read_file(folder_ / "notes.old"), "the user's own old notes");
  EXPECT_EQ(read_file(folder_ / "tolvane"), "new program");
  EXPECT_EQ(read_file(folder_ / "notes.txt"), "the user's own file");
  EXPECT_EQ(read_file(dir_ / "data" / "updates" / "mine.txt"), "the user's");
}

TEST_F(ProgramFolder, EachRenameFailedInTurnLeavesTheOldFolderWhole) {
  // The swap makes three renames (old away, new in, data across); each
  // failing, and the renames that put things back then failing too where
  // they can, must leave the old folder as it was.
  for (int failing = 0; failing < 3; ++failing) {
    SCOPED_TRACE(failing);
    int calls = 0;
    // The counter matches once in each pass. With failing at 1, the first rename is real, the
    // second reports an I/O error without touching the disk, and later ones, including those that
    // put things back, are real again.
    FolderOps ops{.rename = [&](const fs::path& from, const fs::path& to) {
      if (calls++ == failing)
        return std::make_error_code(std::errc::io_error);
      std::error_code ec;
      // This overload reports a failure through the error code instead of throwing, which is the
      // form the rename function has to return.
      fs::rename(from, to, ec);
      return ec;
    }};
    auto replaced = replace_program_folder(content_, folder_, "tolvane", ops);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().message(), "disk: " + std::make_error_code(std::errc::io_error).message());
    EXPECT_EQ(snapshot(folder_), before_);
    // A staging folder left here would also be in the way of the next pass, which would then fail
    // with another message.
    EXPECT_FALSE(fs::exists(staging_folder(folder_)));
  }
}

TEST_F(ProgramFolder, AReleaseWithoutTheProgramIsRefusedUntouched) {
  // Takes the program out of the release only; the installed one stays and must not be touched by
  // the refusal.
  fs::remove(content_ / "tolvane");
  auto replaced = replace_program_folder(content_, folder_, "tolvane", real_folder_ops());
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().message(), "the release has no tolvane");
  EXPECT_EQ(snapshot(folder_), before_);
}

TEST_F(ProgramFolder, ApplyUnpacksTheZipAndPreparesTheRestart) {
  const fs::path zip = dir_ / "Tolvane-0.6.0-linux-x64.zip";
  app::test::make_zip(zip, {{"Tolvane/", ""},
                            {"Tolvane/tolvane", "new program"},
                            {"Tolvane/lib/", ""},
                            {"Tolvane/lib/plugin.so", "new plugin"}});
  // The program's path also tells which folder to replace, as its parent, and which file the
  // release must contain.
  const ApplyPlace place{.program = folder_ / "tolvane", .updates = dir_ / "updates", .appimage = {}};
  const ApplyResult result = apply_update(zip, tools::InstallKind::plain_zip, place, real_folder_ops());
  ASSERT_TRUE(std::holds_alternative<Launch>(result)) << std::get<ApplyFailed>(result).text;
  // The result names the new program under its old path with the single argument "/updated", ready
  // for the caller to start.
  EXPECT_EQ(std::get<Launch>(result), (Launch{folder_ / "tolvane", {"/updated"}}));
  EXPECT_EQ(read_file(folder_ / "tolvane"), "new program");
  // make_zip stores files with mode 0755, and unpacking has to keep the execute bit or the
  // restarted program could not run.
  EXPECT_EQ(fs::status(folder_ / "tolvane").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(read_file(folder_ / "data" / "downloads.json"), "the portable data");

  // The same zip and place are refused for a package install, so the kind alone decides here.
  EXPECT_EQ(apply_update(zip, tools::InstallKind::package, place, real_folder_ops()),
            ApplyResult{ApplyFailed{"this copy of the program is not updated by itself"}});
  // Only the program is given and the updates folder is left out, which is an error of its own and
  // not a disk error.
  EXPECT_EQ(
      apply_update(zip, tools::InstallKind::plain_zip, {.program = folder_ / "tolvane"}, real_folder_ops()),
      ApplyResult{ApplyFailed{"no data folder"}});
}

TEST(AppImageUpdate, TheNewFileTakesTheOldOnesName) {
  tov::test::TempDir dir;
  write_file(dir / "Tolvane.AppImage", "old image");
  write_file(dir / "download", "new image");
  // The program path stays empty because for this kind the file to replace is the one in appimage.
  const ApplyPlace place{.program = {}, .updates = dir / "updates", .appimage = dir / "Tolvane.AppImage"};
  const ApplyResult result =
      apply_update(dir / "download", tools::InstallKind::appimage, place, real_folder_ops());
  ASSERT_TRUE(std::holds_alternative<Launch>(result));
  EXPECT_EQ(read_file(dir / "Tolvane.AppImage"), "new image");
  EXPECT_FALSE(fs::exists(dir / "Tolvane.AppImage.new"));

  // Fails each rename without touching the disk, so the image of the first update must stay and
  // the .new file must be cleaned up.
  FolderOps failing{
      .rename = [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::io_error); }};
  // A text of its own, so an image replaced in spite of the failure would be noticed below.
  write_file(dir / "download", "newer image");
  EXPECT_TRUE(std::holds_alternative<ApplyFailed>(
      apply_update(dir / "download", tools::InstallKind::appimage, place, failing)));
  EXPECT_EQ(read_file(dir / "Tolvane.AppImage"), "new image");
  EXPECT_FALSE(fs::exists(dir / "Tolvane.AppImage.new"));
}

TEST(AppImageUpdate, AFileOfTheUsersAtTheNewNameStopsIt) {
  tov::test::TempDir dir;
  write_file(dir / "Tolvane.AppImage", "old image");
  write_file(dir / "Tolvane.AppImage.new", "the user's");
  write_file(dir / "download", "new image");
  const ApplyPlace place{.program = {},
                         .updates = dir / "updates",
                         .appimage = dir / "Tolvane.AppImage",
                         .record = dir / "record.json"};
  // The record is named but the test notes nothing in it, so the .new file is taken for the user's
  // and neither file may change.
  EXPECT_EQ(apply_update(dir / "download", tools::InstallKind::appimage, place, real_folder_ops()),
            ApplyResult{ApplyFailed{"disk: " + (dir / "Tolvane.AppImage.new").string() + " is in the way"}});
  EXPECT_EQ(read_file(dir / "Tolvane.AppImage.new"), "the user's");
  EXPECT_EQ(read_file(dir / "Tolvane.AppImage"), "old image");
}

} // namespace
} // namespace tov::update
