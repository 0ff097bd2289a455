#include "app/store/load.hpp"

#include <algorithm>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/store/list_read.hpp"
#include "app/store/load_note.hpp"
#include "app/store/write.hpp"
#include "base/json_scan.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/state.hpp"
#include "ipc/browsers.hpp"
#include "store_support.hpp"

namespace tov::store::test {
namespace {

constexpr std::int64_t k_load_now = 1765900000;

class Load : public StoreTest {
protected:
  void SetUp() override { fs::create_directories(list_path().parent_path()); }

  DownloadList load() { return load_list_file(list_path(), k_load_now); }

  // A list file holding these items and settings.
  void write_list(const std::vector<std::string>& items, std::string_view settings = "{}",
                  const fs::path& path = {}) {
    std::string joined;
    for (const auto& item : items)
      joined += (joined.empty() ? "" : ",") + item;
    write_text(
        path.empty() ? list_path() : path,
        fmt::format(R"({{"version": 2, "next_id": 5, "items": [{}], "settings": {}}})", joined, settings));
  }

  void save_state(const fs::path& dest, std::string_view address) {
    const url::Url parsed = *url::Url::parse(address);
    state::ResumeState resume{.version = 1,
                              .url = parsed,
                              .final_url = parsed,
                              .dest = dest,
                              .size = 4000,
                              .validators = {},
                              .segments = {{0, 100, 200}, {200, 250, 300}, {300, 300, 4000}},
                              .content_type = std::nullopt,
                              .checksum = std::nullopt,
                              .asked_as_tov = false,
                              .final_get = false};
    ASSERT_TRUE(state::save_resume_state(resume, state::state_path(dest)));
  }
};

TEST_F(Load, WithoutAListPathOrAnyFileTheListIsEmpty) {
  for (auto list : {load_list_file(std::nullopt, k_load_now), load()}) {
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(list.next_id, 1u);
    EXPECT_EQ(list.settings, settings::defaults());
    ASSERT_EQ(list.queues.size(), 2u) << "the built-in queues";
  }
  EXPECT_TRUE(fs::is_empty(list_path().parent_path()));
}

TEST_F(Load, OlderFileGetsItsRepairs) {
  write_text(list_path(), store_fixture("list_v1.json"));
  DownloadList list = load();
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.items[0].status, model::DownloadStatus::stopped);
  ASSERT_EQ(list.queues.size(), 2u);
  EXPECT_EQ(list.queues[0].files_at_once, 4u) << "version below 2: 1 becomes 4";
  EXPECT_EQ(list.queues[1].files_at_once, 2u);
  EXPECT_EQ(list.next_id, 7u);
  EXPECT_EQ(list.settings.browsers, settings::defaults().browsers);
}

TEST_F(Load, QueueUpgradeAndIdCounterByVersion) {
  struct Case {
    const char* text;
    std::uint32_t files_at_once;
    std::uint64_t next_id;
  };
  const Case cases[] = {
      {R"({"next_id": 0, "items": [], "queues": [{"name": "q", "files_at_once": 1, "items": [], "sync": false}]})",
       4, 1},
      {R"({"version": 2, "next_id": 3, "items": [], "queues": [{"name": "q", "files_at_once": 1, "items": [], "sync": false}]})",
       1, 3},
      {R"({"version": 7, "next_id": 3, "items": [], "queues": [{"name": "q", "files_at_once": 1, "items": [], "sync": false}]})",
       1, 3},
  };
  for (const Case& c : cases) {
    write_text(list_path(), c.text);
    DownloadList list = load();
    ASSERT_EQ(list.queues.size(), 2u) << c.text;
    EXPECT_EQ(list.queues[0].name, "q") << "a single queue keeps its place";
    EXPECT_EQ(list.queues[0].files_at_once, c.files_at_once) << c.text;
    EXPECT_EQ(list.next_id, c.next_id) << c.text;
  }
}

// A list holding one queue of the user's keeps it whole, its downloads in
// their order and its schedule, and gets the missing built-in queue beside
// it, rather than losing it to the two built-in ones.
TEST_F(Load, ASingleStoredQueueIsKeptWhole) {
  write_text(
      list_path(),
      R"({"version": 2, "next_id": 9, "items": [], "queues": [{"name": "Nightly", "files_at_once": 2,)"
      R"( "items": [7, 3, 5], "sync": false, "schedule": {"start_at": [23, 30, 0], "turn_off": "Sleep"}}]})");
  DownloadList list = load();
  ASSERT_EQ(list.queues.size(), 2u);
  EXPECT_EQ(list.queues[0].name, "Nightly");
  EXPECT_EQ(list.queues[0].items, (std::vector<std::uint64_t>{7, 3, 5}));
  EXPECT_EQ(list.queues[0].schedule.start_at, (model::TimeOfDay{23, 30, 0}));
  EXPECT_EQ(list.queues[0].schedule.turn_off, model::PowerAction::sleep);
  EXPECT_EQ(list.queues[1].name, model::k_sync_queue_name);
  EXPECT_TRUE(list.queues[1].sync);
}

TEST_F(Load, StatusesAfterARestart) {
  const std::pair<const char*, model::DownloadStatus> cases[] = {
      {"Downloading", model::DownloadStatus::stopped}, {"Queued", model::DownloadStatus::queued},
      {"Stopped", model::DownloadStatus::stopped},     {"Error", model::DownloadStatus::error},
      {"Complete", model::DownloadStatus::complete},
  };
  for (const auto& [stored, loaded] : cases) {
    write_list({item_json(1, "https://example.com/f", dir_ / "f", stored)});
    DownloadList list = load();
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0].status, loaded) << stored;
  }
}

