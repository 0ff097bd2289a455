// The video window driven as a user drives it, on a private X server with
// keys and clicks from XTEST: Enter in the address field looks the page up
// and leaves the address there as it was looked up, so that Download Now can
// be pressed; while the helper programs are still being read nothing is
// offered for install; type-ahead in the quality list takes spaces, one key
// a frame as a user types; a screen reader is given the rows around the
// visible ones, not only those. yt-dlp is a stand-in on PATH that answers
// every look-up with one video and writes down the address it was given:
// nothing leaves the machine. The pictures are kept as test output.
#include "mainwin/dialog_driver.hpp"

#include <filesystem>
#include <fstream>

#include "app/core/requests/show_window.hpp"
#include "app/core/video/videodlg.hpp"
#include "app/dialogs/video/video.hpp"
#include "app/winui/fit_audit.hpp"
#include "base/text_case.hpp"
#include "support/env_guard.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using dialogs::video::k_video_helpers_name;
using dialogs::video::k_video_name;
using dialogs::video::VideoWindow;

constexpr float k_address_x = 200;
constexpr float k_address_y = 38;
constexpr float k_first_row_y = 95 + 8;

constexpr std::string_view k_player_address = "https://geo.dailymotion.com/player.html?video=x8tov12";
constexpr std::string_view k_page_address = "https://www.dailymotion.com/video/x8tov12";

