// The offer of the video helpers: when it opens, and what its window says.

#include "tools/helpers.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tov::helpers {
namespace {
namespace fs = std::filesystem;

// Drives the helpers' offer through its free functions, without a window or a download. The first
// test hands open_offer_if_due settings, a changed flag, a tools folder and an empty offer, and
// reads back what the call did to them. The second fills an InstallStatus and its InstallCounters
// by hand, stage after stage, and reads the text and meter that status_view makes of them.
TEST(HelpersOffer, OpensOnceAfterTheLanguageQuestionWhenAHelperIsMissing) {
  test::TempDir dir;
  // Not created before the table runs, so both helpers count as missing there; the last part
  // installs into it.
  const fs::path tools = dir / "tools";
  // Debian's own helpers would count.
  const tov::test::EnvGuard path("PATH", (dir / "nothing").string());

  struct Case {
    const char* label;
    bool language_window_open;
    OfferSettings settings;
    std::optional<fs::path> tools;
    bool opens;
    bool asked_after;
  } cases[] = {
      {"language window still open", true, {true, false}, tools, false, false},
      {"language not asked yet", false, {false, false}, tools, false, false},
      {"already offered", false, {true, true}, tools, false, true},
      {"no tools folder", false, {true, false}, std::nullopt, false, true},
      {"helpers missing", false, {true, false}, tools, true, true},
  };
  // Taken by value: the call writes helpers_asked into the settings it is given.
  for (Case c : cases) {
    std::optional<HelpersOffer> offer;
    bool changed = false;
    open_offer_if_due(c.language_window_open, c.settings, changed, c.tools, offer);
    EXPECT_EQ(offer.has_value(), c.opens) << c.label;
    EXPECT_EQ(c.settings.helpers_asked, c.asked_after) << c.label;
    // Changed means this call set the flag. With no tools folder the question is marked as asked
    // although no offer opens.
    EXPECT_EQ(changed, c.asked_after && !(std::string_view(c.label) == "already offered")) << c.label;
  }

  // Both installed: asked, never shown.
  for (auto helper : {tools::Helper::ytdlp, tools::Helper::ffmpeg})
    ASSERT_TRUE(tools::install_program_file(tools, tools::folder_name(helper), "1.0",
                                            tools::folder_name(helper), "x", "https://example.com/"));
  OfferSettings settings{true, false};
  std::optional<HelpersOffer> offer;
  bool changed = false;
  open_offer_if_due(false, settings, changed, tools, offer);
  EXPECT_FALSE(offer);
  EXPECT_TRUE(settings.helpers_asked);
  EXPECT_TRUE(missing_helpers(tools).empty());
}

TEST(HelpersOffer, StatusLineAndMeterOfEachStage) {
  InstallCounters counters;
  InstallStatus status;
  EXPECT_EQ(status_view(status, counters).text, "Starting...");

  status.current = CurrentInstall{"ffmpeg", 2, 2};
  counters.size = 1000;
  counters.downloaded = 255;
  auto downloading = status_view(status, counters);
  EXPECT_EQ(downloading.text, "Downloading ffmpeg (2 of 2)... 25%");
  // One of two installs is behind it and 255 of 1000 bytes have come: 1.255 / 2 = 0.6275. The text
  // cuts 25.5 down to 25%.
  EXPECT_DOUBLE_EQ(downloading.fraction, (1 + 0.255) / 2);

  // Once all bytes are in, the text turns to checking and the meter is (1 + 1) / 2.
  counters.downloaded = 1000;
  auto checking = status_view(status, counters);
  EXPECT_EQ(checking.text, "Checking ffmpeg (2 of 2)...");
  EXPECT_DOUBLE_EQ(checking.fraction, 1.0);

  status.current.reset();
  status.done = {{"yt-dlp", "2024.07.25"}, {"ffmpeg", "7.1.20250115"}};
  status.finished = true;
  EXPECT_EQ(status_view(status, counters).text, "Ready: yt-dlp 2024.07.25, ffmpeg 7.1.20250115");

  // One of two helpers stays done, hence the meter's 0.5; the error decides the text although
  // finished is still set.
  status.done.pop_back();
  status.error = std::pair{std::string("ffmpeg"), std::string("network: refused")};
  auto failed = status_view(status, counters);
  EXPECT_EQ(failed.text, "ffmpeg could not be downloaded: network: refused");
  EXPECT_DOUBLE_EQ(failed.fraction, 0.5);

  EXPECT_EQ(note_text(false, false, false),
            "Not now? Get them later from Tasks → Download video from a page.");
  EXPECT_EQ(note_text(true, true, false), "They keep downloading if you close this window.");
  EXPECT_EQ(note_text(true, false, false),
            "All set: on a page with a video, use Tasks → Download video from a page.");
  EXPECT_EQ(note_text(true, false, true),
            "Check your connection, then try again, or get them later from the video window.");
  EXPECT_EQ(window_height(false, 0, false), 382);
  EXPECT_EQ(window_height(true, 14, true), 418 + 14 + 32);
}

} // namespace
} // namespace tov::helpers
