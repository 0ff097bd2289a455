#include "app/store/list_file.hpp"

#include <gtest/gtest.h>

#include "app/settings/list_settings.hpp"
#include "store_support.hpp"

namespace tov::store::test {
namespace {

constexpr std::string_view k_minimal = R"({"next_id": 4, "items": []})";

struct ParseCase {
  const char* name;
  std::string text;
  bool reads;
  std::uint32_t version = 0;
};

class ListParse : public testing::TestWithParam<ParseCase> {};

TEST_P(ListParse, ReadsOrRefusesTheWholeFile) {
  const ParseCase& c = GetParam();
  auto list = parse_list_file(c.text);
  ASSERT_EQ(list.has_value(), c.reads) << c.text;
  if (list) {
    EXPECT_EQ(list->version, c.version);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListParse,
    testing::Values(
        ParseCase{"minimal_without_version", std::string(k_minimal), true, 0},
        ParseCase{"byte_order_mark", "\xEF\xBB\xBF" + std::string(k_minimal), true, 0},
        ParseCase{"version_two", R"({"version": 2, "next_id": 1, "items": []})", true, 2},
        ParseCase{"future_version", R"({"items": [], "version": 7, "next_id": 1})", true, 7},
        ParseCase{"unknown_key_skipped", R"({"next_id": 1, "items": [], "later": {"x": [1]}})", true},
        ParseCase{"null_layouts",
                  R"({"next_id": 1, "items": [], "columns": null, "workspace_columns": null})", true},
        ParseCase{"missing_next_id", R"({"items": []})", false},
        ParseCase{"missing_items", R"({"next_id": 1})", false},
        ParseCase{"key_twice", R"({"next_id": 1, "items": [], "next_id": 2})", false},
        ParseCase{"trailing_bytes", std::string(k_minimal) + " x", false},
        ParseCase{"truncated", std::string(k_minimal).substr(0, 20), false},
        ParseCase{"null_settings", R"({"next_id": 1, "items": [], "settings": null})", false},
        ParseCase{"bad_setting", R"({"next_id": 1, "items": [], "settings": {"theme": 5}})", false},
        ParseCase{"bad_item", R"({"next_id": 1, "items": [{"id": 1}]})", false},
        ParseCase{"bad_queue", R"({"next_id": 1, "items": [], "queues": [{"name": "q"}]})", false},
        ParseCase{"layout_of_wrong_type", R"({"next_id": 1, "items": [], "columns": 3})", false},
        ParseCase{"array_form", "[1, []]", true, 0},
        ParseCase{"array_form_with_version", "[1, [], null, null, {}, [], 2]", true, 2},
        ParseCase{"array_without_items", "[1]", false}, ParseCase{"not_a_record", "\"downloads\"", false}),
    model::test::CaseName{});

TEST(ListFileTest, MissingSettingsAndQueuesTakeDefaults) {
  auto list = parse_list_file(k_minimal);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->settings, settings::defaults());
  EXPECT_TRUE(list->queues.empty());
  EXPECT_FALSE(list->columns);
  EXPECT_EQ(list->next_id, 4u);
}

// The settings of the array form are its fifth element, for the list reader
// and for the settings-only reader the command line uses alike.
TEST(ListFileTest, ArrayFormKeepsTheSettingsInTheFifthElement) {
  const std::string text = store_fixture("list_array.json");
  auto list = parse_list_file(text);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->settings.theme, "fifth");
  EXPECT_EQ(list->version, 2u);
  ASSERT_EQ(list->queues.size(), 1u);
  auto alone = settings::parse_list_settings(text);
  ASSERT_TRUE(alone);
  EXPECT_EQ(*alone, list->settings);
}

TEST(ListFileTest, CompanionNames) {
  const fs::path list = "/data/downloads.json";
  EXPECT_EQ(backup_path(list, 0), "/data/downloads.json.bak");
  EXPECT_EQ(backup_path(list, 1), "/data/downloads.json.1.bak");
  EXPECT_EQ(backup_path(list, 2), "/data/downloads.json.2.bak");
  EXPECT_EQ(corrupt_path(list, 1765900000), "/data/downloads.json.corrupt-1765900000.bak");
  EXPECT_EQ(corrupt_path(list, -5), "/data/downloads.json.corrupt-0.bak");
}

class Serialize : public StoreTest {
protected:
  std::vector<model::Item> items() {
    std::vector<model::Item> out;
    for (std::uint64_t id : {1, 2, 3}) {
      auto item = json::read<model::Item>(item_json(id, "https://example.com/f", dir_ / "f", "Queued"));
      EXPECT_TRUE(item) << item.error().description();
      out.push_back(*item);
    }
    return out;
  }
  settings::Settings settings_ = settings::defaults();
  std::vector<model::Queue> queues_;
  std::optional<model::Layout> none_;
};

TEST_F(Serialize, PrivateDownloadsAndClearSecretsNeverReachTheFile) {
  auto list = items();
  list[1].runtime.private_request = true;
  settings_.proxy_pass = "hunter2-proxy";
  settings_.site_logins = {{"files", "ann", "pw-login-files"}};
  settings_.debrid_accounts = {{7, settings::DebridService::premiumize, true, "ann", "", "tok-debrid"}};
  auto bytes = serialize_list(list_path(), {9, list, none_, none_, settings_, queues_});
  ASSERT_TRUE(bytes) << bytes.error().message();
  for (std::string_view secret : {"hunter2-proxy", "pw-login-files", "tok-debrid"})
    EXPECT_EQ(bytes->find(secret), std::string::npos) << secret;
  EXPECT_TRUE(bytes->starts_with("{\n  \"version\": 2,\n  \"next_id\": 9,\n  \"items\": [\n"));
  EXPECT_FALSE(bytes->ends_with("\n"));
  EXPECT_FALSE(secrets::pass_through()) << "the switch is off again";

  auto back = parse_list_file(*bytes);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->items.size(), 2u);
  EXPECT_EQ(back->items[0].id, 1u);
  EXPECT_EQ(back->items[1].id, 3u);
  EXPECT_EQ(back->settings.proxy_pass, "hunter2-proxy");
  EXPECT_EQ(back->settings.site_logins, settings_.site_logins);
  EXPECT_EQ(back->settings.debrid_accounts, settings_.debrid_accounts);
}

