/*
 * Pins the JSON form of the structured settings in both directions: the text a record is written
 * as, and which texts are read, completed from defaults or refused with which message. Tests of
 * writing fill a record, write all of it and compare one key; tests of reading pass a text for one
 * key and compare the record or the error. Refusals are a table of cases run by one parameterized
 * test. The functions that turn secrets into their stored form are shared state, so the fixture
 * that replaces them puts the earlier ones back.
 */
#include <ostream>

#include <nlohmann/json.hpp>

#include "app/settings/fields.hpp"
#include "app/settings/settings.hpp"
#include "settings_support.hpp"

namespace tov::settings {
namespace {

using model::Category;
using model::CategoryKind;
using test::read_ok;
using test::refusal;
using test::SettingsTest;
using test::with;

// The compact written form of one key of a record.
template <class T> std::string compact(const T& value) {
  // A failed write becomes text as well, so that a comparison prints the reason instead of reading
  // an empty result.
  auto text = json::write(value, json::Style::compact);
  return text ? *text : "failed: " + text.error().description();
}

// Writes the whole record and cuts one key out of the parsed text. The ordered JSON type matters:
// the plain one sorts keys, and nested objects would no longer match the expected order. Text from
// a failed write is not JSON, so the parse throws and the test fails there.
std::string key_written(const Settings& s, std::string_view key) {
  nlohmann::ordered_json value = nlohmann::ordered_json::parse(compact(s));
  return value[std::string(key)].dump();
}

class StructuredFields : public SettingsTest {};

TEST_F(StructuredFields, WrittenForms) {
  Settings s = defaults();
  EXPECT_EQ(key_written(s, "view"), "null");
  EXPECT_EQ(key_written(s, "builtin_categories"), "[]");
  EXPECT_EQ(key_written(s, "proxy_pass"), R"("")");
  // Sounds are a fixed set of four pairs, so the defaults are written out in full, unlike the
  // lists, which start as "[]".
  EXPECT_EQ(key_written(s, "sounds"), R"([[false,""],[false,""],[false,""],[false,""]])");

  s.window = WindowPlacement{-8, -8, 1936, 1056};
  s.view = DownloadsView::unfinished();
  s.renderer = RendererKind::metal;
  s.regional = {.custom = true, .clock24 = true, .order = regional::DateOrder::year_month_day, .week_start = 1};
  s.category_dirs = {{"Music", "D:/m"}};
  s.conn_exceptions = {{"example.org", 4}};
  // Stored forms already, as the list writer hands them: they pass unchanged.
  s.site_logins = {{"s", "u", "dpapi:p"}};
  s.debrid_accounts = {{1, DebridService::all_debrid, true, "u", "ok", "dpapi:x"}};
  s.custom_categories = {{3, "Raw", "cr2", std::nullopt}};
  // Three edits that differ in which parts are set: types only, the deletion mark only, and
  // neither.
  s.builtin_categories = {{{CategoryKind::music}, std::nullopt, "MP3", false},
                          {{CategoryKind::video}, std::nullopt, std::nullopt, true},
                          {{CategoryKind::documents}, std::nullopt, std::nullopt, false}};
  s.drop_target_pos = ScreenPoint{1, 2};
  s.video_subs = {{"en"}, false, true};
  EXPECT_EQ(key_written(s, "window"), "[-8,-8,1936,1056]");
  // A view that may carry a category is written as an object even without one, with null in the
  // category's place.
  EXPECT_EQ(key_written(s, "view"), R"({"Unfinished":null})");
  EXPECT_EQ(key_written(s, "renderer"), R"("metal")");
  // The written order is custom, order, clock24, week_start. It differs from the order of the
  // struct's members, which the initializer above has to follow.
  EXPECT_EQ(key_written(s, "regional"), R"({"custom":true,"order":"ymd","clock24":true,"week_start":1})");
  EXPECT_EQ(key_written(s, "category_dirs"), R"([["Music","D:/m"]])");
  EXPECT_EQ(key_written(s, "conn_exceptions"), R"([["example.org",4]])");
  {
    // The guard holds for this block only. While it is open, secrets are written as they stand, so
    // "dpapi:p" is not turned into a stored form a second time.
    SecretPassThrough stored_forms;
    EXPECT_EQ(key_written(s, "site_logins"), R"([["s","u","dpapi:p"]])");
    EXPECT_EQ(
        key_written(s, "debrid_accounts"),
        R"([{"id":1,"service":"AllDebrid","enabled":true,"user":"u","state":"ok","secret":"dpapi:x"}])");
  }
  // An unset folder is written as null here, whereas a built-in edit leaves its unset parts out.
  EXPECT_EQ(key_written(s, "custom_categories"), R"([{"id":3,"name":"Raw","types":"cr2","folder":null}])");
  // Parts that are not set are left out, and so is a deletion mark that is false; the third edit
  // is therefore reduced to its category.
  EXPECT_EQ(key_written(s, "builtin_categories"),
            R"([{"category":"Music","types":"MP3"},{"category":"Video","deleted":true},)"
            R"({"category":"Documents"}])");
  EXPECT_EQ(key_written(s, "drop_target_pos"), "[1,2]");
  EXPECT_EQ(key_written(s, "video_subs"), R"({"langs":["en"],"automatic":false,"embed":true})");
}

TEST_F(StructuredFields, ViewForms) {
  EXPECT_EQ(compact(DownloadsView::all()), R"("All")");
  // Categories nest in two shapes: a custom one is an object with its id, a built-in one is just
  // its name, as in the next check.
  EXPECT_EQ(compact(DownloadsView::cat(Category::custom(4))), R"({"Cat":{"Custom":4}})");
  EXPECT_EQ(compact(DownloadsView::unfinished(Category{CategoryKind::music})), R"({"Unfinished":"Music"})");
  EXPECT_EQ(compact(DownloadsView::finished()), R"({"Finished":null})");
  EXPECT_EQ(compact(DownloadsView::queue_at(2)), R"({"Queue":2})");

  EXPECT_EQ(read_ok(with("view", R"("All")")).view, DownloadsView::all());
  // A view without a value may be given as a bare name or as an object holding null; both read the
  // same, though only the bare name is written.
  EXPECT_EQ(read_ok(with("view", R"({"All": null})")).view, DownloadsView::all());
  EXPECT_EQ(read_ok(with("view", R"({"Unfinished": null})")).view, DownloadsView::unfinished());
  EXPECT_EQ(read_ok(with("view", R"({"Queue": 2})")).view, DownloadsView::queue_at(2));
  EXPECT_EQ(read_ok(with("view", "null")).view, std::nullopt);
}

TEST_F(StructuredFields, RegionalFillsMissingPartsFromTheComputer) {
  EXPECT_EQ(read_ok(with("regional", "{}")).regional,
            (regional::Regional{.custom = false, .clock24 = true, .order = regional::DateOrder::day_month_year, .week_start = 1}));
  // An empty array is accepted like an empty object, and every part is then filled in.
  EXPECT_EQ(read_ok(with("regional", "[]")).regional,
            (regional::Regional{.custom = false, .clock24 = true, .order = regional::DateOrder::day_month_year, .week_start = 1}));
  // From here on the missing parts come from the American locale: a 12-hour clock and week_start
  // 0. What the text does give, such as "ymd", wins over the locale.
  use_locale("en_US.UTF-8");
  EXPECT_EQ(read_ok(with("regional", R"({"custom": true, "order": "ymd"})")).regional,
            (regional::Regional{.custom = true, .clock24 = false, .order = regional::DateOrder::year_month_day, .week_start = 0}));
  // The order is also accepted as an object with a null value. A week_start of 9 is read as it
  // stands; reading does not limit it to the days of a week.
  EXPECT_EQ(
      read_ok(with("regional", R"({"order": {"dmy": null}, "clock24": true, "week_start": 9})")).regional,
      (regional::Regional{.custom = false, .clock24 = true, .order = regional::DateOrder::day_month_year, .week_start = 9}));
}

TEST_F(StructuredFields, DebridAccountDefaultsEveryKey) {
  const DebridAccount empty{0, DebridService::real_debrid, true, "", "", ""};
  EXPECT_EQ(read_ok(with("debrid_accounts", "[{}]")).debrid_accounts, std::vector{empty});
  // An account given as an array is read by position, and positions that are missing get the same
  // defaults as missing keys. In the next check 5 is the id and the second element the service.
  EXPECT_EQ(read_ok(with("debrid_accounts", "[[]]")).debrid_accounts, std::vector{empty});
  EXPECT_EQ(read_ok(with("debrid_accounts", R"([[5, {"Premiumize": null}]])")).debrid_accounts[0].service,
            DebridService::premiumize);
}

TEST_F(StructuredFields, CustomCategoryFolderMayBeMissingInTheObjectOnly) {
  EXPECT_EQ(read_ok(with("custom_categories", R"([{"id": 1, "name": "A", "types": "a"}])")).custom_categories,
            (std::vector<model::CustomCategory>{{1, "A", "a", std::nullopt}}));
  // Read by position, the folder may not be left out: three elements are refused, while the object
  // above with the same three parts is accepted.
  EXPECT_EQ(refusal(with("custom_categories", R"([[1, "A", "a"]])")),
            "invalid length 3, expected struct CustomCategory with 4 elements");
}

// One key with a JSON text for it and the outcome of reading it.
struct Case {
  std::string_view name;
  std::string_view key;
  std::string_view value;
  std::string expected; // "ok" or the error without its position
  // GoogleTest finds this by argument-dependent lookup and prints the key and its text when a case
  // fails, instead of the struct's raw bytes.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.key << ": " << c.value; }
};

class FieldRefusals : public SettingsTest, public testing::WithParamInterface<Case> {};

TEST_P(FieldRefusals, AreStrict) {
  EXPECT_EQ(refusal(with(GetParam().key, GetParam().value)), GetParam().expected);
}

// The message depends on the direction of the mistake. A tuple that is too short reports its
// length, as with three numbers for the window, while one that is too long reports trailing
// characters. Numbers are tried one past the limit: 2147483648 for i32 and 4294967296 for u32.
// Unknown keys pass, but a known key given twice is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldRefusals,
    testing::Values(
        Case{"window_null", "window", "null", "ok"},
        Case{"window_negative", "window", "[-8, -8, 1936, 1056]", "ok"},
        Case{"window_three", "window", "[1, 2, 3]", "invalid length 3, expected a tuple of size 4"},
        Case{"window_five", "window", "[1, 2, 3, 4, 5]", "trailing characters"},
        Case{"window_beyond_i32", "window", "[2147483648, 0, 0, 0]",
             "invalid value: integer `2147483648`, expected i32"},
        Case{"branches_three", "branches", "[true, true, true]",
             "invalid length 3, expected a tuple of size 4"},
        Case{"branches_null", "branches", "null", "invalid type: null, expected a tuple of size 4"},
        Case{"view_unfinished_plain", "view", R"("Unfinished")",
             "invalid type: unit variant, expected newtype variant"},
        Case{"view_cat_null", "view", R"({"Cat": null})", "invalid type: null, expected string or map"},
        Case{"view_unknown", "view", R"({"Paused": null})",
             "unknown variant `Paused`, expected one of `All`, `Cat`, `Unfinished`, `Finished`, `Queue`"},
        Case{"view_two_keys", "view", R"({"Queue": 1, "All": null})",
             "invalid value: map, expected map with a single key"},
        Case{"renderer_object", "renderer", R"({"metal": null})", "ok"},
        Case{"renderer_direct3d_capitals", "renderer", R"("Direct3D")",
             "unknown variant `Direct3D`, expected one of `opengl`, `direct3d`, `vulkan`, `metal`"},
        Case{"regional_order_capitals", "regional", R"({"order": "YMD"})",
             "unknown variant `YMD`, expected one of `dmy`, `mdy`, `ymd`"},
        Case{"regional_order_null", "regional", R"({"order": null})",
             "invalid type: null, expected enum DateOrder"},
        Case{"regional_twice", "regional", R"({"custom": true, "custom": true})", "duplicate field `custom`"},
        Case{"browsers_single", "browsers", R"([["Opera"]])", "invalid length 1, expected a tuple of size 2"},
        Case{"category_dir_number", "category_dirs", R"([["Music", 5]])",
             "invalid type: integer `5`, expected path string"},
        Case{"exception_zero", "conn_exceptions", R"([["a", 0]])", "ok"},
        Case{"exception_negative", "conn_exceptions", R"([["a", -1]])",
             "invalid value: integer `-1`, expected u32"},
        Case{"exception_too_big", "conn_exceptions", R"([["a", 4294967296]])",
             "invalid value: integer `4294967296`, expected u32"},
        Case{"login_two", "site_logins", R"([["a", "b"]])", "invalid length 2, expected a tuple of size 3"},
        Case{"login_four", "site_logins", R"([["a", "b", "c", "d"]])", "trailing characters"},
        Case{"login_number", "site_logins", R"([["a", "b", 3]])",
             "invalid type: integer `3`, expected a string"},
        Case{"pass_null", "proxy_pass", "null", "invalid type: null, expected a string"},
        Case{"sounds_three", "sounds", R"([[true, ""], [true, ""], [true, ""]])",
             "invalid length 3, expected a tuple of size 4"},
        Case{"debrid_service_unknown", "debrid_accounts", R"([{"service": "Mega"}])",
             "unknown variant `Mega`, expected one of `RealDebrid`, `AllDebrid`, `Premiumize`"},
        Case{"debrid_twice", "debrid_accounts", R"([{"id": 1, "id": 1}])", "duplicate field `id`"},
        Case{"debrid_unknown_key", "debrid_accounts", R"([{"token": [1]}])", "ok"},
        Case{"custom_without_types", "custom_categories", R"([{"id": 1, "name": "A"}])",
             "missing field `types`"},
        Case{"builtin_without_category", "builtin_categories", R"([{"deleted": true}])",
             "missing field `category`"},
        Case{"builtin_name_null", "builtin_categories", R"([{"category": "Music", "name": null}])", "ok"},
        Case{"drop_pos_three", "drop_target_pos", "[1, 2, 3]", "trailing characters"},
        Case{"subs_null", "video_subs", "null", "invalid type: null, expected struct Subs"}),
    model::test::CaseName{});

// Stored forms that differ on every call, as real protection does.
std::string protect(std::string_view secret) {
  // The counter runs on through the whole process, so writing "pw1" twice gives two different
  // texts, such as "sealed1:pw1" and "sealed2:pw1". Tests can look for "sealed" but not for a
  // particular number.
  static int calls = 0;
  return "sealed" + std::to_string(++calls) + ":" + std::string(secret);
}
// Undoes protect() by cutting after the first colon only, so a secret with colons of its own
// survives: "sealed3:a:b" gives "a:b". Text without the prefix is returned unchanged.
std::string reveal(std::string_view stored) {
  auto colon = stored.find(':');
  return std::string(
      stored.starts_with("sealed") && colon != std::string_view::npos ? stored.substr(colon + 1) : stored);
}

class SecretFields : public SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // Set after the base class has done its own setup, so that the forms saved here are the ones
    // in force at that point. TearDown() goes in reverse and restores them before the base class
    // cleans up.
    previous_ = set_secret_forms({protect, reveal});
  }
  void TearDown() override {
    set_secret_forms(previous_);
    SettingsTest::TearDown();
  }

