// A list file whose text breaks off or breaks inside: its whole items are
// kept, the file is copied aside untouched, and the user is told, whether the file is laid out as the writer
// lays it out (read on several threads) or otherwise (read on one).
#include <algorithm>

#include <gtest/gtest.h>

#include "app/store/list_read.hpp"
#include "app/store/list_salvage.hpp"
#include "app/store/load_note.hpp"
#include "base/json_scan.hpp"
#include "store_support.hpp"

namespace tov::store::test {
namespace {

// The load is given this fixed time in place of the real clock, so a run does not depend on when
// it happens.
constexpr std::int64_t k_salvage_now = 1765900000;
constexpr std::size_t k_items = 160;
constexpr std::uint32_t k_connections = 7; // not the default

class Salvage : public StoreTest {
protected:
  // Builds one list and keeps it as two texts that hold the same values. Each case later cuts a
  // copy of one of them, so the texts themselves stay whole for the whole test.
  void SetUp() override {
    fs::create_directories(list_path().parent_path());
    std::vector<model::Item> items(k_items);
    for (std::size_t i = 0; i < items.size(); ++i) {
      items[i].id = i + 1;
      items[i].url = "https://example.com/files/" + std::to_string(i + 1) + ".zip";
      // The quotes come out as escapes in the JSON, and \xd7\xa9 is one UTF-8 character of two
      // bytes. The cases can therefore end the text between a backslash and its quote, or between
      // the two bytes of a character.
      items[i].file_name = "archive \"" + std::to_string(i + 1) + "\" \xd7\xa9.zip";
      items[i].dest = "/downloads/" + items[i].file_name;
      items[i].status = model::DownloadStatus::complete;
      // The length goes round from 200 to 206, so two neighbours differ: item 1 has 200 letters,
      // item 2 has 201, item 8 has 200 again. A description given to the wrong item or cut short
      // shows by its length.
      items[i].description = std::string(200 + i % 7, 'd');
      items[i].torrent.emplace(); // an object inside each item
    }
    settings::Settings settings = settings::defaults();
    settings.max_connections = k_connections;
    const std::optional<model::Layout> none;
    const std::vector<model::Queue> queues;
    written_ = *serialize_list(list_path(), {items.size() + 1, items, none, none, settings, queues});
    // The same list laid out otherwise: read on one thread.
    other_ = written_;
    // Each line indented by four spaces or more loses one: 4 becomes 3, 6 becomes 5. Stepping on
    // by 4 passes the newline and three spaces just put in. The values stay the same, because a
    // JSON string cannot hold a raw line break.
    for (std::size_t at = 0; (at = other_.find("\n    ", at)) != std::string::npos; at += 4)
      other_.replace(at, 5, "\n   ");
  }

  // Where the text of the item with `id` begins.
  static std::size_t item_at(std::string_view text, std::size_t id) {
    // The comma keeps id 1 from matching 10 or 160. The place found is that of the id member, not
    // of the brace that opens the item.
    const std::size_t at = text.find("\"id\": " + std::to_string(id) + ",");
    EXPECT_NE(at, std::string_view::npos) << id;
    return at;
  }

  std::string written_;
  std::string other_;
};

TEST_F(Salvage, TheWriterLayoutIsReadInRunsAndTheOtherIsNot) {
  // The two layouts the cases run on take the two roads of the loader.
  for (const auto& [text, runs] : {std::pair{&written_, true}, std::pair{&other_, false}}) {
    json::Tape frame;
    std::size_t at = 0;
    const bool cut = json::detail::scan_stream_cutting(
        [&, text = text](std::span<char> room) {
          // Hands out as much as the room takes and moves on; once the whole text has been given,
          // n is 0 and nothing is copied.
          const std::size_t n = std::min(room.size(), text->size() - at);
          std::copy_n(text->data() + at, n, room.data());
          at += n;
          return n;
        },
        frame, "items", std::size_t{64} << 10,
        [](std::string_view, const json::detail::TextPlace&) { return true; });
    EXPECT_EQ(cut, runs);
  }
}

TEST_F(Salvage, EveryWholeItemBeforeTheDamageIsKeptOnEitherRoad) {
  struct Case {
    const char* what;
    // A function and not a number, because the same place lies at different offsets in the two
    // layouts.
    std::function<std::size_t(std::string_view)> cut; // where the text ends
    std::size_t kept;
  };
  // Gives the offset just past the words found, so a text cut there still ends with them. The
  // search starts at an item's id, so it does not stop at the same words in an earlier item.
  auto after = [](std::string_view text, std::size_t from, std::string_view what) {
    const std::size_t at = text.find(what, from);
    EXPECT_NE(at, std::string_view::npos) << what;
    return at + what.size();
  };
  // The number kept counts the items closed before the cut. Searching back from the id of item 8
  // finds the closing brace of item 7: a cut behind that brace keeps 7, a cut in front of it keeps
  // 6. A cut inside item 100 keeps 99.
  const Case cases[] = {
      {"inside the last item", [](std::string_view t) { return item_at(t, k_items) + 20; }, k_items - 1},
      {"inside a string",
       [&](std::string_view t) { return after(t, item_at(t, 100), "\"url\": \"https://exa"); }, 99},
      {"inside an escape", [&](std::string_view t) { return after(t, item_at(t, 100), "archive \\"); }, 99},
      {"inside a character of two bytes",
       [&](std::string_view t) { return after(t, item_at(t, 100), "\xd7"); }, 99},
      {"inside a nested object",
       [&](std::string_view t) { return after(t, item_at(t, 61), "\"torrent\": {") + 3; }, 60},
      {"just after an item's closing brace",
       [](std::string_view t) { return t.rfind('}', item_at(t, 8)) + 1; }, 7},
      {"just before an item's closing brace", [](std::string_view t) { return t.rfind('}', item_at(t, 8)); },
       6},
      {"inside the first item", [](std::string_view t) { return item_at(t, 1) + 5; }, 0},
      {"after the items", [&](std::string_view t) { return after(t, 0, "\"columns\": n"); }, k_items},
      {"inside the settings", [&](std::string_view t) { return after(t, 0, "\"settings\": {") + 40; },
       k_items},
  };
  for (const auto& [layout, text] :
       {std::pair{"as written", &written_}, std::pair{"laid out otherwise", &other_}})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(layout) + ", " + c.what);
      // Starts each case with an empty folder and no list remembered as unreadable, so the copies
      // and marks of the case before cannot change what this one sees.
      fs::remove_all(list_path().parent_path());
      fs::create_directories(list_path().parent_path());
      detail::forget_unreadable_lists();
      const std::string cut = text->substr(0, c.cut(*text));
      write_text(list_path(), cut);

