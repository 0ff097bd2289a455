// The rules of the program's own updates that need no server: versions
// compared, feed answers read, release notes cleaned, the release file this
// copy installs, and the install form of a copy.

#include <gtest/gtest.h>

#include "app/core/help/update_check.hpp"
#include "app/dialogs/update/model.hpp"
#include "support/temp_dir.hpp"
#include "tools/install_kind.hpp"

namespace tov::help {
namespace {

// Feeds literal strings and names to the functions of the update check and compares what comes
// back. A feed answer turns into one of three outcomes: UpdateInfo, CheckLatest or CheckFailed.
// The asset names in an UpdateInfo are then matched with the install form of the copy, which
// install_kind_for derives from its flags and the program's path.
TEST(UpdateVersions, NewerByNumbersThenByStability) {
  struct Case {
    const char* offered;
    const char* running;
    bool newer;
  };
  const Case cases[] = {
      {"0.5.2", "0.5.2", false},
      {"0.5.2.0", "0.5.2", false},
      {"0.5.3", "0.5.2", true},
      {"0.5.10", "0.5.9", true},
      {"1.0.0-beta", "1.0.0", false},
      {"1.0.1-beta", "1.0.0", true},
      {"0.5.3-rc1", "0.5.2", true},
      {"0.5.2-rc1", "0.5.2", false},
      {"0.5.2", "0.5.2-rc1", true},
      {"0.6.x", "0.6.0", false},
      {"0.6.x", "0.5.9", true},
      {"+1.0", "0.9", true},
      {"99999999999999999999.0", "1.0", false}, // too large reads as 0
      {"0.4.9", "0.5.2", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_newer(c.offered, c.running), c.newer) << c.offered << " against " << c.running;
  // Blanks around each part are dropped and the suffix does not become a number; it shows only in
  // the stable flag.
  EXPECT_EQ(parse_version(" 1 . 2 -x").numbers, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_FALSE(parse_version("1.2-x").stable);
}

TEST(UpdateFeedAnswer, ReadsWhatItCanAndRefusesWhatNamesNoVersion) {
  // Blanks and leading v's of either case come off the tag, and the date is the first ten
  // characters of the time. One malformed asset is skipped without spoiling the answer, so only
  // a.zip is left of the four entries.
  const auto newer = outcome_of_feed(R"({"tag_name": " vV0.6.0 ", "published_at": "2026-12-01T10:00:00Z",
    "body": "notes", "html_url": "https://example.com/r",
    "assets": [{"name": "a.zip", "browser_download_url": "https://example.com/a.zip"},
               {"name": "b.zip", "browser_download_url": 7}, {"name": 3}, "odd"]})",
                                     "0.5.2");
  ASSERT_TRUE(std::holds_alternative<UpdateInfo>(newer));
  const auto& info = std::get<UpdateInfo>(newer);
  EXPECT_EQ(info.version, "0.6.0");
  EXPECT_EQ(info.date, "2026-12-01");
  EXPECT_EQ(info.notes, "notes");
  EXPECT_EQ(info.url, "https://example.com/r");
  ASSERT_EQ(info.assets.size(), 1U) << "assets without a text name and address are left out";
  EXPECT_EQ(info.assets[0].first, "a.zip");

  // A time shorter than ten characters is kept whole, and an object where the asset array belongs
  // counts as no assets.
  const auto odd = outcome_of_feed(R"({"tag_name": "1.0", "published_at": "2026", "assets": {}})", "0.5.2");
  ASSERT_TRUE(std::holds_alternative<UpdateInfo>(odd));
  EXPECT_EQ(std::get<UpdateInfo>(odd).date, "2026");
  EXPECT_TRUE(std::get<UpdateInfo>(odd).assets.empty());

  EXPECT_EQ(outcome_of_feed(R"({"tag_name": "v0.5.2"})", "0.5.2"), CheckOutcome{CheckLatest{}});
  // Nothing is left of this tag once the blanks and v's are gone, so it fails like an answer
  // without a tag.
  EXPECT_EQ(outcome_of_feed(R"({"tag_name": " vvV "})", "0.5.2"),
            CheckOutcome{CheckFailed{"the release has no version"}});
  EXPECT_EQ(outcome_of_feed(R"(["tag_name"])", "0.5.2"),
            CheckOutcome{CheckFailed{"the release has no version"}});
  // For JSON that breaks off, only the kind of outcome is checked, not the parser's wording.
  EXPECT_TRUE(std::holds_alternative<CheckFailed>(outcome_of_feed("{\"tag_name\": ", "0.5.2")));
}

TEST(UpdateNotes, LinksLabelsBulletsAndJoinedLines) {
  EXPECT_EQ(strip_links("see [the guide](https://x/g) and [b](c)"), "see the guide and b");
  // The blank between the bracket and the parenthesis keeps this from being a link, so the text
  // stays untouched.
  EXPECT_EQ(strip_links("a [label] (https://x) stays"), "a [label] (https://x) stays");
  EXPECT_EQ(strip_links("open [only"), "open [only");
  // A single line break inside a bullet or paragraph becomes a blank, while headings, bullets and
  // empty lines still separate the text.
  EXPECT_EQ(clean_notes("## What's new\r\n- Faster **starts**\n  and `less` memory\n* Second\n\nA "
                        "paragraph\nwrapped [here](https://x).\n### Fixes\nOne"),
            "What's new\n• Faster starts and less memory\n• Second\n\nA paragraph wrapped here.\nFixes\nOne");
}

UpdateInfo release_with(std::vector<std::string> names) {
  UpdateInfo info{.version = "0.6.0", .date = {}, .notes = {}, .url = "https://example.com/r", .assets = {}};
  for (auto& name : names)
    info.assets.emplace_back(name, "https://example.com/" + name);
  return info;
}

TEST(UpdateAssets, EachInstallFormGetsItsOwnFileOrNone) {
  using tools::InstallKind;
  const UpdateInfo full = release_with(
      {"Tolvane-0.6.0-linux-x64.zip", "Tolvane-0.6.0-linux-portable.zip", "Tolvane-0.6.0-x86_64.AppImage",
       "tolvane_0.6.0_amd64.deb", "tolvane-0.6.0-1.x86_64.rpm", "SHA256SUMS.txt", "SHA256SUMS.txt.sig"});
  EXPECT_EQ(installable_asset(full, InstallKind::plain_zip, false), "Tolvane-0.6.0-linux-x64.zip");
  EXPECT_EQ(installable_asset(full, InstallKind::portable_zip, false), "Tolvane-0.6.0-linux-portable.zip");
  EXPECT_EQ(installable_asset(full, InstallKind::appimage, false), "Tolvane-0.6.0-x86_64.AppImage");
  // A system package gets no file to install here; package_asset below names the one that fits it.
  EXPECT_EQ(installable_asset(full, InstallKind::package, false), std::nullopt);
  EXPECT_EQ(installable_asset(full, InstallKind::from_source, false), std::nullopt);
  EXPECT_EQ(installable_asset(full, InstallKind::plain_zip, true), std::nullopt) << "after a failed install";
  // The right zip and the checksum list are present, and only the .sig file is missing, which is
  // enough to refuse.
  EXPECT_EQ(installable_asset(release_with({"Tolvane-0.6.0-linux-x64.zip", "SHA256SUMS.txt"}),
                              InstallKind::plain_zip, false),
            std::nullopt)
      << "no signature, nothing installable";
  // The last argument picks the package format: true gives the .deb, false the .rpm.
  EXPECT_EQ(package_asset(full, InstallKind::package, true)->first, "tolvane_0.6.0_amd64.deb");
  EXPECT_EQ(package_asset(full, InstallKind::package, false)->first, "tolvane-0.6.0-1.x86_64.rpm");
  EXPECT_EQ(package_asset(full, InstallKind::plain_zip, true), std::nullopt);

  EXPECT_EQ(update_buttons(UpdateState::installable, true).second, "Cancel");
  EXPECT_EQ(update_buttons(UpdateState::failed, false).first, "Retry");
  EXPECT_EQ(update_buttons(UpdateState::latest, false).first, "");
}

TEST(UpdateInstallForm, FromHowTheProgramWasStarted) {
  using tools::InstallKind;
  tov::test::TempDir dir;
  EXPECT_EQ(tools::install_kind_for(false, std::filesystem::path("/usr/bin/tolvane")), InstallKind::package);
  // With both flags false the path decides: /usr/bin means a package, a folder elsewhere a plain
  // zip.
  EXPECT_EQ(tools::install_kind_for(false, dir / "tolvane"), InstallKind::plain_zip);
  EXPECT_EQ(tools::install_kind_for(true, dir / "tolvane"), InstallKind::portable_zip);
  // The third argument wins over the first, which alone would give portable_zip.
  EXPECT_EQ(tools::install_kind_for(true, dir / "tolvane", true), InstallKind::appimage);
  EXPECT_EQ(tools::install_kind_text(InstallKind::package), "A system package (.deb or .rpm)");
}

} // namespace
} // namespace tov::help