class VideoWindowInput : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    data_.emplace("TOV_DATA_DIR", (dir_.path() / "data").string());
  }
  // The stand-in yt-dlp first on PATH; its version answer takes `slow`
  // seconds; with a file "fails" beside it, a look-up prints that file as
  // its error and ends with 1. Then the windows start.
  void begin(int slow = 0) {
    const fs::path bin = dir_.path() / "bin";
    fs::create_directories(bin);
    {
      std::ofstream script(bin / "yt-dlp");
      script << "#!/bin/sh\n"
             << "if [ \"$1\" = --version ]; then sleep " << slow << "; echo 2024.03.10; exit 0; fi\n"
             << "for a; do last=\"$a\"; done\n"
             << "printf '%s\\n' \"$last\" >> '" << (dir_.path() / "asked").string() << "'\n"
             << "if [ -f '" << fails().string() << "' ]; then cat '" << fails().string()
             << "' >&2; exit 1; fi\n"
             << R"(echo '{"title": "A talk", "duration": 60, "formats": [)"
             << R"({"format_id": "18", "ext": "mp4", "height": 360, "vcodec": "avc1", "acodec": "mp4a",)"
             << R"( "filesize": 1000000}]}')"
             << "\n";
    }
    fs::permissions(bin / "yt-dlp", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    path_.emplace("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    start({k_video_name, k_video_helpers_name});
    app_->settings.helpers_asked = true; // no helpers offer of its own
    runtime_ = Runtime::create().value();
    engine_ = download::EngineContext::create(*runtime_).value();
    app_->engine = engine_;
    install(k_looks[0]);
  }
  void TearDown() override {
    end_app();
    engine_.reset();
    if (runtime_)
      runtime_->stop();
    path_.reset();
    data_.reset();
    tov::test::DialogDriver::TearDown();
  }
  VideoWindow* video() { return windows_->dialog_states.find<VideoWindow>(k_video_name); }
  fs::path fails() const { return dir_.path() / "fails"; }
  std::string asked() const { return tov::test::read_file(dir_.path() / "asked"); }
  // One key a frame or two, each well within a second of the one before.
  void type_slowly(std::string_view text) {
    for (char c : text) {
      xvfb_.xdotool(c == ' ' ? std::string("key space") : fmt::format("type '{}'", c));
      for (int i = 0; i < 2; ++i)
        step();
    }
    for (int i = 0; i < 3; ++i)
      step();
  }
  std::optional<winui::AccessNode> button(std::string_view label) {
    return access_node(k_video_name, winui::AccessRole::button, label);
  }

  std::optional<tov::test::EnvGuard> data_;
  std::optional<tov::test::EnvGuard> path_;
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

TEST_F(VideoWindowInput, EnterInTheAddressLooksUpTheAddressAsItIsShownAndDownloadNowCanBePressed) {
  begin();
  open(command::VideoPage{}, k_video_name);
  ASSERT_TRUE(steps_until([&] { return video()->dialog.helpers.read; }));
  ASSERT_TRUE(video()->dialog.helpers.ytdlp) << "the stand-in is found";
  click(k_video_name, k_address_x, k_address_y);
  keys("ctrl+a");
  type(std::string(k_player_address));
  keys("Return");
  ASSERT_TRUE(steps_until([&] { return !asked().empty() && !video()->dialog.lookup_slot; })) << asked();
  for (int i = 0; i < 5; ++i)
    step();
  const videodlg::VideoDialog& dialog = video()->dialog;
  ASSERT_TRUE(dialog.info) << dialog.error_text.value_or("");
  EXPECT_EQ(asked(), std::string(k_page_address) + "\n") << "the player's page is looked up";
  EXPECT_EQ(dialog.address, k_page_address) << "the field shows what was looked up";
  keep(k_video_name, "video_enter_looked_up");
  const auto now = button("Download Now");
  ASSERT_TRUE(now);
  EXPECT_TRUE(now->enabled) << "Download Now waits for a look-up that was made";
  EXPECT_TRUE(button("Later") && button("Later")->enabled);
}

// A look-up that fails says why in a sentence the user reads whole: the
// window's error line is never cut, whatever yt-dlp answered (the program's
// own sentences for a page that wants a sign-in or shows no video, and
// yt-dlp's own words for the rest).
TEST_F(VideoWindowInput, ALookUpErrorIsReadWhole) {
  struct Case {
    const char* name;
    std::string_view printed; // yt-dlp's error line
    std::string_view shown;   // a piece of the window's sentence
  };
  const Case cases[] = {
      {"sign_in", "ERROR: [youtube] x8tov12: Sign in to confirm your age. This video may be inappropriate",
       "Cookies for video sites"},
      {"no_video", "ERROR: Unsupported URL: https://www.dailymotion.com/video/x8tov12", "over it"},
      {"own_words",
       "ERROR: [dailymotion] x8tov12: Unable to download JSON metadata: HTTP Error 403: Forbidden (caused by "
       "<HTTPError 403: Forbidden>)",
       "caused by"},
  };
  begin();
  winui::CollectedAudit audit;
  open(command::VideoPage{}, k_video_name);
  ASSERT_TRUE(steps_until([&] { return video()->dialog.helpers.read; }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(fails()) << c.printed << "\n";
    click(k_video_name, k_address_x, k_address_y);
    keys("ctrl+a");
    type(fmt::format("{}?case={}", k_page_address, c.name));
    (void)audit.take();
    keys("Return");
    ASSERT_TRUE(steps_until([&] { return video()->dialog.error_text && !video()->dialog.lookup_slot; }));
    const std::string sentence = *video()->dialog.error_text;
    EXPECT_TRUE(sentence.contains(c.shown)) << sentence;
    for (int i = 0; i < 5; ++i)
      step();
    keep(k_video_name, fmt::format("video_lookup_error_{}", c.name));
    std::string cut;
    for (const std::string& line : audit.take())
      if (line.contains("video-error") || line.contains(sentence.substr(0, 20)) ||
          line.contains(sentence.substr(sentence.size() - 20)))
        cut += line + "\n";
    EXPECT_EQ(cut, "") << "the error sentence: " << sentence;
  }
}

TEST_F(VideoWindowInput, WhileTheHelpersAreReadNothingIsOfferedForInstall) {
  begin(8);
  open(command::VideoPage{}, k_video_name);
  ASSERT_FALSE(video()->dialog.helpers.read) << "the read takes 8 s";
  keep(k_video_name, "video_helpers_being_read");
  EXPECT_FALSE(button("Install yt-dlp")) << "yt-dlp is there, only not read yet";
  EXPECT_FALSE(button("Install ffmpeg"));
  ASSERT_TRUE(steps_until([&] { return video()->dialog.helpers.read; }));
  for (int i = 0; i < 3; ++i)
    step();
  EXPECT_TRUE(video()->dialog.helpers.ytdlp);
  EXPECT_FALSE(button("Install yt-dlp"));
}

TEST_F(VideoWindowInput, TypeAheadInTheQualitiesTakesSpacesTypedOneAtATime) {
  begin();
  show_by_name(*app_, "video-subs");
  shown(k_video_name);
  ASSERT_TRUE(steps_until([&] { return video() && video()->dialog.helpers.read; }));
  for (int i = 0; i < 3; ++i)
    step();
  const std::vector<tools::video::FormatChoice>& choices = video()->dialog.choices;
  // Typing searches the choices' own labels.
  const auto label = [&](std::size_t k) { return text::lower(choices[k].label); };
  const auto first_starting = [&](const std::string& prefix) -> std::optional<std::size_t> {
    for (std::size_t k = 0; k < choices.size(); ++k)
      if (label(k).starts_with(prefix))
        return k;
    return std::nullopt;
  };
  // A row reached only through a space: the text up to one letter past the
  // space is its own, and the text before the space leads to another row.
  std::optional<std::pair<std::size_t, std::string>> wanted;
  for (std::size_t k = 0; k < choices.size() && !wanted; ++k) {
    const std::string l = label(k);
    for (std::size_t space = l.find(' '); space != std::string::npos && !wanted;
         space = l.find(' ', space + 1)) {
      if (space + 1 >= l.size() || l[space + 1] == ' ')
        continue;
      const std::string prefix = l.substr(0, space + 2);
      if (first_starting(prefix) == k && first_starting(l.substr(0, space)) != k &&
          prefix.find_first_of("'\\\"") == std::string::npos)
        wanted.emplace(k, prefix);
    }
  }
  ASSERT_TRUE(wanted) << "no label of the sample needs a space to be reached";
  // The list takes the keys after a click on a row other than the wanted one.
  const std::size_t clicked = wanted->first == 0 ? 1 : 0;
  click(k_video_name, 150, k_first_row_y + 17.0F * float(clicked));
  ASSERT_EQ(video()->rows.qualities.selected, std::optional<std::size_t>(clicked));
  type_slowly(wanted->second);
  EXPECT_EQ(video()->rows.qualities.selected, std::optional<std::size_t>(wanted->first))
      << "typed \"" << wanted->second << "\"";
  keep(k_video_name, "video_quality_typed_with_space");
}

TEST_F(VideoWindowInput, AScreenReaderGetsTheRowsAroundTheVisibleOnes) {
  begin();
  show_by_name(*app_, "video-subs");
  shown(k_video_name);
  ASSERT_TRUE(steps_until([&] { return video() && video()->dialog.helpers.read; }));
  std::vector<tools::video::FormatChoice>& choices = video()->dialog.choices;
  const std::size_t sample = choices.size();
  for (std::size_t count : {std::size_t(40), std::size_t(400)}) {
    SCOPED_TRACE(count);
    choices.resize(sample);
    for (std::size_t k = sample; k < count; ++k)
      choices.push_back({fmt::format("{}p webm", 100 + k), "s", "webm", 1000 + k});
    click(k_video_name, 150, k_first_row_y);
    keys("End");
    const auto list = access_node(k_video_name, winui::AccessRole::listbox, "Quality");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->item_count, count);
    const auto rows = access_nodes(k_video_name, winui::AccessRole::option, list->id);
    EXPECT_EQ(rows.size(), std::min<std::size_t>(count, 300));
    EXPECT_TRUE(std::ranges::any_of(rows, [&](const auto& r) { return r.index == count - 1 && r.selected; }))
        << "the selected last row is among them";
    const auto on_screen = std::ranges::count_if(rows, [](const auto& r) { return !r.offscreen; });
    EXPECT_GT(on_screen, 0);
    EXPECT_LT(on_screen, 10) << "the rows off the screen say so";
  }
  keep(k_video_name, "video_quality_many_rows");
}

} // namespace
} // namespace tov::app
