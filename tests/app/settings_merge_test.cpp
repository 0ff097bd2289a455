/*
 * These tests cover how merge_edits joins three copies of the settings, and how a record passes to
 * and from a JSON value. A key takes the edited value when edited differs from at_opening, and
 * otherwise keeps what current holds; the workspace switch is the exception tested here. The
 * OptionsMerge fixture installs its own pair of secret forms for the length of a test and then
 * puts the earlier pair back. The later tests pin down which JSON values from_value accepts and
 * when same_value calls two values equal.
 */
#include <nlohmann/json.hpp>

#include "app/settings/merge.hpp"
#include "app/settings/secret_codec.hpp"
#include "app/settings/value.hpp"
#include "settings_support.hpp"

namespace tov::settings {
namespace {

using nlohmann::ordered_json;
using test::SettingsTest;

// Stored forms that differ on every call, as real protection does, so a
// secret compared as its stored form would always look changed.
std::string protect_secret(std::string_view secret) {
  // The counter lives across calls: sealing "old" twice gives "sealed1:old" and then
  // "sealed2:old".
  static int calls = 0;
  return "sealed" + std::to_string(++calls) + ":" + std::string(secret);
}
std::string reveal_secret(std::string_view stored) {
  // Only the first colon ends the prefix, so a secret with colons of its own comes back whole.
  // Text without a colon is returned as it is.
  auto colon = stored.find(':');
  return std::string(colon == std::string_view::npos ? stored : stored.substr(colon + 1));
}

// The Options dialog opened on `current`: at_opening and edited are its copies.
class OptionsMerge : public SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // The returned pair is kept because TearDown must hand it back; otherwise later tests would
    // run with these forms.
    previous_ = set_secret_forms({protect_secret, reveal_secret});
    current = defaults();
    current.proxy_pass = "old pass";
    current.site_logins = {{"site", "ann", "old"}};
    current.url_history = {"a"};
    // Both copies are taken after the secrets are filled in, so all three records start equal and
    // a test changes only what it is about.
    at_opening = settings_clone(current);
    edited = settings_clone(current);
  }
  void TearDown() override {
    set_secret_forms(previous_);
    SettingsTest::TearDown();
  }

  Settings current, at_opening, edited;

private:
  SecretForms previous_{};
};

