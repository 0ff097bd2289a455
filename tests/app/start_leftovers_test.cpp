// What a start clears and marks before it opens anything: what an update
// recorded that it made (and only that, once), and the marker an update
// looks at to see that the program runs.
#include <span>
#include <string>
#include <vector>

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

// A program in a folder it shares with the user's own files, beside a
// folder of the user's named as an update would name the old program folder.
struct SharedFolder {
  tov::test::TempDir dir;
  fs::path bin = dir.path() / "bin";
  fs::path data = dir.path() / "data";
  fs::path record = update_record_path(data);
  // The program runs from dir/Tolvane: an update makes Tolvane.new and .old.
  UpdatePlaces places{.data_dir = data, .program_folder = dir.path() / "Tolvane", .appimage = {}};
  std::vector<fs::path> users_own = {
      dir.path() / "bin.old" / "important.sh",
      bin / "sub" / "notes.txt.old",
      bin / "sub" / "notes.txt",
      bin / "tolvane.old",
      data / "updates" / "mine.txt",
      bin / "tolvane",
  };
  SharedFolder() {
    for (const fs::path& path : users_own)
      write_file(path, "the user's");
  }
};

TEST(StartLeftovers, WithoutARecordNothingIsRemoved) {
  SharedFolder shared;
  EXPECT_EQ(remove_update_leftovers(shared.record, shared.places), 0u);
  for (const fs::path& path : shared.users_own)
    EXPECT_TRUE(fs::exists(path)) << path;
}