// The file is read a piece at a time: every form of it loads as its bytes
// read whole do, a long list past the reading window, a leading byte-order
// mark, and a text too long for the window (read whole instead).
TEST_F(Load, EveryFormOfTheFileLoadsAsItsBytesRead) {
  // `count` downloads, the first with a description of `first` bytes, the
  // others of `rest`.
  auto items = [](std::size_t count, std::size_t first, std::size_t rest) {
    std::vector<model::Item> out(count);
    for (std::size_t i = 0; i < count; ++i) {
      out[i].id = i + 1;
      out[i].url = "https://example.com/files/" + std::to_string(i) + ".zip";
      out[i].file_name = "archive \"" + std::to_string(i) + "\" \xc3\xa9.zip";
      out[i].dest = "/downloads/" + out[i].file_name;
      out[i].status = model::DownloadStatus::complete;
      out[i].description = std::string(i == 0 ? first : rest, 'd');
    }
    return out;
  };
  const std::optional<model::Layout> none;
  const std::vector<model::Queue> queues;
  const settings::Settings settings = settings::defaults();
  struct Case {
    const char* what;
    std::vector<model::Item> items;
    std::string_view prefix;
  };
  const Case cases[] = {
      // More downloads than the loader hands between its threads at once.
      {"a long list", items(3'000, 2'000, 2'000), ""},
      {"a byte-order mark", items(3, 0, 0), "\xEF\xBB\xBF"},
      {"a text longer than the window", items(2, std::size_t{5} << 20, 0), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = serialize_list(list_path(), {c.items.size() + 1, c.items, none, none, settings, queues});
    ASSERT_TRUE(bytes);
    const std::string text = std::string(c.prefix) + *bytes;
    write_text(list_path(), text);
    auto whole = parse_list_file(text);
    ASSERT_TRUE(whole);
    const DownloadList list = load();
    ASSERT_EQ(list.items.size(), c.items.size());
    EXPECT_TRUE(list.items == whole->items);
    EXPECT_TRUE(list.items == c.items);
    EXPECT_EQ(list.next_id, c.items.size() + 1);
    EXPECT_EQ(read_text(list_path()), text) << "left as it was";
  }
}

// A long list loads as its bytes read whole do (the items, the damaged ones
// left out with the same reason, a fault with the same message), whether it
// is laid out as the writer lays it out or otherwise, and wherever its
// damage is.
TEST_F(Load, ALongListLoadsAsItsBytesReadWholeWhateverItsLayoutAndDamage) {
  std::vector<model::Item> items(1'000);
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].id = i + 1;
    items[i].url = "https://example.com/files/" + std::to_string(i) + ".zip";
    items[i].file_name = "archive \"" + std::to_string(i) + "\" \xd7\xa9.zip";
    items[i].dest = "/downloads/" + items[i].file_name;
    items[i].status = model::DownloadStatus::complete;
    items[i].description = std::string(300 + i % 7, 'd');
    items[i].torrent.emplace(); // an object inside each item
  }
  const std::optional<model::Layout> none;
  const std::vector<model::Queue> queues;
  const settings::Settings settings = settings::defaults();
  auto written = serialize_list(list_path(), {items.size() + 1, items, none, none, settings, queues});
  ASSERT_TRUE(written);

  // The writer's layout is the one read on several threads.
  std::size_t runs = 0;
  json::Tape frame;
  std::size_t at = 0;
  ASSERT_TRUE(json::detail::scan_stream_cutting(
      [&](std::span<char> room) {
        const std::size_t n = std::min(room.size(), written->size() - at);
        std::copy_n(written->data() + at, n, room.data());
        at += n;
        return n;
      },
      frame, "items", std::size_t{64} << 10,
      [&](std::string_view, const json::detail::TextPlace&) {
        ++runs;
        return true;
      }));
  EXPECT_GT(runs, 12u) << "more runs than are held between the threads at once";

  // The text with `from` replaced by `to`: everywhere, or only where it
  // first stands after `after`.
  auto replaced = [&](std::string_view from, std::string_view to, std::string_view after = {}) {
    const std::string_view text = *written;
    std::string out;
    std::size_t done = 0;
    std::size_t place = after.empty() ? 0 : text.find(after);
    while ((place = text.find(from, place)) != std::string_view::npos) {
      out.append(text.substr(done, place - done)).append(to);
      done = place += from.size();
      if (!after.empty())
        break;
    }
    return out.append(text.substr(done));
  };
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"as written", *written},
      {"indented otherwise", replaced("\n    ", "\n   ")},
      {"a closing line inside an item as deep as the items'", replaced("\n      },", "\n    },")},
      {"an item late in the list that does not read",
       replaced("\"status\": \"Complete\"", "\"status\": \"Done\"", "\"id\": 800,")},
      {"a fault late in the list", replaced("\"id\": 800,", "\"id\": 800,,")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string_view(c.what) != "as written") {
      ASSERT_NE(c.text, *written) << "the case changes the text";
    }
    fs::remove_all(list_path().parent_path());
    fs::create_directories(list_path().parent_path());
    detail::forget_unreadable_lists();
    write_text(list_path(), c.text);
    const auto whole = read_list_keeping_items(std::string_view(c.text));

    auto [list, notes] = load_list_noting(list_path(), k_load_now);

    if (!whole) {
      // The whole items on both sides of the fault are kept: only the
      // damaged one is lost.
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0].trouble, ListTrouble::cut_off);
      EXPECT_EQ(notes[0].reason, whole.error().message());
      EXPECT_EQ(list.items.size(), items.size() - 1);
      EXPECT_EQ(std::ranges::count(list.items, std::uint64_t{800}, &model::Item::id), 0);
      EXPECT_EQ(list.items.back().id, items.size());
      continue;
    }
    EXPECT_TRUE(list.items == whole->file.items);
    if (whole->skipped.empty()) {
      EXPECT_EQ(list.items.size(), items.size());
      EXPECT_TRUE(notes.empty());
      continue;
    }
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].trouble, ListTrouble::items_left_out);
    EXPECT_EQ(notes[0].items_left_out, whole->skipped.size());
    EXPECT_EQ(notes[0].reason, whole->skipped.front().reason);
  }
}