TEST_F(OptionsMerge, ChangesMadeElsewhereSurviveUnlessTheDialogChangedTheKey) {
  current.url_history = {"b", "a"}; // elsewhere only
  current.theme = "elsewhere";      // elsewhere and in the dialog
  edited.theme = "dialog";
  edited.max_connections = 16; // dialog only
  Settings merged = merge_edits(current, at_opening, edited);
  EXPECT_EQ(merged.url_history, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(merged.theme, "dialog");
  EXPECT_EQ(merged.max_connections, 16u);
}

TEST_F(OptionsMerge, KeySetBackToItsOpeningValueCountsAsUnchanged) {
  current.theme = "elsewhere";
  edited.theme = "x";
  // The comparison is between values, not a record of edits: "x" leaves no trace once the opening
  // value is back.
  edited.theme = at_opening.theme;
  EXPECT_EQ(merge_edits(current, at_opening, edited).theme, "elsewhere");
}

TEST_F(OptionsMerge, StructuredKeyIsTakenWhole) {
  // All three lists differ. The result is the dialog's list alone, so category 2, added elsewhere,
  // is lost rather than merged in entry by entry.
  current.custom_categories = {{1, "A", "a", std::nullopt}, {2, "Added elsewhere", "b", std::nullopt}};
  at_opening.custom_categories = {{1, "A", "a", std::nullopt}};
  edited.custom_categories = {{1, "Renamed", "a", std::nullopt}};
  EXPECT_EQ(merge_edits(current, at_opening, edited).custom_categories, edited.custom_categories);
}

// A sign-in changed while the dialog was open is not undone by the dialog's
// stale copy; one the user changed in the dialog is taken.
TEST_F(OptionsMerge, SecretsChangedElsewhereSurvive) {
  current.proxy_pass = "new pass";
  current.site_logins[0].password = "new";
  current.debrid_accounts = {{1, DebridService::real_debrid, true, "u", "", "token"}};
  Settings merged = merge_edits(current, at_opening, edited);
  EXPECT_EQ(merged.proxy_pass, "new pass");
  EXPECT_EQ(merged.site_logins, current.site_logins);
  EXPECT_EQ(merged.debrid_accounts, current.debrid_accounts);

  edited.proxy_pass = "typed in the dialog";
  EXPECT_EQ(merge_edits(current, at_opening, edited).proxy_pass, "typed in the dialog");
}

TEST_F(OptionsMerge, WorkspaceSwitchKeepsTheCurrentValue) {
  // By the usual rule the dialog's change from false to true would win; for this key it is
  // ignored.
  current.kestrun_workspace = false;
  edited.kestrun_workspace = true;
  at_opening.kestrun_workspace = false;
  EXPECT_FALSE(merge_edits(current, at_opening, edited).kestrun_workspace);
}

TEST_F(OptionsMerge, MergingLeavesNoPassThroughBehind) {
  (void)merge_edits(current, at_opening, edited);
  EXPECT_FALSE(secrets_pass_through());
  // rfind with position 0 tests for a prefix. The password must be written in sealed form again,
  // which shows that protection is back on after the merge.
  EXPECT_EQ(to_value(current)["proxy_pass"].get<std::string>().rfind("sealed", 0), 0u);
}

class SettingsValue : public SettingsTest {};

TEST_F(SettingsValue, ReadsObjectsAndArraysOnly) {
  EXPECT_EQ(from_value(ordered_json::object()).value(), defaults());
  Settings three = defaults();
  three.speed_limit_on = true;
  three.speed_limit_kb = 1;
  // Array elements fill fields in order. The third, false, equals that field's default, so only
  // two fields differ.
  EXPECT_EQ(from_value(ordered_json::parse("[true, 1, false]")).value(), three);
  for (const char* other : {"\"x\"", "5", "true", "null"})
    EXPECT_FALSE(from_value(ordered_json::parse(other))) << other;
  EXPECT_EQ(from_value(ordered_json::parse(R"({"max_connections": 8.0})")).error().description(),
            "invalid type: floating point `8.0`, expected u32");
  // A JSON value has no source text behind it, so the error carries no position.
  EXPECT_EQ(from_value(ordered_json::parse(R"({"max_connections": -1})")).error().position(), std::nullopt);
}

TEST_F(SettingsValue, RoundTripsThroughTheValue) {
  Settings s = defaults();
  s.view = DownloadsView::cat(model::Category::custom(2));
  s.renderer = RendererKind::opengl;
  s.window = WindowPlacement{1, 2, 3, 4};
  EXPECT_EQ(from_value(to_value(s)).value(), s);
}

TEST(SameValue, FollowsJsonEquality) {
  auto same = [](const char* a, const char* b) {
    return same_value(ordered_json::parse(a), ordered_json::parse(b));
  };
  EXPECT_TRUE(same(R"({"a": 1, "b": [true, null]})", R"({"b": [true, null], "a": 1})"));
  // An integer and a float are different here even when they are numerically equal.
  EXPECT_FALSE(same("1", "1.0"));
  EXPECT_TRUE(same("1.5", "1.5"));
  // Both numbers have the same 64-bit pattern, so a comparison that cast between signed and
  // unsigned would wrongly match them.
  EXPECT_FALSE(same("-1", "18446744073709551615"));
  EXPECT_FALSE(same("[1, 2]", "[2, 1]"));
  EXPECT_FALSE(same(R"({"a": 1})", R"({"a": 1, "b": 2})"));
  EXPECT_FALSE(same("0", "false"));
  EXPECT_FALSE(same(R"("1")", "1"));
}

} // namespace
} // namespace tov::settings
