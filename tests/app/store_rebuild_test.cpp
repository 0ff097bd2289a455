// A damaged list file beside whole backups, through the real load and save
// path: the run starts from every download there was (the file's whole
// items in their newer state, the rest from the newest whole backup), with
// the settings and queues from where they are whole, tells where each part
// came from, and no save of the run puts a rebuilt list over the backups.
// A setting of the wrong type costs that setting, never the downloads.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "app/store/list_salvage.hpp"
#include "app/store/load_note.hpp"
#include "app/store/write.hpp"
#include "store_support.hpp"

namespace tov::store::test {
namespace {

// Given to the loader as the time of the load. The second load of a case passes one more, so the
// two starts never share a time.
constexpr std::int64_t k_rebuild_now = 1765900000;
// The damage table names ids up to 31 and expects counts such as 30 and 31, so a change here means
// going through every row of rebuild_damages().
constexpr std::size_t k_downloads = 31;
constexpr std::uint32_t k_file_connections = 7; // neither the default nor the backup's
constexpr std::uint32_t k_backup_connections = 6;

// Ids run from 1 to `count` without gaps, which lets rebuild_all_ids() state the expected set from
// a count alone. Two lists made here with different descriptions differ in nothing else, so after
// a load the description tells which copy an item came from.
std::vector<model::Item> rebuild_items(std::size_t count, std::string_view description) {
  std::vector<model::Item> items(count);
  for (std::size_t i = 0; i < count; ++i) {
    items[i].id = i + 1;
    items[i].url = "https://example.com/files/" + std::to_string(i + 1) + ".zip";
    items[i].file_name = "file " + std::to_string(i + 1) + ".zip";
    items[i].dest = "/downloads/" + items[i].file_name;
    items[i].status = model::DownloadStatus::stopped;
    items[i].description = std::string(description);
  }
  return items;
}

// Gathered into a set, so a comparison asks only which ids are there: neither their order nor a
// repeated id changes the result.
std::set<std::uint64_t> rebuild_ids(const std::vector<model::Item>& items) {
  std::set<std::uint64_t> ids;
  for (const auto& item : items)
    ids.insert(item.id);
  return ids;
}

std::set<std::uint64_t> rebuild_all_ids(std::size_t count) {
  std::set<std::uint64_t> ids;
  for (std::size_t i = 1; i <= count; ++i)
    ids.insert(i);
  return ids;
}

// A clock for the backups' rotation that the test moves on.
struct RebuildClock {
  fs::file_time_type now = fs::file_time_type::clock::now();
  // The lambda holds a pointer to this object and reads `now` when it is called, so the clock must
  // outlive any WriteEnv made from it and must not be moved meanwhile.
  WriteEnv env() {
    WriteEnv env = WriteEnv::system();
    env.now = [this] { return now; };
    return env;
  }
};

class Rebuild : public StoreTest {
protected:
  // Makes the list's folder before the test body, because a test that never calls fresh_folder()
  // writes its files straight into it.
  void SetUp() override { fs::create_directories(list_path().parent_path()); }

  // The list as the program writes it: a user's queue, a layout, settings
  // that are not the defaults.
  std::string list_text(const std::vector<model::Item>& items, std::uint32_t connections) const {
    // Both values tell sources apart. automation_api is on in every text made here, so finding it
    // off means the default was used; max_connections differs between file and backup, so it names
    // which of the two was read.
    settings::Settings settings = settings::defaults();
    settings.max_connections = connections;
    settings.automation_api = true;
    std::vector<model::Queue> queues(3);
    queues[0].name = std::string(model::k_main_queue_name);
    queues[1].name = std::string(model::k_sync_queue_name);
    queues[1].sync = true;
    queues[2].name = "Nightly";
    // Ids of downloads, so the item lists given here should hold them. The queue stands last in
    // the array, which decides whether it outlives a given damage: a cut inside the queues loses
    // it, garbage before it does not.
    queues[2].items = {2, 3, 5};
    // The order 0, 2, 1 is not the plain ascending one, so a layout that was really read can be
    // recognized by it.
    const std::optional<model::Layout> columns =
        model::Layout{{0, 2, 1}, {100, 50, 70}, {true, true, true}, {}};
    const std::optional<model::Layout> none;
    // The ids are 1 to size, so size + 1 is the first free one: 32 for the 31 downloads.
    return *serialize_list(list_path(), {items.size() + 1, items, columns, none, settings, queues});
  }

