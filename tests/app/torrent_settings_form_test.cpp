// The torrent settings window's form shows the stored numbers as the texts
// it edits; zeros that the program reads as their least value show that.

#include <gtest/gtest.h>

#include "app/core/torrents/torrent_settings_form.hpp"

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

TEST(TorrentSettingsFormTest, TheProxyIsAvailableOnlyWhenASocksProxyIsSet) {
  settings::Settings s;
  s.torrent_proxy = true;
  EXPECT_TRUE(torrent_settings_form(s).proxy);
  EXPECT_FALSE(torrent_settings_form(s).proxy_available);
  s.proxy_mode = 3;
  s.proxy_host = "socks5://127.0.0.1";
  s.proxy_port = "1080";
  EXPECT_TRUE(torrent_settings_form(s).proxy_available);
  s.proxy_host = "http://127.0.0.1";
  EXPECT_FALSE(torrent_settings_form(s).proxy_available);
}

} // namespace
} // namespace tov::torrentdlg
