// A list file with one setting of the wrong type, through the real load
// and save path: the setting takes its default and the user is told; the
// downloads and the other settings are the file's.
#include <gtest/gtest.h>

#include "app/store/load_note.hpp"
#include "app/store/write.hpp"
#include "store_support.hpp"

namespace tov::store::test {
namespace {

constexpr std::int64_t k_rebuild_now = 1765900000;
constexpr std::uint32_t k_file_connections = 7; // neither the default nor the backup's
constexpr std::uint32_t k_backup_connections = 6;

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

class Rebuild : public StoreTest {
protected:
  void SetUp() override { fs::create_directories(list_path().parent_path()); }

  // The list as the program writes it: a user's queue, a layout, settings
  // that are not the defaults.
  std::string list_text(const std::vector<model::Item>& items, std::uint32_t connections) const {
    settings::Settings settings = settings::defaults();
    settings.max_connections = connections;
    settings.automation_api = true;
    std::vector<model::Queue> queues(3);
    queues[0].name = std::string(model::k_main_queue_name);
    queues[1].name = std::string(model::k_sync_queue_name);
    queues[1].sync = true;
    queues[2].name = "Nightly";
    queues[2].items = {2, 3, 5};
    const std::optional<model::Layout> columns = model::Layout{{0, 2, 1}, {100, 50, 70}, {true, true, true}, {}};
    const std::optional<model::Layout> none;
    return *serialize_list(list_path(), {items.size() + 1, items, columns, none, settings, queues});
  }

  // Two starts' saves of the whole list: ".bak" and ".1.bak" hold it.
  void whole_backups(std::string_view text) {
    write_text(backup_path(list_path(), 0), text);
    write_text(backup_path(list_path(), 1), text);
  }

  void fresh_folder() {
    fs::remove_all(list_path().parent_path());
    fs::create_directories(list_path().parent_path());
    detail::forget_unreadable_lists();
  }

};

// One setting of the wrong type: its default, told; never the downloads.
TEST_F(Rebuild, ASettingThatDoesNotReadCostsThatSettingAlone) {
  const std::vector<model::Item> items = rebuild_items(10, "newer");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> changes; // each text and what replaces it
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"a number where a text is kept", {{"\"proxy_port\": \"\"", "\"proxy_port\": 8080"}}, {"proxy_port"}},
      {"a text where a number is kept", {{"\"max_connections\": 7", "\"max_connections\": \"seven\""}},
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
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
      }
      write_text(list_path(), text);
      if (with_backup)
        whole_backups(list_text(rebuild_items(4, "older"), k_backup_connections));

      auto [list, notes] = load_list_noting(list_path(), k_rebuild_now);

      ASSERT_EQ(list.items.size(), 10u) << "the downloads are the file's";
      EXPECT_EQ(list.items.front().description, "newer");
      EXPECT_TRUE(list.settings.automation_api) << "the other settings are the file's";
      if (c.keys.front() != "max_connections") {
        EXPECT_EQ(list.settings.max_connections, k_file_connections);
      }
      const settings::Settings defaults = settings::defaults();
      EXPECT_EQ(list.settings.proxy_port, defaults.proxy_port);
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
      if (c.keys.size() == 1) {
        EXPECT_NE(told.find("is back at its default"), std::string::npos) << told;
      }
      // Saved, it reads as a list again, the setting at its default.
      auto bytes = serialize_list(list_path(), {list.next_id, list.items, list.columns, list.workspace_columns,
                                                list.settings, list.queues});
      ASSERT_TRUE(write_list_file(list_path(), *bytes));
      auto saved = parse_list_file(read_text(list_path()));
      ASSERT_TRUE(saved);
      EXPECT_EQ(saved->items.size(), 10u);
      if (with_backup) {
        auto kept = parse_list_file(read_text(backup_path(list_path(), 0)));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->items.size(), 4u) << "the backups are held for the run";
      }
    }
}

} // namespace
} // namespace tov::store::test
