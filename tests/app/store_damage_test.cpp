// Damaged and unusable list files at start: what is kept, what is set aside,
// what is left alone, and what the user is told.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/store/file_bytes.hpp"
#include "app/store/load_note.hpp"
#include "app/store/write.hpp"
#include "store_support.hpp"

namespace tov::store::test {
namespace {

// A fixed load time makes the name of the set-aside copy predictable: corrupt_path with the same
// time gives the path to look at.
constexpr std::int64_t k_now = 1765900000;

// Items are joined as raw text, so a caller can slip in something that is no item at all. The
// settings stand after the items, so a cut inside the items loses them. Doubled braces are fmt's
// way to print one.
std::string list_text(const std::vector<std::string>& items) {
  std::string joined;
  for (const auto& item : items)
    joined += (joined.empty() ? "" : ",") + item;
  return fmt::format(R"({{"version": 2, "next_id": 9, "items": [{}], "settings": {{"max_connections": 5}}}})",
                     joined);
}

class Damage : public StoreTest {
protected:
  void SetUp() override { fs::create_directories(list_path().parent_path()); }
  // The tests find places to cut or replace by searching this text for "id": 1 or "size": 5000, so
  // they depend on its exact spacing.
  std::string item(std::uint64_t id) const {
    return item_json(id, "https://example.com/f" + std::to_string(id), dir_ / ("f" + std::to_string(id)),
                     "Queued");
  }
};

TEST_F(Damage, EachDamageKeepsWhatReadsAndSaysWhereTheFileWent) {
  struct Case {
    const char* name;
    std::function<void()> make;
    std::vector<std::uint64_t> ids; // the list the run starts with
    std::optional<ListTrouble> trouble;
    bool aside;      // a copy of the file is at its corrupt name
    bool left_alone; // the file stays where it was and is never saved over
  };
  // Damaged content leads to a copy at the corrupt name, while something that is not a regular
  // file of bounded size is left where it is. A plain read would hang on two of these: opening a
  // FIFO waits for a writer, and /dev/zero never ends.
  const Case cases[] = {
      {"truncated inside the first item",
       [this] {
         // The cut falls 20 characters after the first id begins, before that item closes, so no
         // whole item is left and the list starts empty.
         const std::string whole = list_text({item(1), item(2)});
         write_text(list_path(), whole.substr(0, whole.find("\"id\": 1") + 20));
       },
       {},
       ListTrouble::set_aside,
       true,
       false},
      {"truncated inside the second item",
       [this] {
         // Here the first item is complete before the cut and is kept, which turns the trouble
         // from set_aside into cut_off.
         const std::string whole = list_text({item(1), item(2)});
         write_text(list_path(), whole.substr(0, whole.find("\"id\": 2") + 20));
       },
       {1},
       ListTrouble::cut_off,
       true,
       false},
      {"one item with a field of the wrong type",
       [this] {
         // The 12 characters replaced are exactly "size": 5000. The JSON stays well formed and
         // only the type is wrong, so items 1 and 3 must survive.
         std::string bad = item(2);
         bad.replace(bad.find("\"size\": 5000"), 12, "\"size\": \"big\"");
         write_text(list_path(), list_text({item(1), bad, item(3)}));
       },
       {1, 3},
       ListTrouble::items_left_out,
       true,
       false},
      {"an item that is not an object",
       [this] {
         write_text(list_path(), list_text({item(1), "17"}));
       },
       {1},
       ListTrouble::items_left_out,
       true,
       false},
      {"a FIFO",
       [this] { ASSERT_EQ(::mkfifo(list_path().c_str(), 0600), 0); },
       {},
       ListTrouble::left_alone,
       false,
       true},
      {"a link to /dev/zero",
       [this] { fs::create_symlink("/dev/zero", list_path()); },
       {},
       ListTrouble::left_alone,
       false,
       true},
      {"a folder", [this] { fs::create_directories(list_path()); }, {}, ListTrouble::left_alone, false, true},
      {"larger than the bound",
       [this] {
         // The file begins with a sound item, yet the list comes back empty: one byte over the
         // limit is enough to refuse it.
         write_text(list_path(), list_text({item(1)}));
         fs::resize_file(list_path(), k_list_size_limit + 1); // sparse: costs no disk
       },
       {},
       ListTrouble::left_alone,
       false,
       true},
      {"sound",
       [this] {
         write_text(list_path(), list_text({item(1), item(2)}));
       },
       {1, 2},
       std::nullopt,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "data");
    fs::create_directories(dir_ / "data");
    // Unreadable lists are remembered by path and all cases use the same path, so without this a
    // left-alone case would make the next one look unreadable too.
    detail::forget_unreadable_lists();
    c.make();
    std::error_code ec;
    const bool was_file = fs::is_regular_file(list_path(), ec);
    // Must be read before the load, which may set the file aside. Left-alone files are skipped, as
    // reading the FIFO or the device here would hang the test itself.
    const std::string before = was_file && !c.left_alone ? read_text(list_path()) : "";

    auto [list, notes] = load_list_noting(list_path(), k_now);

    std::vector<std::uint64_t> ids;
    for (const auto& loaded : list.items)
      ids.push_back(loaded.id);
    EXPECT_EQ(ids, c.ids);
    // A cut-off file has lost its settings, which come after the items, and an empty list has none
    // to compare.
    if (!c.ids.empty() && c.trouble != ListTrouble::cut_off) {
      EXPECT_EQ(list.settings.max_connections, 5u) << "the file's settings are kept with its items";
    }
    const fs::path aside = corrupt_path(list_path(), k_now);
    EXPECT_EQ(fs::exists(aside), c.aside);
    if (c.aside) {
      EXPECT_EQ(read_text(aside), before) << "the whole original file";
    }
    EXPECT_EQ(is_unreadable(list_path()), c.left_alone);
    if (c.left_alone) {
      // Looks at the entry itself, so the link to /dev/zero is checked as a link and not through
      // its target.
      EXPECT_TRUE(fs::exists(fs::symlink_status(list_path(), ec))) << "nothing is moved";
    }
    if (!c.trouble) {
      EXPECT_TRUE(notes.empty());
      continue;
    }
    // One load gives one note, even when the trouble also left a copy behind.
    ASSERT_EQ(notes.size(), 1u);
    const LoadNote& note = notes.front();
    EXPECT_EQ(note.trouble, *c.trouble);
    EXPECT_EQ(note.list_path, list_path());
    const std::string text = note_text(note, Language::english);
    EXPECT_NE(text.find(list_path().string()), std::string::npos) << text;
    if (c.aside) {
      // Asserted first because the next line dereferences it.
      ASSERT_TRUE(note.aside);
      EXPECT_EQ(*note.aside, aside);
      EXPECT_NE(text.find(aside.string()), std::string::npos) << text;
    }
  }
}

TEST_F(Damage, TheGoodItemsAreSavedOverTheDamagedFileAfterItsCopy) {
  std::string bad = item(2);
  bad.replace(bad.find("\"size\": 5000"), 12, "\"size\": [1]");
  const std::string original = list_text({item(1), bad, item(3)});
  write_text(list_path(), original);
  // Loading is what makes the copy, so it has to come before the write below replaces the damaged
  // file.
  DownloadList list = load_list_file(list_path(), k_now);
  ASSERT_EQ(list.items.size(), 2u);
  std::optional<model::Layout> none;
  auto bytes =
      serialize_list(list_path(), {list.next_id, list.items, none, none, list.settings, list.queues});
  ASSERT_TRUE(bytes) << bytes.error().message();
  ASSERT_TRUE(write_list_file(list_path(), *bytes));
  // Parsed again from disk, so this checks what the next start would read and not the list still
  // in memory.
  auto saved = parse_list_file(read_text(list_path()));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->items.size(), 2u);
  // The save replaced the list with two items; the copy must still hold all three, the bad one
  // included, byte for byte.
  EXPECT_EQ(read_text(corrupt_path(list_path(), k_now)), original);
}

TEST_F(Damage, ADamagedFileFallsBackToTheBackupAndSaysWhich) {
  // The text ends before any item begins, so nothing can be rescued from it and the item with id 4
  // can only have come from backup 0.
  write_text(list_path(), "{\"next_id\": 3, \"items\": [");
  write_text(backup_path(list_path(), 0), list_text({item(4)}));
  auto [list, notes] = load_list_noting(list_path(), k_now);
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.items[0].id, 4u);
  ASSERT_EQ(notes.size(), 1u);
  // The note must name the backup, both as a path and in the text the user sees.
  EXPECT_EQ(notes[0].backup_used, backup_path(list_path(), 0));
  EXPECT_NE(note_text(notes[0], Language::english).find(backup_path(list_path(), 0).string()),
            std::string::npos);
}

} // namespace
} // namespace tov::store::test
