/*
 * JSON text is read into a settings record, and the tests check both the record and the wording of
 * refusals. The first group covers what is let through: missing keys, unknown keys, the array
 * form, and a full trip through written and read_ok. The StrictReading table covers values of the
 * wrong kind or range, where refusal gives "ok" or the error text. Many of its cases use with to
 * put one value under one key, so the outcome depends on that value alone.
 */
#include <ostream>

#include <nlohmann/json.hpp>

#include "app/settings/settings.hpp"
#include "settings_support.hpp"

namespace tov::settings {
namespace {

using test::read_ok;
using test::refusal;
using test::SettingsTest;
using test::with;
using test::written;

class SettingsReading : public SettingsTest {};

TEST_F(SettingsReading, EmptyObjectAndEmptyArrayGiveTheDefaults) {
  EXPECT_EQ(read_ok("{}"), defaults());
  EXPECT_EQ(read_ok("[]"), defaults());
  // Key names are case-sensitive. The capital makes this an unknown key, so its value has no
  // effect and the field keeps its default.
  EXPECT_EQ(read_ok(R"({"Speed_limit_on": true})"), defaults());
}

TEST_F(SettingsReading, OrderOfKeysDoesNotMatter) {
  EXPECT_EQ(read_ok(R"({"theme": "x", "max_connections": 3})"),
            read_ok(R"({"max_connections": 3, "theme": "x"})"));
}

TEST_F(SettingsReading, GivenKeyReplacesTheWholeField) {
  // A given list replaces the default list instead of adding to it, so one browser is left. Null
  // is a real value for language, and update_checked takes negative numbers.
  Settings s = read_ok(R"({"browsers": [["Opera", false]], "language": null, "update_checked": -5})");
  EXPECT_EQ(s.browsers, (std::vector<BrowserEntry>{{"Opera", false}}));
  EXPECT_EQ(s.language, std::nullopt);
  EXPECT_EQ(s.update_checked, -5);
  EXPECT_EQ(s.theme, "oressa");
}

// Unknown keys are read past with their whole value, and gone at the next save.
TEST_F(SettingsReading, UnknownKeyIsDroppedAtTheNextSave) {
  // The repeated old_key is no error, although a repeated known key is one. "Theme" and "theme "
  // are unknown too, so neither overrides "dark", and the number 3 is not checked against the text
  // type of theme.
  Settings s = read_ok(R"({"old_key": {"a": [1, {"b": null}]}, "old_key": 2, "theme": "dark",
                           "Theme": "light", "theme ": 3})");
  EXPECT_EQ(s.theme, "dark");
  const std::string saved = written(s);
  EXPECT_EQ(saved.find("old_key"), std::string::npos);
  EXPECT_EQ(saved.find("Theme"), std::string::npos);
  // Dropping the unknown keys must not change any known field.
  EXPECT_EQ(read_ok(saved), s);
}

TEST_F(SettingsReading, MissingKeyIsGainedAtTheNextSave) {
  const std::string saved = written(read_ok(R"({"theme": "dark"})"));
  // The default of a key absent from the input is written out in full. The space after the colon
  // is part of the match, so this also depends on the layout that written produces.
  EXPECT_NE(saved.find(R"("grabber_hide_pages": true)"), std::string::npos);
}

TEST_F(SettingsReading, ArrayGivesLeadingFieldsAndDefaultsForTheRest) {
  Settings expected = defaults();
  expected.speed_limit_on = true;
  expected.speed_limit_kb = 77;
  expected.limiter_on_startup = true;
  EXPECT_EQ(read_ok("[true, 77, true]"), expected);
}

TEST_F(SettingsReading, WrittenRecordReadsBackEqual) {
  // The fields set below cover the harder forms: optionals that hold a value, negative numbers,
  // enums, nested records, and lists with more than one entry.
  Settings s = defaults();
  s.window = WindowPlacement{-8, -8, 1936, 1056};
  s.view = DownloadsView::unfinished(model::Category{model::CategoryKind::music});
  s.renderer = RendererKind::vulkan;
  s.language = "de";
  s.regional = {.custom = true, .clock24 = false, .order = regional::DateOrder::year_month_day, .week_start = 6};
  // The byte \xff is never valid in UTF-8, so the path must survive a form of storage that plain
  // JSON text cannot give it. The same goes for the folder and adapter names below.
  s.category_dirs = {{"Music", "/srv/m\xff"}};
  s.folder_history = {"/home/a/\xfe\xff"};
  s.conn_exceptions = {{"example.org/x", 0}};
  s.proxy_port = "8080";
  s.proxy_pass = "hunter2";
  s.site_logins = {{"ftp.example.org", "ann", "pw"}};
  s.debrid_accounts = {{7, DebridService::premiumize, false, "ann", "premium", "{\"kind\":\"token\"}"}};
  s.sounds[2] = {true, "/usr/share/sounds/start.oga"};
  // One entry has no folder and the other has one, so both states of the optional are carried
  // through.
  s.custom_categories = {{3, "Raw", "cr2", std::nullopt}, {4, "Iso", "iso", "/iso"}};
  s.builtin_categories = {{{model::CategoryKind::video}, "Films", std::nullopt, true}};
  s.drop_target_pos = ScreenPoint{5, -6};
  s.video_subs = {{"en", "de"}, true, false};
  // 255 is the largest value the field holds; 300 is refused in the table below.
  s.duplicate_action = 255;
  s.update_checked = -1;
  s.net_adapter = "eth\x80";
  EXPECT_EQ(read_ok(written(s)), s);
  // The layout of the text must not matter: the compact form reads back to the same record.
  EXPECT_EQ(read_ok(written(s)), read_ok(json::write(s, json::Style::compact).value()));
}

struct StrictCase {
  std::string_view name;
  // The text is owned because with and array_of build it at run time; a view would be left
  // pointing at a destroyed temporary. The name can be a view, since it comes from a literal.
  std::string text;
  std::string expected; // "ok" or the error without its position
  friend void PrintTo(const StrictCase& c, std::ostream* os) { *os << c.text; }
};

class StrictReading : public SettingsTest, public testing::WithParamInterface<StrictCase> {};

TEST_P(StrictReading, RefusesWhatIsNotItsForm) {
  EXPECT_EQ(refusal(GetParam().text), GetParam().expected);
}

// Builds an array of exactly n elements. Up to 119 they are the defaults' own values; beyond that
// it is padded with true. So array_of(119) fills every field, while array_of(120) adds one element
// with no field to go to and is refused as trailing characters.
std::string array_of(std::size_t n) {
  // A valid array form: the defaults' own values in order.
  std::string text = json::write(defaults(), json::Style::compact).value();
  nlohmann::ordered_json value = nlohmann::ordered_json::parse(text);
  // ordered_json keeps the keys in written order, which is what lines each value up with its
  // field. A sorted JSON type would put values under the wrong fields.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& [_, v] : value.items())
    if (out.size() < n)
      out.push_back(v);
  while (out.size() < n)
    out.push_back(true);
  return out.dump();
}

// Two kinds of refusal are kept apart. A number of the right kind but out of range is an invalid
// value: -1 or 4294967296 for a u32, whose largest value is 4294967295. A value of another kind is
// an invalid type, and 8.0 counts as one although it is whole. Range is the only limit on
// dns_mode, so 200 is accepted and 256 is not. A skipped value must still be well-formed JSON, as
// broken_skipped_value shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrictReading,
    testing::Values(
        StrictCase{"duplicate_key", R"({"speed_limit_on": true, "speed_limit_on": true})",
                   "duplicate field `speed_limit_on`"},
        StrictCase{"duplicate_escaped_key", R"({"theme": "a", "th\u0065me": "a"})",
                   "duplicate field `theme`"},
        StrictCase{"count_as_string", with("max_connections", R"("8")"),
                   R"(invalid type: string "8", expected u32)"},
        StrictCase{"count_as_float", with("max_connections", "8.0"),
                   "invalid type: floating point `8.0`, expected u32"},
        StrictCase{"count_with_fraction", with("max_connections", "8.5"),
                   "invalid type: floating point `8.5`, expected u32"},
        StrictCase{"count_negative", with("max_connections", "-1"),
                   "invalid value: integer `-1`, expected u32"},
        StrictCase{"count_too_big", with("max_connections", "4294967296"),
                   "invalid value: integer `4294967296`, expected u32"},
        StrictCase{"count_zero", with("max_connections", "0"), "ok"},
        StrictCase{"u16_too_big", with("interface_size", "65536"),
                   "invalid value: integer `65536`, expected u16"},
        StrictCase{"u8_largest", with("dns_mode", "255"), "ok"},
        StrictCase{"u8_unchecked_choice", with("dns_mode", "200"), "ok"},
        StrictCase{"u8_too_big", with("dns_mode", "256"), "invalid value: integer `256`, expected u8"},
        StrictCase{"u8_duplicate_action_too_big", with("duplicate_action", "300"),
                   "invalid value: integer `300`, expected u8"},
        StrictCase{"port_as_number", with("proxy_port", "8080"),
                   "invalid type: integer `8080`, expected a string"},
        StrictCase{"port_as_string", with("proxy_port", R"("8080")"), "ok"},
        StrictCase{"bool_as_number", with("speed_limit_on", "1"),
                   "invalid type: integer `1`, expected a boolean"},
        StrictCase{"text_null", with("theme", "null"), "invalid type: null, expected a string"},
        StrictCase{"language_null", with("language", "null"), "ok"},
        StrictCase{"list_null", with("url_history", "null"), "invalid type: null, expected a sequence"},
        StrictCase{"broken_skipped_value", R"({"unknown": [1, }, "theme": "x"})", "expected value"},
        StrictCase{"comma_before_brace", R"({"theme": "x",})", "trailing comma"},
        StrictCase{"settings_null", "null", "invalid type: null, expected struct Settings"},
        StrictCase{"settings_true", "true", "invalid type: boolean `true`, expected struct Settings"},
        StrictCase{"settings_number", "5", "invalid type: integer `5`, expected struct Settings"},
        StrictCase{"settings_string", R"("x")", R"(invalid type: string "x", expected struct Settings)"},
        StrictCase{"array_of_119", array_of(119), "ok"},
        StrictCase{"array_of_120", array_of(120), "trailing characters"},
        StrictCase{"array_wrong_kind", "[true, true]", "invalid type: boolean `true`, expected u64"},
        StrictCase{"renderer_capitals", with("renderer", R"("OpenGL")"),
                   "unknown variant `OpenGL`, expected one of `opengl`, `direct3d`, `vulkan`, `metal`"},
        StrictCase{"renderer_name", with("renderer", R"("opengl")"), "ok"}),
    model::test::CaseName{});

} // namespace
} // namespace tov::settings
