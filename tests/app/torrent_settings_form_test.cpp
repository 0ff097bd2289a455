// The torrent settings window's form shows the stored numbers as the texts
// it edits; zeros that the program reads as their least value show that.

#include <gtest/gtest.h>

#include "app/dialogs/torrent_settings/model.hpp"

namespace tov::torrentdlg {
namespace {

TEST(TorrentSettingsFormTest, StoredValuesBecomeTheFieldsTexts) {
  struct Case {
    const char* name;
    std::uint16_t port;
    std::uint32_t ratio;
    std::uint64_t upload_kb;
    std::uint32_t minutes;
    const char* port_text;
    const char* ratio_text;
    const char* upload_text;
    const char* minutes_text;
  };
  // The stored ratio is in hundredths, so 200 shows as "2.00" and 150 as "1.50". Zero is treated
  // by field: a port of 0 becomes an empty text, while ratio, upload and minutes show their least
  // values "0.01", "1" and "1".
  const Case cases[] = {
      {"defaults", 0, 200, 100, 1440, "", "2.00", "100", "1440"},
      {"zeros read as their least", 6881, 0, 0, 0, "6881", "0.01", "1", "1"},
      {"a ratio in hundredths", 1, 150, 7, 3, "1", "1.50", "7", "3"},
  };
  for (const Case& c : cases) {
    settings::Settings s;
    s.torrent_port = c.port;
    s.torrent_stop_ratio = c.ratio;
    s.torrent_upload_kb = c.upload_kb;
    s.torrent_stop_minutes = c.minutes;
    const TorrentSettingsForm form = torrent_settings_form(s);
    EXPECT_EQ(form.port, c.port) << c.name;
    EXPECT_EQ(form.port_text, c.port_text) << c.name;
    EXPECT_EQ(form.ratio_text, c.ratio_text) << c.name;
    EXPECT_EQ(form.upload_text, c.upload_text) << c.name;
    EXPECT_EQ(form.minutes_text, c.minutes_text) << c.name;
  }
}

// The stored choice and its availability are separate: the choice stays true with no proxy set, so
// opening the window does not lose it.
TEST(TorrentSettingsFormTest, TheProxyIsAvailableOnlyWhenASocksProxyIsSet) {
  settings::Settings s;
  s.torrent_proxy = true;
  EXPECT_TRUE(torrent_settings_form(s).proxy);
  EXPECT_FALSE(torrent_settings_form(s).proxy_available);
  s.proxy_mode = 3;
  s.proxy_host = "socks5://127.0.0.1";
  s.proxy_port = "1080";
  EXPECT_TRUE(torrent_settings_form(s).proxy_available);
  // Mode and port stay as they were, so the scheme of the host alone turns the availability off
  // again.
  s.proxy_host = "http://127.0.0.1";
  EXPECT_FALSE(torrent_settings_form(s).proxy_available);
}

// What OK writes from the typed texts: the letters typed vanish in the
// frame, invalid numbers fall back, the ratio takes a comma.
TEST(TorrentSettingsFormTest, TypedTextsBecomeBoundedValues) {
  // A ratio of zero, an empty one or one that cannot be read ("1.2.3") falls back to 200, while a
  // positive one that is too small, "0.001", rises to 1, and 999999 is capped at 1000000
  // hundredths. An empty or zero number of minutes or upload rate becomes 1, and a port over 65535
  // becomes 0.
  struct Case {
    const char* ratio;
    const char* minutes;
    const char* port;
    const char* upload;
    std::uint32_t ratio_stored;
    std::uint32_t minutes_stored;
    std::uint16_t port_stored;
    std::uint64_t upload_stored;
  } cases[] = {
      {"1,5", "90", "6881", "250", 150, 90, 6881, 250},
      {"0", "", "", "0", 200, 1, 0, 1},
      {"", "0", "70000", "12", 200, 1, 0, 12},
      {"0.001", "5", "1", "x7", 1, 5, 1, 7},
      {"999999", "1", "65535", "", 1000000, 1, 65535, 1},
      {"1.2.3", "1a2", "6a8", "9", 200, 12, 68, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    TorrentSettingsForm form = torrent_settings_form(settings::Settings{});
    form.ratio_text = c.ratio;
    form.minutes_text = c.minutes;
    form.port_text = c.port;
    form.upload_text = c.upload;
    form.blocklist = "  http://lists.example.org/level1.p2p \n";
    // Runs before the result is read, since dropping letters changes the number: "1a2" becomes 12
    // and "x7" becomes 7 instead of being refused.
    clean_number_fields(form);
    // The ratio is left out because it may hold a comma or a point. An empty text passes, as it
    // has no character that is not a digit.
    for (const std::string* text : {&form.minutes_text, &form.port_text, &form.upload_text})
      EXPECT_EQ(text->find_first_not_of("0123456789"), std::string::npos) << *text;
    const TorrentSettingsResult result = settings_result(form);
    EXPECT_EQ(result.ratio, c.ratio_stored);
    EXPECT_EQ(result.minutes, c.minutes_stored);
    EXPECT_EQ(result.port, c.port_stored);
    EXPECT_EQ(result.upload_kb, c.upload_stored);
    // The white space at both ends of the typed address is gone, the newline included.
    EXPECT_EQ(result.blocklist, "http://lists.example.org/level1.p2p");
  }
}

// Writing the result says whether the sharing rules reach the session
// again: only a change that matters does.
TEST(TorrentSettingsFormTest, OnlyAChangedRuleAppliesTheSharingAgain) {
  // An empty SettingsChanges means nothing to apply. When keep-sharing itself flips, that is the
  // one change reported: the "off" case also moves the ratio from 150 to 300, yet rules_changed
  // stays unset.
  struct Case {
    const char* name;
    bool keep_before, keep_after;
    bool ratio_on_before;
    std::uint32_t ratio_before;
    bool ratio_on_after;
    std::uint32_t ratio_after;
    SettingsChanges changes;
  } cases[] = {
      {"nothing changed", true, true, true, 150, true, 150, {}},
      {"a stored 0 is 0.01, as 1 is", true, true, true, 0, true, 1, {}},
      {"a new limit", true, true, true, 150, true, 300, {.rules_changed = true}},
      {"a rule switched on", true, true, false, 150, true, 150, {.rules_changed = true}},
      {"keep-sharing off", true, false, true, 150, true, 300, {.keep_sharing = false}},
      {"keep-sharing on", false, true, false, 200, false, 200, {.keep_sharing = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings::Settings s;
    s.torrent_keep_sharing = c.keep_before;
    s.torrent_stop_ratio_on = c.ratio_on_before;
    s.torrent_stop_ratio = c.ratio_before;
    // Starting from the stored settings makes every field that is not overridden below equal to
    // its old value, so it cannot count as a change.
    TorrentSettingsResult result = settings_result(torrent_settings_form(s));
    result.keep_sharing = c.keep_after;
    result.ratio_on = c.ratio_on_after;
    result.ratio = c.ratio_after;
    EXPECT_EQ(write_torrent_settings(s, result), c.changes);
    EXPECT_EQ(s.torrent_keep_sharing, c.keep_after);
    // The ratio is written even when no change is reported: in the second case the stored 0
    // becomes 1, though both act as 0.01.
    EXPECT_EQ(s.torrent_stop_ratio, c.ratio_after);
  }
}

} // namespace
} // namespace tov::torrentdlg