      auto [list, notes] = load_list_noting(list_path(), k_salvage_now);

      ASSERT_EQ(notes.size(), 1u);
      const LoadNote& note = notes.front();
      // An ASSERT, because the loop below indexes the items up to this count.
      ASSERT_EQ(list.items.size(), c.kept);
      for (std::size_t i = 0; i < c.kept; ++i)
        ASSERT_EQ(list.items[i].id, i + 1);
      // Leaving here also guards the call of back() below, which needs at least one item.
      if (c.kept == 0) {
        EXPECT_EQ(note.trouble, ListTrouble::set_aside) << "nothing to keep: set aside as before";
        continue;
      }
      // The last item kept must have its full description. With 99 kept its index is 98, and 98 %
      // 7 is 0, so 200 letters are expected; with 160 kept it is 159 % 7 = 5, so 205.
      EXPECT_EQ(list.items.back().description, std::string(200 + (c.kept - 1) % 7, 'd'));
      EXPECT_EQ(note.trouble, ListTrouble::cut_off);
      EXPECT_EQ(note.items_kept, c.kept);
      ASSERT_TRUE(note.aside);
      EXPECT_EQ(read_text(*note.aside), cut) << "the damaged file, whole";
      EXPECT_EQ(read_text(list_path()), cut) << "left in place until the first save";
      EXPECT_FALSE(is_unreadable(list_path()));
      const std::string told = note_text(note, Language::english);
      const std::string kept_text =
          c.kept == k_items ? "All its " + std::to_string(c.kept) + " downloads are kept."
                            : "The " + std::to_string(c.kept) + " downloads of it that read whole are kept.";
      EXPECT_NE(told.find(kept_text), std::string::npos) << told;
      EXPECT_NE(told.find(note.aside->string()), std::string::npos) << told;
      // The cut falls within the settings, so the default comes back and not the 7 that was
      // written, while the items, which stand before the settings, are all kept.
      if (std::string_view(c.what) == "inside the settings") {
        EXPECT_EQ(list.settings.max_connections, settings::defaults().max_connections);
      }
    }
}

// Salvage gives nothing for a text with no damage, and nothing where the damage comes before an
// items array has begun; it gives a result once the array was reached.
TEST_F(Salvage, TextThatIsWholeOrDamagedBeforeTheItemsIsNotSalvaged) {
  const std::string cases[] = {
      written_,                                        // whole
      written_.substr(0, 10),                          // before the items
      "",                                              // nothing
      "{\"version\": 2, \"next_id\": 3, \"items\": 7", // items that are no array
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_FALSE(salvage_list(text));
  }
  // Something after the whole list: every item is kept.
  auto trailing = salvage_list(written_ + "\n}garbage");
  ASSERT_TRUE(trailing);
  EXPECT_EQ(trailing->read.file.items.size(), k_items);
  EXPECT_TRUE(trailing->items_whole);
  // The 7 is not the default, so it can only have come from the settings in the text, which end
  // before the garbage.
  EXPECT_EQ(trailing->read.file.settings.max_connections, k_connections);
  // The array form is cut the same way.
  const std::string whole_item = item_json(1, "https://example.com/a", "/d/a", "Queued");
  const std::string cut_item = item_json(2, "https://example.com/b", "/d/b", "Queued");
  // The first number is next_id and the items follow by position. The second item stops halfway
  // and no bracket is closed, so one item is left.
  auto array = salvage_list("[4, [" + whole_item + ", " + cut_item.substr(0, cut_item.size() / 2));
  ASSERT_TRUE(array);
  ASSERT_EQ(array->read.file.items.size(), 1u);
  EXPECT_EQ(array->read.file.items[0].url, "https://example.com/a");
}

} // namespace
} // namespace tov::store::test