TEST_F(Load, ProgressComesFromTheStateFileOfTheSameAddress) {
  const fs::path mine = dir_ / "mine.iso";
  const fs::path other = dir_ / "other.iso";
  const fs::path done = dir_ / "done.iso";
  save_state(mine, "https://user:secret@example.com/mine.iso");
  save_state(other, "https://example.com/elsewhere.iso");
  save_state(done, "https://example.com/done.iso");
  write_list({item_json(1, "https://user@example.com/mine.iso", mine, "Stopped"),
              item_json(2, "https://example.com/other.iso", other, "Queued"),
              item_json(3, "https://example.com/done.iso", done, "Complete")});
  DownloadList list = load();
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.items[0].downloaded, 150u) << "(0,100) + (200,250) + (300,300)";
  EXPECT_EQ(list.items[0].size, 4000u);
  EXPECT_EQ(list.items[1].downloaded, 9u) << "another address changes nothing";
  EXPECT_EQ(list.items[1].size, 5000u);
  EXPECT_EQ(list.items[2].downloaded, 9u) << "a complete download is never looked at";
}

TEST_F(Load, LegacySidecarsAreRenamedOnlyWhenNoNewOneExists) {
  struct Case {
    const char* name;
    bool part_exists;
    bool renamed;
  };
  for (const Case& c : {Case{"fresh", false, true}, Case{"part_already_there", true, false}}) {
    const fs::path dest = dir_ / c.name;
    const fs::path legacy_state = fs::path(dest) += ".pellmark.json";
    const fs::path legacy_data = fs::path(dest) += ".pellmark.part";
    write_text(legacy_state, "old state");
    write_text(legacy_data, "old data");
    if (c.part_exists)
      write_text(naming::part_path(dest), "new data");
    write_list({item_json(1, "https://example.com/x", dest, "Stopped")});
    (void)load();
    EXPECT_EQ(fs::exists(legacy_state), !c.renamed) << c.name;
    EXPECT_EQ(fs::exists(legacy_data), !c.renamed) << c.name;
    if (c.renamed) {
      EXPECT_EQ(read_text(state::state_path(dest)), "old state");
      EXPECT_EQ(read_text(naming::part_path(dest)), "old data");
    } else {
      EXPECT_EQ(read_text(naming::part_path(dest)), "new data");
    }
  }
}