private:
  SecretForms previous_{};
};

TEST_F(SecretFields, SecretsAreWrittenOnlyInStoredForm) {
  Settings s = defaults();
  s.proxy_pass = "hunter2";
  s.site_logins = {{"site", "ann", "pw1"}};
  s.debrid_accounts = {{1, DebridService::real_debrid, true, "u", "", "tok"}};
  const std::string text = compact(s);
  EXPECT_NE(text.find(R"("proxy_pass":"sealed)"), std::string::npos);
  // The quotes are part of the search. protect() keeps the secret readable after its colon, so a
  // bare hunter2 would be found in the stored form; with the opening quote only an unprotected
  // value matches.
  EXPECT_EQ(text.find(R"("hunter2")"), std::string::npos);
  EXPECT_EQ(text.find(R"("pw1")"), std::string::npos);
  EXPECT_EQ(text.find(R"("tok")"), std::string::npos);
  // Reading reveals the secrets again. The records are compared by their plain values, since the
  // stored texts change with every write.
  EXPECT_EQ(read_ok(text), s);

  // With the pass-through open the texts (already stored forms) pass unchanged.
  SecretPassThrough pass;
  s.proxy_pass = "keychain:proxy";
  const std::string stored = compact(s);
  EXPECT_NE(stored.find(R"("proxy_pass":"keychain:proxy")"), std::string::npos);
  // The guard covers reading too: without it, reveal() would turn "sealed9:x" into "x".
  EXPECT_EQ(read_ok(R"({"proxy_pass": "sealed9:x"})").proxy_pass, "sealed9:x");
}

TEST_F(SecretFields, EmptySecretStaysEmpty) {
  EXPECT_NE(compact(defaults()).find(R"("proxy_pass":"")"), std::string::npos);
}

} // namespace
} // namespace tov::settings
