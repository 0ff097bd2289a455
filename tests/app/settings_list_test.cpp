/*
 * Each test hands a list file's bytes to parse_list_settings and checks the settings record it
 * returns or the error text. The table cases go through outcome, which folds success and failure
 * into one string, so a single expected text covers both. The plain test shows what is skipped and
 * when the defaults stand in.
 */
#include <ostream>

#include "app/settings/list_settings.hpp"
#include "settings_support.hpp"

namespace tov::settings {
namespace {

class ListSettings : public test::SettingsTest {};

std::string outcome(std::string_view bytes) {
  auto result = parse_list_settings(bytes);
  if (!result)
    return result.error().description();
  return "theme " + result->theme;
}

TEST_F(ListSettings, ReadsOnlyTheSettingsMember) {
  EXPECT_EQ(parse_list_settings(R"({"items": [{"not": "an item"}], "settings": {"theme": "x"}})")
                .value()
                .theme,
            "x");
  EXPECT_EQ(parse_list_settings(R"({"next_id": 3, "items": []})").value(), defaults());
  // The array form is read by position and the settings come fifth, so with two elements the
  // defaults stand.
  EXPECT_EQ(parse_list_settings("[1, []]").value(), defaults());
}

struct ListCase {
  std::string_view name;
  std::string_view bytes;
  std::string expected;
  // GoogleTest finds this by argument lookup and shows a failing case as its JSON text.
  friend void PrintTo(const ListCase& c, std::ostream* os) { *os << c.bytes; }
};

class ListSettingsCases : public test::SettingsTest, public testing::WithParamInterface<ListCase> {};

TEST_P(ListSettingsCases, Read) {
  EXPECT_EQ(outcome(GetParam().bytes), GetParam().expected);
}

// In array_fifth the elements after index 4 are read past, whatever their kind.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListSettingsCases,
    testing::Values(
        ListCase{"byte_order_mark", "\xEF\xBB\xBF{\"settings\": {\"theme\": \"bom\"}}", "theme bom"},
        ListCase{"settings_twice", R"({"settings": {}, "settings": {}})", "duplicate field `settings`"},
        ListCase{"settings_null", R"({"settings": null})", "invalid type: null, expected struct Settings"},
        ListCase{"bad_settings", R"({"settings": {"theme": 1}})",
                 "invalid type: integer `1`, expected a string"},
        ListCase{"array_fifth", R"([1, [], null, null, {"theme": "fifth"}, [], 2])", "theme fifth"},
        ListCase{"trailing_text", R"({"settings": {}} x)", "trailing characters"},
        ListCase{"not_a_list", "5", "invalid type: integer `5`, expected struct ListFile"}),
    model::test::CaseName{});

} // namespace
} // namespace tov::settings