TEST_F(Load, BrowserListGainsMissingBrowsersSwitchedOn) {
  write_list({}, R"({"browsers": [["Mozilla Firefox", false], ["My Browser", true]]})");
  DownloadList list = load();
  const auto& browsers = list.settings.browsers;
  ASSERT_EQ(browsers.size(), 13u);
  EXPECT_EQ(browsers[0], (settings::BrowserEntry{"Mozilla Firefox", false})) << "switched off stays off";
  EXPECT_EQ(browsers[1].name, "My Browser");
  EXPECT_EQ(browsers.back(), (settings::BrowserEntry{"Zen Browser", true}));
}

TEST_F(Load, EarlierDefaultFileTypesBecomeTheCurrentDefault) {
  const std::string earlier =
      "zip z wmv wma wav tiff tif tar sitx sit sea rmvb rm rar ra r1* r0* qt ppt pps plj pdf ogv ogg msu "
      "msi mpg mpeg mpe mpa mp4 mp3 mov mkv m4v m4a lzh iso img gzip gz exe bz2 bin avi asf arj apk aif "
      "ace aac 7z 3gp ZIP";
  const std::string other = "Z WMV";
  struct Case {
    std::string types;
    bool replaced;
  };
  for (const Case& c : {Case{earlier, true}, Case{other, false}}) {
    write_list({}, fmt::format(R"({{"auto_types": "{}"}})", c.types));
    DownloadList list = load();
    EXPECT_EQ(list.settings.auto_types, c.replaced ? std::string(tov::browsers::DEFAULT_TYPES) : c.types);
  }
  // One word of the first earlier value missing: kept.
  std::string missing_word = earlier;
  missing_word.replace(missing_word.find(" pdf "), 5, " ");
  write_list({}, fmt::format(R"({{"auto_types": "{}"}})", missing_word));
  EXPECT_EQ(load().settings.auto_types, missing_word);
}

TEST_F(Load, TruncatedFileIsSetAsideAndTheFirstGoodBackupUsed) {
  write_list({item_json(1, "https://example.com/a", dir_ / "a", "Queued")});
  const std::string whole = read_text(list_path());
  write_text(list_path(), whole.substr(0, whole.size() / 2));
  write_text(backup_path(list_path(), 0), "{\"next_id\": 1"); // damaged too: passed over
  write_list({item_json(1, "https://example.com/one", dir_ / "one", "Queued")}, "{}",
             backup_path(list_path(), 1));
  write_list({item_json(1, "https://example.com/two", dir_ / "two", "Queued")}, "{}",
             backup_path(list_path(), 2));

  DownloadList list = load();
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.items[0].url, "https://example.com/one");
  EXPECT_FALSE(fs::exists(list_path()));
  EXPECT_EQ(read_text(corrupt_path(list_path(), k_load_now)), whole.substr(0, whole.size() / 2));
  EXPECT_FALSE(is_unreadable(list_path()));

  // The next save writes a fresh list and keeps the corrupt copy.
  std::optional<model::Layout> none;
  auto bytes =
      serialize_list(list_path(), {list.next_id, list.items, none, none, list.settings, list.queues});
  ASSERT_TRUE(bytes);
  ASSERT_TRUE(write_list_file(list_path(), *bytes));
  EXPECT_EQ(read_text(list_path()), *bytes);
  EXPECT_TRUE(fs::exists(corrupt_path(list_path(), k_load_now)));
}

TEST_F(Load, UnreadableListIsNeverReplaced) {
  // A folder where the list file should be cannot be read as a file.
  fs::create_directories(list_path());
  write_text(list_path() / "keep", "mine");
  write_list({item_json(1, "https://example.com/b", dir_ / "b", "Queued")}, "{}",
             backup_path(list_path(), 0));

  DownloadList list = load();
  ASSERT_EQ(list.items.size(), 1u) << "the backup";
  EXPECT_TRUE(is_unreadable(list_path()));
  std::optional<model::Layout> none;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto bytes =
        serialize_list(list_path(), {list.next_id, list.items, none, none, list.settings, list.queues});
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message(), k_refusal_text);
  }
  EXPECT_EQ(read_text(list_path() / "keep"), "mine");
  EXPECT_FALSE(fs::exists(corrupt_path(list_path(), k_load_now)));
}

TEST_F(Load, FileWithoutReadPermissionIsLeftInPlace) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root reads every file";
  write_list({item_json(1, "https://example.com/c", dir_ / "c", "Queued")});
  ::chmod(list_path().c_str(), 0);
  DownloadList list = load();
  EXPECT_TRUE(list.items.empty());
  EXPECT_TRUE(is_unreadable(list_path()));
  EXPECT_TRUE(fs::exists(list_path()));
  ::chmod(list_path().c_str(), 0600);
}

} // namespace
} // namespace tov::store::test