// A list file as earlier versions of the program wrote it (unicode, escapes,
// a name that is not UTF-8, the largest numbers, an empty list of items
// beside full ones) reads, and is written again byte for byte.
TEST_F(Serialize, AnEarlierListIsWrittenAgainByteForByte) {
  const std::string text = store_fixture("list_v2.json");
  auto read = read_list_file(text);
  ASSERT_TRUE(read) << read.error().message();
  ASSERT_EQ(read->items.size(), 4u);
  EXPECT_EQ(read->items[0].size, std::uint64_t{18446744073709551615u});
  EXPECT_EQ(read->items[2].file_name, "odd\xff\xfe name.bin");
  auto bytes = serialize_list(list_path(), {read->next_id, read->items, read->columns, read->workspace_columns,
                                            read->settings, read->queues});
  ASSERT_TRUE(bytes) << bytes.error().message();
  EXPECT_EQ(*bytes, text);

  const std::vector<model::Item> no_items;
  auto empty = serialize_list(list_path(), {1, no_items, none_, none_, settings_, queues_});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->starts_with("{\n  \"version\": 2,\n  \"next_id\": 1,\n  \"items\": [],\n  \"columns\": null,"));
}

TEST_F(Serialize, AnItemThatCannotBeWrittenIsLeftOutAndTheRestSaved) {
  struct Case {
    const char* name;
    void (*spoil)(model::Item&);
  };
  const Case cases[] = {
      {"a NUL in the folder", [](model::Item& item) { item.dest = std::string("/tmp/a\0b/f", 11); }},
      {"a NUL in the file name", [](model::Item& item) { item.file_name = std::string("f\0g", 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = items();
    c.spoil(list[1]);
    auto bytes = serialize_list(list_path(), {9, list, none_, none_, settings_, queues_});
    ASSERT_TRUE(bytes) << bytes.error().message();
    auto back = parse_list_file(*bytes);
    ASSERT_TRUE(back) << *bytes;
    ASSERT_EQ(back->items.size(), 2u);
    EXPECT_EQ(back->items[0].id, 1u);
    EXPECT_EQ(back->items[1].id, 3u);
    EXPECT_EQ(back->next_id, 9u);
  }
}

TEST_F(Serialize, RefusedForAListThatCouldNotBeRead) {
  mark_unreadable(list_path());
  std::vector<model::Item> none;
  auto bytes = serialize_list(list_path(), {1, none, none_, none_, settings_, queues_});
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message(), "the download list could not be read at start; not overwriting it");
  EXPECT_TRUE(serialize_list(dir_ / "other.json", {1, none, none_, none_, settings_, queues_}));
}

} // namespace
} // namespace tov::store::test