TEST(StartLeftovers, ExactlyTheRecordedEntriesGoOnce) {
  SharedFolder shared;
  const fs::path old_folder = shared.dir.path() / "Tolvane.old";
  const fs::path updates = shared.data / "updates";
  write_file(old_folder / "lib" / "plugin.so", "old plugin");
  write_file(updates / "Tolvane.zip", "release");
  write_file(updates / "unpacked" / "Tolvane" / "tolvane", "new");
  const MadeEntry made[] = {
      {updates, MadeKind::empty_folder}, // holds the user's file: stays
      {updates / "Tolvane.zip", MadeKind::file},
      {updates / "Tolvane.zip.download", MadeKind::file}, // never made: nothing happens
      {updates / "unpacked", MadeKind::tree},
      {old_folder, MadeKind::tree},
      {updates / "sub", MadeKind::file}, // a folder now, not the file recorded: stays
  };
  fs::create_directories(updates / "sub");
  ASSERT_TRUE(note_update_made(shared.record, std::span(made).first(3)));
  ASSERT_TRUE(note_update_made(shared.record, std::span(made).subspan(2)));
  EXPECT_EQ(update_made(shared.record), std::vector<MadeEntry>(std::begin(made), std::end(made)))
      << "each entry is kept once, in the order noted";
  EXPECT_EQ(fs::status(shared.record).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_EQ(remove_update_leftovers(shared.record, shared.places), 3u);
  EXPECT_FALSE(fs::exists(old_folder));
  EXPECT_FALSE(fs::exists(updates / "Tolvane.zip"));
  EXPECT_FALSE(fs::exists(updates / "unpacked"));
  EXPECT_FALSE(fs::exists(shared.record));
  for (const fs::path& path : shared.users_own)
    EXPECT_TRUE(fs::exists(path)) << path;

  // Once: the next start finds no record.
  write_file(updates / "Tolvane.zip", "the user's now");
  EXPECT_EQ(remove_update_leftovers(shared.record, shared.places), 0u);
  EXPECT_TRUE(fs::exists(updates / "Tolvane.zip"));
}

TEST(StartLeftovers, AnEmptyFolderTheUpdateMadeGoesAfterItsFiles) {
  tov::test::TempDir dir;
  const fs::path record = update_record_path(dir.path());
  const fs::path updates = dir.path() / "updates";
  const MadeEntry made[] = {{updates, MadeKind::empty_folder}, {updates / "Tolvane.zip", MadeKind::file}};
  ASSERT_TRUE(note_update_made(record, made));
  write_file(updates / "Tolvane.zip", "release");
  EXPECT_EQ(remove_update_leftovers(record, {.data_dir = dir.path(), .program_folder = {}, .appimage = {}}),
            2u);
  EXPECT_FALSE(fs::exists(updates));
}

TEST(StartLeftovers, ADamagedRecordRemovesNothing) {
  SharedFolder shared;
  // Cut short, and with a kind no update writes.
  const std::string kinds = "{\"made\": [{\"path\": \"" + shared.bin.string() + "\", \"kind\": \"all\"}]}";
  for (const std::string& bytes : {std::string("{\"made\": [{\"path\": \"") + shared.bin.string(), kinds}) {
    write_file(shared.record, bytes);
    EXPECT_EQ(remove_update_leftovers(shared.record, shared.places), 0u) << bytes;
    EXPECT_FALSE(fs::exists(shared.record));
  }
  for (const fs::path& path : shared.users_own)
    EXPECT_TRUE(fs::exists(path)) << path;
}

// A record is a file in the data folder, and anything that can write there
// can plant one: only the places an update makes are ever removed, the path
// normalised and no link followed on the way.
TEST(StartLeftovers, APlantedRecordRemovesNothingOutsideTheUpdatesPlaces) {
  SharedFolder shared;
  const fs::path home = shared.dir.path() / "home";
  const fs::path updates = shared.data / "updates";
  write_file(home / "Documents" / "thesis.txt", "the user's");
  write_file(shared.dir.path() / "elsewhere" / "photos" / "a.jpg", "the user's");
  fs::create_directories(updates);
  fs::create_symlink(shared.dir.path() / "elsewhere", updates / "link");
  fs::create_symlink(shared.dir.path() / "elsewhere", shared.dir.path() / "Tolvane.old");
  struct Case {
    const char* what;
    MadeEntry entry;
  };
  const Case cases[] = {
      {"a folder of the user's", {home / "Documents", MadeKind::tree}},
      {"the home folder", {home, MadeKind::tree}},
      {"out of updates by ..", {updates / ".." / ".." / "home", MadeKind::tree}},
      {"out of updates by .. to a file",
       {updates / ".." / ".." / "home" / "Documents" / "thesis.txt", MadeKind::file}},
      {"through a link inside updates", {updates / "link" / "photos", MadeKind::tree}},
      {"the program folder itself", {shared.dir.path() / "Tolvane", MadeKind::tree}},
      {"the data folder", {shared.data, MadeKind::tree}},
      {"the list beside the record", {shared.data / "downloads.json", MadeKind::file}},
      {"a sibling of another folder", {home.string() + ".old", MadeKind::tree}},
      {"the old program folder's inside, through its link",
       {shared.dir.path() / "Tolvane.old" / "photos", MadeKind::tree}},
  };
  write_file(shared.data / "downloads.json", "the list");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(update_may_make(shared.places, c.entry.path));
    const MadeEntry one[] = {c.entry};
    ASSERT_TRUE(note_update_made(shared.record, one));
    EXPECT_EQ(remove_update_leftovers(shared.record, shared.places), 0u);
    EXPECT_FALSE(fs::exists(shared.record)) << "the record itself goes";
  }
  EXPECT_EQ(tov::test::read_file(home / "Documents" / "thesis.txt"), "the user's");
  EXPECT_EQ(tov::test::read_file(shared.dir.path() / "elsewhere" / "photos" / "a.jpg"), "the user's");
  EXPECT_EQ(tov::test::read_file(shared.data / "downloads.json"), "the list");
  for (const fs::path& path : shared.users_own)
    EXPECT_TRUE(fs::exists(path)) << path;
  // The places an update does make are still honoured, a link at the entry
  // itself removed as a link.
  EXPECT_TRUE(update_may_make(shared.places, updates / "Tolvane.zip"));
  EXPECT_TRUE(update_may_make(shared.places, updates / "unpacked" / ".." / "Tolvane.zip"));
  EXPECT_TRUE(update_may_make(shared.places, shared.dir.path() / "Tolvane.new"));
  EXPECT_TRUE(update_may_make(shared.places, shared.dir.path() / "Tolvane.old"));
  const MadeEntry link[] = {{shared.dir.path() / "Tolvane.old", MadeKind::file}};
  ASSERT_TRUE(note_update_made(shared.record, link));
  EXPECT_EQ(remove_update_leftovers(shared.record, shared.places), 1u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(shared.dir.path() / "Tolvane.old")));
  EXPECT_TRUE(fs::exists(shared.dir.path() / "elsewhere" / "photos" / "a.jpg"));
  const UpdatePlaces appimage{
      .data_dir = shared.data, .program_folder = {}, .appimage = home / "Tolvane.AppImage"};
  EXPECT_TRUE(update_may_make(appimage, home / "Tolvane.AppImage.new"));
  EXPECT_FALSE(update_may_make(appimage, home / "Tolvane.AppImage"));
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