  // Two starts' saves of the whole list: ".bak" and ".1.bak" hold it.
  void whole_backups(std::string_view text) {
    write_text(backup_path(list_path(), 0), text);
    write_text(backup_path(list_path(), 1), text);
  }

  // The cases of one test share a fixture, so each must start by wiping the folder, or it would
  // find the backups and set-aside copies of the case before. The remembered unreadable lists live
  // outside the folder and have to be cleared on their own, or a case would begin with what an
  // earlier one left.
  void fresh_folder() {
    fs::remove_all(list_path().parent_path());
    fs::create_directories(list_path().parent_path());
    detail::forget_unreadable_lists();
  }

  // Saves of `list` as the program makes them, the clock past the rotation
  // age each time: every copy on disk still holds every download.
  void saves_keep_everything(const DownloadList& list, RebuildClock& clock, std::size_t count) {
    // Several saves are needed, since one rotation moves a copy only one place: a short list would
    // need more than one save to reach the older backups. The same list is written each time, so
    // any copy with fewer ids shows a loss.
    for (int save = 0; save < 4; ++save) {
      SCOPED_TRACE(save);
      // Five seconds past the age, counted from the previous save, so the age alone never holds a
      // rotation back.
      clock.now += k_rotation_age + std::chrono::seconds(5);
      auto bytes = serialize_list(list_path(), {list.next_id, list.items, list.columns,
                                                list.workspace_columns, list.settings, list.queues});
      // A failed ASSERT leaves only this helper, not the test that called it. The caller goes on
      // with its next step, and the test is still reported as failed.
      ASSERT_TRUE(bytes) << bytes.error().message();
      ASSERT_TRUE(write_list_file(clock.env(), list_path(), *bytes));
      // A backup that does not exist is passed over, as not every number need be in use. What
      // counts is that each copy that does exist parses and holds the full set of ids.
      for (unsigned n : {0u, 1u, 2u}) {
        const fs::path copy = backup_path(list_path(), n);
        if (!fs::exists(copy))
          continue;
        auto read = parse_list_file(read_text(copy));
        ASSERT_TRUE(read) << copy;
        EXPECT_EQ(rebuild_ids(read->items), rebuild_all_ids(count)) << copy;
      }
      auto read = parse_list_file(read_text(list_path()));
      ASSERT_TRUE(read);
      EXPECT_EQ(rebuild_ids(read->items), rebuild_all_ids(count));
    }
  }
};

// The rows of rebuild_damages() fill this by position and stop early where the defaults fit. A new
// field therefore belongs at the end, as one put in the middle would shift the flags of the
// existing rows without an error from the compiler.
struct ListDamage {
  // More than a label for the trace: rebuild_left() and the test without a backup pick out rows by
  // this text, so a reworded row needs those comparisons changed too.
  const char* what;
  // The damaged text made from the whole one.
  std::function<std::string(const std::string&)> make;
  // Also decides which outcome is expected: with 0 the file is set aside as a whole and its flags
  // below no longer matter, while with more it is salvaged.
  std::size_t whole_left;     // the downloads of the file that still read whole
  bool settings_whole = true; // the file's settings still read
  bool queues_whole = true;   // the file's queues still read
  // The damage cut the member short: the entries before it stand whole.
  bool settings_cut = false;
  // Goes with queues_whole being false. The queues are then expected from both the file and the
  // backup or defaults, not from the latter alone.
  bool queues_cut = false;
  // Read only where settings_whole is false: it lets max_connections be the file's although the
  // settings as a whole are not.
  bool connections_whole = false; // the file's max_connections stands before the damage
  // Damaged amid the settings or queues rather than cut: the entries after
  // the damage stand whole too.
  bool broken_inside = false;
};

// The closing comma keeps id 1 from matching 12, and the opening quote keeps out longer keys that
// end in "id". The position is that of the key, inside the item, so searching backwards for '{'
// from here finds the item's own opening brace.
std::size_t rebuild_item_at(std::string_view text, std::size_t id) {
  return text.find("\"id\": " + std::to_string(id) + ",");
}

// Cut points and garbage placements, with what each leaves of the file.
std::vector<ListDamage> rebuild_damages() {
  // Turns a way of finding a place into a way of damaging a text, since the place is known only
  // once the text exists. Everything before the place is kept. The function is captured by value
  // because the returned lambda outlives the call.
  auto cut_at = [](std::function<std::size_t(const std::string&)> at) {
    return [at](const std::string& text) { return text.substr(0, at(text)); };
  };
  // Puts `garbage` in place of `replaced` bytes; 0 makes it a plain insertion. With two bytes for
  // two the length stays the same, while "!!" for one byte moves the rest on by one. A place
  // beyond the end of the text makes std::string::replace throw.
  auto garbage_at = [](std::function<std::size_t(const std::string&)> at, std::string garbage,
                       std::size_t replaced) {
    return [at, garbage, replaced](const std::string& text) {
      std::string out = text;
      out.replace(at(text), replaced, garbage);
      return out;
    };
  };
  // The place is the quote that opens the key, so offsets added to it count the key and the brace
  // too.
  const auto settings_at = [](const std::string& t) { return t.find("\"settings\": {"); };
  const auto queues_at = [](const std::string& t) { return t.find("\"queues\": ["); };
  // The downloads come before the settings, and those before the queues, so a cut among the
  // downloads loses both later parts. Cutting 60 bytes after the id of the 12th leaves 1 to 11
  // whole, hence 11. For the cut after the 20th, the search goes from id 21 back to its brace and
  // then to the comma before it; the comma goes too, leaving 20. Garbage costs only the item it
  // touches, hence 30, and between two items it costs none, hence 31.
  return {
      {"cut at byte 700", cut_at([](const std::string&) { return std::size_t{700}; }), 1, false, false},
      {"cut inside the first download",
       cut_at([](const std::string& t) { return rebuild_item_at(t, 1) + 30; }), 0, false, false},
      {"cut inside the 12th download",
       cut_at([](const std::string& t) { return rebuild_item_at(t, 12) + 60; }), 11, false, false},
      {"cut just after the 20th download",
       cut_at([](const std::string& t) { return t.rfind(',', t.rfind('{', rebuild_item_at(t, 21))); }), 20,
       false, false},
      {"cut inside the last download",
       cut_at([](const std::string& t) { return rebuild_item_at(t, 31) + 5; }), 30, false, false},
      {"cut after the downloads", cut_at([](const std::string& t) { return t.find("\"columns\""); }), 31,
       false, false},
      {"cut inside the settings", cut_at([=](const std::string& t) { return settings_at(t) + 300; }), 31,
       false, false, true, false, true},
      {"cut inside the queues", cut_at([=](const std::string& t) { return queues_at(t) + 60; }), 31, true,
       false, false, true},
      {"cut before the last brace", cut_at([](const std::string& t) { return t.size() - 1; }), 31, true,
       true},
      {"garbage inside the 9th download's address",
       garbage_at([](const std::string& t) { return t.find("example.com", rebuild_item_at(t, 9)); },
                  "\x01\x02", 2),
       30},
      {"garbage in place of the 9th download's opening brace",
       garbage_at([](const std::string& t) { return t.rfind('{', rebuild_item_at(t, 9)); }, "#", 1), 30},
      {"garbage between two downloads",
       garbage_at([](const std::string& t) { return t.rfind(',', rebuild_item_at(t, 15)) + 1; }, " @@@@ ", 0),
       31},
      {"garbage inside the 4th download",
       garbage_at([](const std::string& t) { return rebuild_item_at(t, 4); }, "xx", 0), 30},
      {"a run of zeros in the middle",
       garbage_at([](const std::string& t) { return rebuild_item_at(t, 16); }, std::string(2000, '\0'), 2000),
       0},
      {"garbage inside the settings",
       garbage_at([=](const std::string& t) { return settings_at(t) + 40; }, "!!", 1), 31, false, true, true,
       false, true, true},
      {"garbage inside the queues",
       garbage_at([=](const std::string& t) { return queues_at(t) + 30; }, "!!", 1), 31, true, false, false,
       true, false, true},
      {"garbage after the list", [](const std::string& t) { return t + "\n}garbage"; }, 31},
  };
}

// The zeros wipe some downloads out: which ones depends on their length.
std::size_t rebuild_left(const ListDamage& damage, const SalvagedList* salvaged) {
  // The row's own count of 0 is only a stand-by for when nothing is salvaged. Otherwise the
  // expected count is what salvage_list() finds in the same text, so for this row the tests check
  // that the load agrees with the salvage, not a fixed number.
  if (std::string_view(damage.what) == "a run of zeros in the middle" && salvaged)
    return salvaged->read.file.items.size();
  return damage.whole_left;
}

// Runs each damage through a load with two whole backups, a series of saves, a second load and
// more saves. A failed ASSERT directly in the loop ends the whole test, so the damages after it
// are not tried.
TEST_F(Rebuild, EveryDownloadComesBackFromTheFileAndItsBackupAndStaysOverTheSaves) {
  const std::vector<model::Item> older = rebuild_items(k_downloads, "older");
  const std::vector<model::Item> newer = rebuild_items(k_downloads, "newer");
  for (const ListDamage& damage : rebuild_damages()) {
    SCOPED_TRACE(damage.what);
    fresh_folder();
    const std::string backup = list_text(older, k_backup_connections);
    whole_backups(backup);
    const std::string damaged = damage.make(list_text(newer, k_file_connections));
    write_text(list_path(), damaged);
    // Called here only to work out the expected count; the load below reads the damaged file from
    // disk by itself.
    const auto salvaged = salvage_list(damaged);
    const std::size_t left = rebuild_left(damage, salvaged ? &*salvaged : nullptr);

    auto [list, notes] = load_list_noting(list_path(), k_rebuild_now);

    EXPECT_EQ(rebuild_ids(list.items), rebuild_all_ids(k_downloads)) << "every download there was";
    std::size_t from_file = 0;
    // Only the file's items say "newer", so this counts the ones taken from it. Together with the
    // full id set above, it shows that the others came from the backup.
    for (const auto& item : list.items)
      from_file += item.description == "newer" ? 1 : 0;
    EXPECT_EQ(from_file, left) << "each download the file still holds whole is its newer state";
    EXPECT_TRUE(list.settings.automation_api) << "the settings are never the defaults";
    // 7 when the file's value could be read, else the backup's 6. The test on `left` is needed
    // because a file without one whole download is set aside entirely: cut inside the first
    // download, it gives 6.
    EXPECT_EQ(list.settings.max_connections, (damage.settings_whole || damage.connections_whole) && left > 0
                                                 ? k_file_connections
                                                 : k_backup_connections);
    ASSERT_EQ(list.queues.size(), 3u);
    EXPECT_EQ(list.queues[2].name, "Nightly");
    EXPECT_EQ(list.queues[2].items, (std::vector<std::uint64_t>{2, 3, 5}));
    ASSERT_TRUE(list.columns);
    EXPECT_EQ(list.columns->order, (std::vector<std::uint64_t>{0, 2, 1}));
    ASSERT_FALSE(notes.empty());
    const LoadNote& note = notes.front();
    if (left == 0) {
      EXPECT_EQ(note.trouble, ListTrouble::set_aside) << "nothing of it reads: the backup is the list";
      EXPECT_EQ(note.backup_used, backup_path(list_path(), 0));
    } else {
      EXPECT_EQ(note.trouble, ListTrouble::cut_off);
      // The two counts add up to 31: with the cut inside the 12th download, 11 are kept and 20
      // come from the backup.
      EXPECT_EQ(note.items_kept, left);
      EXPECT_EQ(note.items_from_backup, k_downloads - left);
      // settings_cut is also set for garbage inside the settings, so both kinds of damage expect a
      // mixed source. Only the wording checked further down tells them apart.
      EXPECT_EQ(note.settings_from, damage.settings_whole ? TakenFrom::file
                                    : damage.settings_cut ? TakenFrom::file_and_backup
                                                          : TakenFrom::backup);
      EXPECT_EQ(note.queues_from, damage.queues_whole ? TakenFrom::file
                                  : damage.queues_cut ? TakenFrom::file_and_backup
                                                      : TakenFrom::backup);
      ASSERT_TRUE(note.aside);
      EXPECT_EQ(read_text(*note.aside), damaged) << "the damaged file is kept whole";
      const std::string told = note_text(note, Language::english);
      EXPECT_NE(told.find(note.aside->string()), std::string::npos) << told;
      // The backup has to be named only when something was taken from it. Cut before the last
      // brace, the file still gives all its downloads, settings and queues, so the text need not
      // mention a backup.
      if (note.items_from_backup > 0 || !damage.settings_whole || !damage.queues_whole) {
        EXPECT_NE(told.find(backup_path(list_path(), 0).string()), std::string::npos) << told;
      }
      // The order of the conditions matters: broken_inside is also set for garbage inside the
      // queues, where the settings are whole and must get the first sentence.
      EXPECT_NE(told.find(damage.settings_whole ? "Its settings are kept."
                          : damage.settings_cut && damage.broken_inside
                              ? "Some of its settings were damaged: those that read whole are kept, and the "
                                "others are taken from the backup"
                          : damage.settings_cut
                              ? "Its settings were cut short: those that read whole are kept, and the others "
                                "are taken from the backup"
                              : "Its settings were damaged: they are taken from the backup"),
                std::string::npos)
          << told;
    }

    // The run saves on, rotating as time passes: nothing of the 31 is lost.
    RebuildClock clock;
    saves_keep_everything(list, clock, k_downloads);
    // The next start reads the file whole, and saves and rotations go on.
    detail::forget_unreadable_lists();
    // The saves above have replaced the damaged file with a whole one, so this start must have
    // nothing to tell.
    auto [again, again_notes] = load_list_noting(list_path(), k_rebuild_now + 1);
    EXPECT_TRUE(again_notes.empty());
    EXPECT_EQ(rebuild_ids(again.items), rebuild_all_ids(k_downloads));
    // The same clock carries on from the earlier saves, so time never runs back between the two
    // starts.
    saves_keep_everything(again, clock, k_downloads);
  }
}

// The same damages with nothing to fall back on: what the file no longer holds is missing from the
// list or back at its default, and the note must say so.
TEST_F(Rebuild, WithoutABackupEveryWholeDownloadOnBothSidesIsKeptAndTheRestSaid) {
  const std::vector<model::Item> items = rebuild_items(k_downloads, "newer");
  for (const ListDamage& damage : rebuild_damages()) {
    SCOPED_TRACE(damage.what);
    fresh_folder();
    const std::string damaged = damage.make(list_text(items, k_file_connections));
    write_text(list_path(), damaged);
    const auto salvaged = salvage_list(damaged);
    const std::size_t left = rebuild_left(damage, salvaged ? &*salvaged : nullptr);

    auto [list, notes] = load_list_noting(list_path(), k_rebuild_now);

    // With no second source, the size alone is enough to show that nothing was lost or added.
    EXPECT_EQ(list.items.size(), left);
    ASSERT_FALSE(notes.empty());
    const LoadNote& note = notes.front();
    // Nothing was salvaged and no backup exists, so the list is empty and there are no kept parts
    // to check.
    if (left == 0) {
      EXPECT_EQ(note.trouble, ListTrouble::set_aside);
      continue;
    }
    EXPECT_EQ(note.trouble, ListTrouble::cut_off);
    EXPECT_EQ(note.backup_used, std::nullopt);
    // automation_api stands after the damaged place in the settings. Garbage leaves it readable,
    // but a cut takes it away, so the default is expected there.
    EXPECT_EQ(list.settings.automation_api, damage.settings_whole || damage.broken_inside)
        << "a setting after the damage is kept";
    // Stands before the damaged place, unlike automation_api. After the cut inside the settings
    // this one is still 7 while the other is back at its default.
    EXPECT_EQ(list.settings.max_connections, damage.settings_whole || damage.connections_whole
                                                 ? k_file_connections
                                                 : settings::defaults().max_connections);
    EXPECT_EQ(note.settings_from, damage.settings_whole ? TakenFrom::file
                                  : damage.settings_cut ? TakenFrom::file_and_defaults
                                                        : TakenFrom::defaults);
    EXPECT_EQ(note.queues_from, damage.queues_whole ? TakenFrom::file
                                : damage.queues_cut ? TakenFrom::file_and_defaults
                                                    : TakenFrom::defaults);
    // Counts by name instead of indexing, as the list of queues may be shorter here. "Nightly" is
    // last: garbage earlier in the array leaves it, a cut does not.
    EXPECT_EQ(std::ranges::count(list.queues, std::string("Nightly"), &model::Queue::name),
              damage.queues_whole || damage.broken_inside ? 1 : 0);
    const std::string told = note_text(note, Language::english);
    if (!damage.settings_whole) {
      EXPECT_NE(told.find(damage.settings_cut && damage.broken_inside
                              ? "Some of its settings were damaged: those that read whole are kept, and the "
                                "others are back at their defaults."
                          : damage.settings_cut
                              ? "Its settings were cut short: those that read whole are kept, "
                                "and the others are back at their defaults."
                              : "Its settings were damaged: they are back at their defaults."),
                std::string::npos)
          << told;
    }
    if (left < k_downloads) {
      EXPECT_NE(told.find("Downloads in the damaged part are lost"), std::string::npos) << told;
    }
    // Whole downloads after the damage are kept too.
    if (std::string_view(damage.what).starts_with("garbage inside the 9th")) {
      // The last item is still number 31, so reading took up again after the damaged 9th and did
      // not stop at it.
      EXPECT_EQ(list.items.back().id, k_downloads);
    }
  }
}

// A salvaged list never replaces the backups while the run goes on, even when
// nothing better exists: the backups are the user's to go back to.
TEST_F(Rebuild, NoSaveOfTheRunReplacesAWholeBackupWithAShorterList) {
  const std::vector<model::Item> older = rebuild_items(k_downloads, "older");
  const std::string backup = list_text(older, k_backup_connections);
  // ".bak" was lost; only the older snapshots read.
  write_text(backup_path(list_path(), 1), backup);
  // Both older copies hold the same text, so a rotation that moved one into the other's place
  // would not show by itself; a save that put the short list into either would.
  write_text(backup_path(list_path(), 2), backup);
  write_text(list_path(), list_text(rebuild_items(k_downloads, "newer"), k_file_connections).substr(0, 700));
  auto [list, notes] = load_list_noting(list_path(), k_rebuild_now);
  EXPECT_EQ(list.items.size(), k_downloads);
  ASSERT_FALSE(notes.empty());
  // The backups are tried from the newest on: with number 0 absent, number 1 is the one used.
  EXPECT_EQ(notes.front().backup_used, backup_path(list_path(), 1));
  RebuildClock clock;
  // Leaves 3 of the 31, so every save below writes a shorter list than the backups hold, each time
  // past the rotation age.
  list.items.resize(3); // the user removes downloads
  for (int save = 0; save < 3; ++save) {
    clock.now += k_rotation_age + std::chrono::seconds(5);
    auto bytes = serialize_list(list_path(), {list.next_id, list.items, list.columns, list.workspace_columns,
                                              list.settings, list.queues});
    ASSERT_TRUE(write_list_file(clock.env(), list_path(), *bytes));
  }
  // Number 0 was free, yet the saves must not fill it either. The other two are compared as text,
  // so even a rewrite with the same downloads would show if a byte differed.
  EXPECT_FALSE(fs::exists(backup_path(list_path(), 0)));
  EXPECT_EQ(read_text(backup_path(list_path(), 1)), backup);
  EXPECT_EQ(read_text(backup_path(list_path(), 2)), backup);
}

// One setting of the wrong type: the backup's value where a backup reads, else its
// default, told; never the downloads.
TEST_F(Rebuild, ASettingThatDoesNotReadCostsThatSettingAlone) {
  const std::vector<model::Item> items = rebuild_items(10, "newer");
  struct Case {
    const char* what;
    // Applied in order, each to the first match only. The "view" case also adds a key "x", which
    // must not turn up among the reported settings.
    std::vector<std::pair<std::string, std::string>> changes; // each text and what replaces it
    // The settings the note must report, in this order. The checks below look at the first one to
    // choose what to expect.
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"a number where a text is kept", {{"\"proxy_port\": \"\"", "\"proxy_port\": 8080"}}, {"proxy_port"}},
      {"a text where a number is kept",
       {{"\"max_connections\": 7", "\"max_connections\": \"seven\""}},
       {"max_connections"}},
      {"a name no setting takes", {{"\"view\": null", "\"view\": \"Nowhere\", \"x\": null"}}, {"view"}},
      {"two at once",
       {{"\"speed_limit_on\": false", "\"speed_limit_on\": 3"}, {"\"remote_port\": ", "\"remote_port\": -"}},
       {"speed_limit_on", "remote_port"}},
  };
  for (const bool with_backup : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (with_backup ? ", with a backup" : ""));
      fresh_folder();
      std::string text = list_text(items, k_file_connections);
      for (const auto& [from, to] : c.changes) {
        // If the written form of a setting changes, the test stops here and does not go on with an
        // undamaged file.
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
      }
      write_text(list_path(), text);
      // Four downloads against the file's ten, so a load that wrongly took the backup's list would
      // show by its size.
      if (with_backup)
        whole_backups(list_text(rebuild_items(4, "older"), k_backup_connections));

