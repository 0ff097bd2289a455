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
  EXPECT_EQ(remove_update_leftovers(shared.record), 0u);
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
      {shared.bin / "sub", MadeKind::file}, // a folder now, not the file recorded: stays
  };
  ASSERT_TRUE(note_update_made(shared.record, std::span(made).first(3)));
  ASSERT_TRUE(note_update_made(shared.record, std::span(made).subspan(2)));
  EXPECT_EQ(update_made(shared.record), std::vector<MadeEntry>(std::begin(made), std::end(made)))
      << "each entry is kept once, in the order noted";
  EXPECT_EQ(fs::status(shared.record).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_EQ(remove_update_leftovers(shared.record), 3u);
  EXPECT_FALSE(fs::exists(old_folder));
  EXPECT_FALSE(fs::exists(updates / "Tolvane.zip"));
  EXPECT_FALSE(fs::exists(updates / "unpacked"));
  EXPECT_FALSE(fs::exists(shared.record));
  for (const fs::path& path : shared.users_own)
    EXPECT_TRUE(fs::exists(path)) << path;

  // Once: the next start finds no record.
  write_file(updates / "Tolvane.zip", "the user's now");
  EXPECT_EQ(remove_update_leftovers(shared.record), 0u);
  EXPECT_TRUE(fs::exists(updates / "Tolvane.zip"));
}

TEST(StartLeftovers, AnEmptyFolderTheUpdateMadeGoesAfterItsFiles) {
  tov::test::TempDir dir;
  const fs::path record = update_record_path(dir.path());
  const fs::path updates = dir.path() / "updates";
  const MadeEntry made[] = {{updates, MadeKind::empty_folder}, {updates / "Tolvane.zip", MadeKind::file}};
  ASSERT_TRUE(note_update_made(record, made));
  write_file(updates / "Tolvane.zip", "release");
  EXPECT_EQ(remove_update_leftovers(record), 2u);
  EXPECT_FALSE(fs::exists(updates));
}

TEST(StartLeftovers, ADamagedRecordRemovesNothing) {
  SharedFolder shared;
  // Cut short, and with a kind no update writes.
  const std::string kinds = "{\"made\": [{\"path\": \"" + shared.bin.string() + "\", \"kind\": \"all\"}]}";
  for (const std::string& bytes : {std::string("{\"made\": [{\"path\": \"") + shared.bin.string(), kinds}) {
    write_file(shared.record, bytes);
    EXPECT_EQ(remove_update_leftovers(shared.record), 0u) << bytes;
    EXPECT_FALSE(fs::exists(shared.record));
  }
  for (const fs::path& path : shared.users_own)
    EXPECT_TRUE(fs::exists(path)) << path;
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
