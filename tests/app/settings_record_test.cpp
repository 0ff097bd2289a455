/*
 * The settings record itself is checked here: its default values, the order and numbering of its
 * keys, and the functions that change it. Default values are compared with fixture files and with
 * fixed numbers, so a changed default or a new key has to be matched here and in the fixtures. Two
 * kinds of state outside the record matter: the locale, which defaults() reads for the regional
 * fields, and the table of custom categories in model, which set_category_folder updates.
 */
#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/model/category_table.hpp"
#include "app/settings/settings.hpp"
#include "app/settings/value.hpp"
#include "settings_support.hpp"

namespace tov::settings {
namespace {

using test::fixture;
using test::read_ok;
using test::SettingsTest;
using test::written;

class SettingsRecord : public SettingsTest {};

TEST_F(SettingsRecord, DefaultsAreWrittenWholeInDeclarationOrder) {
  // The whole text is compared, so layout and key order count as well as values.
  EXPECT_EQ(written(defaults()), fixture("settings_default.json"));

  std::istringstream lines(fixture("settings_keys.txt"));
  std::vector<std::string> keys;
  for (std::string line; std::getline(lines, line);)
    keys.push_back(line);
  // This stops the test when the key list has the wrong length, before the numbering is checked
  // against it.
  ASSERT_EQ(keys.size(), 119u);

  nlohmann::ordered_json value = to_value(defaults());
  std::vector<std::string> written_keys;
  for (const auto& [key, _] : value.items())
    written_keys.push_back(key);
  EXPECT_EQ(written_keys, keys);
  // Field numbers start at 1, not 0: keys[0] is field 1 and keys[118] is field 119. Both
  // directions are checked, so name and number must stay a matching pair.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(settings_field_from_name(keys[i]), i + 1) << keys[i];
    EXPECT_EQ(settings_field_name(i + 1), keys[i]);
  }
  // Texts that look like numbers stay texts.
  EXPECT_TRUE(value["proxy_port"].is_string());
  EXPECT_TRUE(value["dns_servers"].is_string());
}

TEST_F(SettingsRecord, FreshRecordHoldsTheTableDefaults) {
  const Settings s = defaults();
  EXPECT_EQ(s.max_connections, 8u);
  EXPECT_EQ(s.remote_port, 8463);
  EXPECT_EQ(s.torrent_stop_minutes, 1440u);
  EXPECT_EQ(s.torrent_stop_ratio, 200u);
  EXPECT_EQ(s.dns_provider, "cloudflare");
  EXPECT_EQ(s.theme, "oressa");
  EXPECT_EQ(s.interface_size, 100);
  EXPECT_EQ(s.view, std::nullopt);
  EXPECT_EQ(s.window, std::nullopt);
  EXPECT_EQ(s.renderer, std::nullopt);
  EXPECT_EQ(s.language, std::nullopt);
  EXPECT_EQ(s.drop_target_pos, std::nullopt);
  ASSERT_EQ(s.browsers.size(), 12u);
  for (const BrowserEntry& browser : s.browsers)
    EXPECT_TRUE(browser.captured) << browser.name;
  EXPECT_EQ(s.auto_types.size(), 1323u);
  EXPECT_EQ(
      s.regional,
      (regional::Regional{
          .custom = false, .clock24 = true, .order = regional::DateOrder::day_month_year, .week_start = 1}));
}

// Six host patterns, single spaces: three Windows Update hosts (one exact,
// two wildcards), then three other sites (one wildcard).
TEST_F(SettingsRecord, DefaultExcludedSitesHaveTheirShape) {
  const std::string sites = defaults().excluded_sites;
  EXPECT_EQ(sites.size(), 131u) << sites;
  std::vector<std::string> patterns;
  std::istringstream words(sites);
  for (std::string word; words >> word;)
    patterns.push_back(word);
  ASSERT_EQ(patterns.size(), 6u) << sites;
  // Splitting on whitespace hides extra spaces. Joining the words with single spaces and comparing
  // with the original brings any doubled, leading or trailing space to light.
  std::string joined;
  for (const std::string& pattern : patterns)
    joined += (joined.empty() ? "" : " ") + pattern;
  EXPECT_EQ(joined, sites) << "one space between patterns, none around them";
  // Counts the wildcards in a group of three starting at from. It reads up to from + 3, so it
  // relies on the check for six patterns above.
  auto wildcards = [&](std::size_t from) {
    return std::count_if(patterns.begin() + static_cast<std::ptrdiff_t>(from),
                         patterns.begin() + static_cast<std::ptrdiff_t>(from + 3),
                         [](const std::string& p) { return p.starts_with("*."); });
  };
  EXPECT_EQ(wildcards(0), 2);
  EXPECT_EQ(wildcards(3), 1);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(patterns[i].ends_with("windowsupdate.com") || patterns[i].ends_with(".microsoft.com"))
        << patterns[i];
  // The search starts at index 1, so a star may stand only as the first character.
  for (const std::string& pattern : patterns)
    EXPECT_EQ(pattern.find('*', 1), std::string::npos) << pattern;
}

TEST_F(SettingsRecord, DefaultsFollowTheComputersRegion) {
  // The locale is set before defaults() is called, because the regional fields are worked out in
  // that call.
  use_locale("en_US.UTF-8");
  EXPECT_EQ(
      defaults().regional,
      (regional::Regional{
          .custom = false, .clock24 = false, .order = regional::DateOrder::month_day_year, .week_start = 0}));
  use_locale("ja_JP.UTF-8");
  EXPECT_EQ(defaults().regional.order, regional::DateOrder::year_month_day);
}

TEST_F(SettingsRecord, KeyLookupIsExact) {
  EXPECT_EQ(settings_field_from_name("speed_limit_on"), 1u);
  EXPECT_EQ(settings_field_from_name("grabber_hide_pages"), 119u);
  // One name is a prefix of the other, so a lookup that stopped at the shorter match would confuse
  // them.
  EXPECT_EQ(settings_field_from_name("window"), 14u);
  EXPECT_EQ(settings_field_from_name("window_maximized"), 15u);
  for (std::string_view other : {"Window", "window ", "windo", ""})
    EXPECT_EQ(settings_field_from_name(other), std::nullopt) << other;
  // The view is six characters long and ends in a NUL. Lookup must compare the full length;
  // treated as a C string, this would match "theme".
  EXPECT_EQ(settings_field_from_name(std::string_view("theme\0", 6)), std::nullopt);
}

TEST_F(SettingsRecord, CloneIsIndependent) {
  Settings original = defaults();
  original.site_logins.push_back({"example.org", "ann", "pw"});
  Settings copy = settings_clone(original);
  // The edit goes into a list element, so a copy that shared its lists with the original would
  // fail here.
  copy.site_logins[0].password = "other";
  copy.browsers.clear();
  EXPECT_EQ(original.site_logins[0].password, "pw");
  EXPECT_EQ(original.browsers.size(), 12u);
}

TEST(SettingsHistory, PushKeepsOneTrimmedEntryAtTheFront) {
  std::vector<std::string> history{"b", "a"};
  // Once trimmed, the text equals the existing "a", which moves to the front instead of appearing
  // twice.
  push_history(history, "  a\t");
  EXPECT_EQ(history, (std::vector<std::string>{"a", "b"}));

  push_history(history, "");
  // U+3000 is the ideographic space. It is trimmed like the ASCII ones, which leaves an empty
  // text, and empty texts are not added.
  push_history(history, " \u3000 ");
  EXPECT_EQ(history, (std::vector<std::string>{"a", "b"}));

  history.clear();
  // The limit is 20, so the 21st push drops the oldest entry, "1", and leaves "2" at the back.
  for (int i = 1; i <= 21; ++i)
    push_history(history, std::to_string(i));
  ASSERT_EQ(history.size(), 20u);
  EXPECT_EQ(history.front(), "21");
  EXPECT_EQ(history.back(), "2");
}

class CategoryFolders : public SettingsTest {
protected:
  void TearDown() override {
    // The custom category table outlives the record, so it is emptied to keep one test's
    // categories out of the next.
    model::set_custom_categories({});
    SettingsTest::TearDown();
  }
};

TEST_F(CategoryFolders, BuiltinFolderHasOneEntryAtTheEnd) {
  Settings s = defaults();
  s.category_dirs = {{"Music", "/m1"}, {"Video", "/v"}};
  // The old Music entry is removed and the new one goes at the end, behind Video, so the order
  // changes too. Passing nullopt removes the entry altogether.
  set_category_folder(s, {model::CategoryKind::music}, "/m2");
  EXPECT_EQ(s.category_dirs, (std::vector<model::CategoryDir>{{"Video", "/v"}, {"Music", "/m2"}}));
  set_category_folder(s, {model::CategoryKind::music}, std::nullopt);
  EXPECT_EQ(s.category_dirs, (std::vector<model::CategoryDir>{{"Video", "/v"}}));
}

TEST_F(CategoryFolders, CustomFolderIsPublished) {
  // Starting from an empty table gives the check after the unknown id its meaning: category 3 is
  // in the record but not yet in the table.
  model::set_custom_categories({});
  Settings s = defaults();
  s.custom_categories = {{3, "Raw", "cr2", std::nullopt}};
  set_category_folder(s, model::Category::custom(9), "/x");
  EXPECT_EQ(model::custom_category(3), std::nullopt); // an unknown id publishes nothing

  set_category_folder(s, model::Category::custom(3), "/raw");
  // A custom category keeps its folder in its own entry, and the same call must make the new
  // folder visible through model::custom_category.
  EXPECT_EQ(s.custom_categories[0].folder, std::filesystem::path("/raw"));
  EXPECT_EQ(model::custom_category(3)->folder, std::filesystem::path("/raw"));
}

} // namespace
} // namespace tov::settings
