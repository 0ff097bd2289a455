#include "ipc/browsers.hpp"

#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "ipc/sites.hpp"
#include "support/temp_dir.hpp"

namespace tov {
namespace {

TEST(FileTypesTest, TypesMatch) {
  const struct {
    const char* list;
    const char* name;
    bool match;
  } cases[] = {
      {"MKV", "film.part1.mkv", true},
      {"mkv", "FILM.MKV", true},
      {"MKV", "film", false},
      {"MKV", "film.", false},
      {"*", "film.", true},
      {"R0*", "a.r07", true},
      {"R0*", "a.r0", true},
      {"R*0", "a.r10", false},
      {"R*0", "a.r*0", true},
      {"ZIP\u3000MKV", "a.mkv", true},
      {"  ZIP \t MKV  ", "a.zip", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(browsers::types_match(c.list, c.name), c.match) << c.list << " / " << c.name;
}

TEST(FileTypesTest, WantedTypeIgnoresWhatOnlyTheNewDefaultBrought) {
  const struct {
    std::string_view list;
    const char* name;
    bool wanted;
  } cases[] = {
      {browsers::DEFAULT_TYPES, "a.zip", true},
      {browsers::DEFAULT_TYPES, "a.torrent", true},
      {browsers::DEFAULT_TYPES, "a.docx", false},
      {browsers::DEFAULT_TYPES, "m.gguf", false},
      {"TXT *", "a.txt", true},
      {"TXT *", "a.zip", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(browsers::wanted_type(c.list, c.name), c.wanted) << c.name;
}

TEST(SitePatternsTest, HostMatches) {
  const struct {
    const char* host;
    const char* pattern;
    bool match;
  } cases[] = {
      {"example.org", "*.example.org", true},
      {"a.b.example.org", "*.example.org", true},
      {"badexample.org", "*.example.org", false},
      {"example.org", " HTTPS://Example.ORG/path/x ", true},
      {"example.org", "", false},
      {"example.org:8080", "example.org:8080", true},
      {"example.org", "example.org:8080", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ipc::host_matches(c.host, c.pattern), c.match) << c.host << " / " << c.pattern;
}

TEST(SitePatternsTest, AddHostToList) {
  const struct {
    const char* list;
    const char* host;
    const char* result;
  } cases[] = {
      {"a.org b.org", "  New.Example.ORG ", "a.org b.org new.example.org"},
      {"a.org b.org new.example.org", "new.example.org", "a.org b.org new.example.org"},
      {"*.example.org", "x.example.org", "*.example.org"},
      {"a.org", "bad host", "a.org"},
      {"a.org", "bad/host", "a.org"},
      {"", "Host.org", "host.org"},
      {"   ", "host.org", "host.org"},
      {" a.org ", "b.org", "a.org b.org"},
      {"a.org", "bücher.de", "a.org bücher.de"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ipc::add_host_to_list(c.list, c.host), c.result) << c.list << " + " << c.host;
}

TEST(BrowserTableTest, BrowserForExe) {
  const struct {
    const char* path;
    std::optional<std::string> name;
  } cases[] = {
      {"/opt/google/chrome/chrome", "Google Chrome"},
      {"/opt/other/chrome", std::nullopt},
      {"/usr/bin/google-chrome", "Google Chrome"},
      {"/usr/lib/chromium/chromium", "Chromium"},
      {"/usr/lib/firefox/firefox", "Mozilla Firefox"},
      {"/usr/lib/firefox-esr/firefox-esr", "Mozilla Firefox"},
      {"/usr/lib/FIREFOX-ESR/Firefox-ESR", "Mozilla Firefox"},
      {"/snap/chromium/current/usr/lib/chromium-browser/chrome", "Chromium"},
      {"/opt/microsoft/msedge/msedge", "Microsoft Edge"},
      {"/usr/bin/microsoft-edge-stable", "Microsoft Edge"},
      {"/opt/brave.com/brave/brave", "Brave"},
      {"/usr/bin/brave-browser-stable", "Brave"},
      {"/opt/vivaldi/vivaldi-bin", "Vivaldi"},
      {"/usr/bin/vivaldi-stable", "Vivaldi"},
      {"/usr/lib/x86_64-linux-gnu/opera/opera", "Opera"},
      {"/opt/chromium.org/thorium/thorium", "Thorium"},
      {"/opt/zen/zen", "Zen Browser"},
      {"/usr/bin/zen", "Zen Browser"},
      {"/usr/share/librewolf/librewolf", "LibreWolf"},
      {"/usr/lib/floorp/floorp", "Floorp"},
      {"/usr/lib/waterfox/waterfox", "Waterfox"},
      {"/opt/helium/chrome", "Helium"},
      {"/usr/bin/bash", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(browsers::browser_for_exe(c.path), c.name) << c.path;
}

TEST(BrowserTableTest, ProcessThatIsNoBrowserHasNone) {
  EXPECT_EQ(browsers::browser_of_process(::getpid()), std::nullopt);
}

TEST(ExtensionSeenTest, PairsPerNonBlankLine) {
  test::TempDir data;
  EXPECT_FALSE(browsers::extension_seen(data.path()));
  EXPECT_FALSE(browsers::extension_seen(std::nullopt));
  EXPECT_TRUE(browsers::read_extension_seen(data.path()).empty());
  std::ofstream(data / "extension-seen") << "Google Chrome\t1.2\r\n\r\n  \nFirefox\na\tb\tc\n";
  EXPECT_TRUE(browsers::extension_seen(data.path()));
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(browsers::read_extension_seen(data.path()),
            (Pairs{{"Google Chrome", "1.2"}, {"Firefox", ""}, {"a", "b\tc"}}));
}

} // namespace
} // namespace tov