      auto [list, notes] = load_list_noting(list_path(), k_rebuild_now);

      ASSERT_EQ(list.items.size(), 10u) << "the downloads are the file's";
      EXPECT_EQ(list.items.front().description, "newer");
      EXPECT_TRUE(list.settings.automation_api) << "the other settings are the file's";
      // Every other case leaves this setting intact, so it must still be the file's 7 and not the
      // backup's 6.
      if (c.keys.front() != "max_connections") {
        EXPECT_EQ(list.settings.max_connections, k_file_connections);
      }
      const settings::Settings defaults = settings::defaults();
      // No list made here changes the port, so the backup and the defaults agree and one
      // expectation serves both runs.
      EXPECT_EQ(list.settings.proxy_port, defaults.proxy_port);
      // Two unreadable settings still make one note, which lists both keys.
      ASSERT_EQ(notes.size(), 1u);
      const LoadNote& note = notes.front();
      EXPECT_EQ(note.trouble, ListTrouble::settings_reset);
      std::vector<std::string> keys;
      for (const auto& unread : note.unread_settings)
        keys.push_back(unread.key);
      EXPECT_EQ(keys, c.keys);
      ASSERT_TRUE(note.aside);
      EXPECT_EQ(read_text(*note.aside), text);
      const std::string told = note_text(note, Language::english);
      for (const auto& key : c.keys)
        EXPECT_NE(told.find(key), std::string::npos) << told;
      // The sentence is checked only for a single setting; with two, the text need only name both
      // keys.
      if (c.keys.size() == 1) {
        EXPECT_NE(told.find(with_backup ? "it is taken from the backup" : "is back at its default"),
                  std::string::npos)
            << told;
      }
      // The one case where backup and default differ: 6 with a backup, the default without.
      if (c.keys.front() == "max_connections") {
        EXPECT_EQ(list.settings.max_connections,
                  with_backup ? k_backup_connections : settings::defaults().max_connections)
            << "the backup holds the setting whole";
      }
      // Saved, it reads as a list again, the setting at its default.
      auto bytes = serialize_list(list_path(), {list.next_id, list.items, list.columns,
                                                list.workspace_columns, list.settings, list.queues});
      ASSERT_TRUE(write_list_file(list_path(), *bytes));
      auto saved = parse_list_file(read_text(list_path()));
      ASSERT_TRUE(saved);
      EXPECT_EQ(saved->items.size(), 10u);
      if (with_backup) {
        // Still 4 downloads: had the save moved the previous list file here, there would be 10.
        auto kept = parse_list_file(read_text(backup_path(list_path(), 0)));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->items.size(), 4u) << "the backups are held for the run";
      }
    }
}

} // namespace
} // namespace tov::store::test
