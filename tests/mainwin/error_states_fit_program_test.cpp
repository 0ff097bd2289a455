// The text-fit audit over the windows that tell of a failure, each reached
// as a user reaches it in the real program (TOV_FIT_AUDIT on, in each look
// light and dark, at 100% and 150%, and right to left). With neither helper
// on the path at the start: the helpers offer and the video window after
// their installs failed. Then, with stand-ins for yt-dlp and ffmpeg put
// there: the video window after a look-up that yt-dlp refuses, for a
// sign-in and in yt-dlp's own long words; its list of videos when the
// listing stops partway; the gallery window after its install of
// gallery-dl failed; the Helpers window after the program the user picked
// was refused, and after the choice of one it took could not be saved. The
// PATH is the test's own, never with gallery-dl; the installs go to a
// release server that refuses every connection. A failure is read whole:
// nothing of the windows is cut (beyond the table of allowed cuts), out of
// its box or over another text. The pictures and the audit's whole list are
// kept as test output.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/fit_cases.hpp"
#include "mainwin/show_names_program.hpp"
#include "support/program.hpp"
#include "support/window_manager.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::FitCase;

// yt-dlp's answers: by a word of the address looked up.
constexpr std::string_view k_sign_in_error =
    "ERROR: [youtube] x8tov12: Sign in to confirm your age. This video may be inappropriate for some users. "
    "Use --cookies-from-browser or --cookies for the authentication.";
constexpr std::string_view k_own_words_error =
    "ERROR: [dailymotion] x8tov12: Unable to download JSON metadata: HTTP Error 403: Forbidden (caused by "
    "<HTTPError 403: Forbidden>); the server refused the request from this network address, please try "
    "again later or from another network";
constexpr std::string_view k_listing_error =
    "ERROR: [youtube:tab] PLtov: Unable to download the next page of the playlist: HTTP Error 429: Too Many "
    "Requests (the site limits how often a list may be read; wait a while before listing again, or sign in "
    "with the cookies of a browser where you are signed in to the site, which lets you read longer lists)";

constexpr std::string_view k_page = "https://www.dailymotion.com/video/x8tov12";

// The pixel rows of `picture` that hold text in the error colour (a red,
// light or dark): a line of text takes seven or more.
int error_rows(const tov::text::RgbaImage& picture) {
  int rows = 0;
  for (int y = 0; y < picture.height; ++y) {
    int red = 0;
    for (int x = 0; x < picture.width; ++x) {
      const tov::theme::Color c = picture.at(x, y);
      red += c.r > c.g + 60 && c.r > c.b + 60 ? 1 : 0;
    }
    rows += red >= 3 ? 1 : 0;
  }
  return rows;
}

class ErrorStatesFit : public tov::test::ShowNamesProgram, public testing::WithParamInterface<FitCase> {
protected:
  void SetUp() override {
#ifndef TOV_TOOLS_FAKES
    GTEST_SKIP() << "built without TOV_TOOLS_FAKES: the helper releases cannot be pointed at a local server";
#endif
    tov::test::ShowNamesProgram::SetUp();
  }
  fs::path bin() const {
    return dir_.path() / "bin";
  }
  fs::path asked() const {
    return dir_.path() / "asked";
  }
  // The stand-in programs; the file the Helpers window is given for yt-dlp,
  // which is none.
  fs::path write_programs() const {
    fs::create_directories(bin());
    const auto script = [&](const std::string& name, const std::string& body) {
      std::ofstream(bin() / name) << "#!/bin/sh\n" << body;
      fs::permissions(bin() / name, fs::perms::owner_all);
    };
    script("ffmpeg", "echo 'ffmpeg version 5.1.6-0+deb12u1 Copyright (c) the FFmpeg developers'\n");
    std::ostringstream ytdlp;
    ytdlp << "if [ \"$1\" = --version ]; then echo 2024.03.10; exit 0; fi\n"
          << "for a; do last=\"$a\"; done\n"
          << "echo \"$*\" >> '" << asked().string() << "'\n"
          << "case \"$last\" in\n"
          << "*sign_in*) echo '" << k_sign_in_error << "' >&2; exit 1;;\n"
          << "*own_words*) echo '" << k_own_words_error << "' >&2; exit 1;;\n"
          << "esac\n"
          << "case \" $* \" in *' -J '*)\n"
          << R"(  echo '{"_type": "playlist", "title": "Talks of the year", "playlist_count": 12}'; exit 0;;)"
          << "\nesac\n"
          << "for n in 1 2 3; do\n"
          << R"(  echo "{\"_type\": \"url\", \"url\": \"https://www.dailymotion.com/video/x8tov1$n\", )"
          << R"(\"title\": \"Talk $n\", \"duration\": 600}")"
          << "\ndone\n"
          << "echo '" << k_listing_error << "' >&2\nexit 1\n";
    script("yt-dlp", ytdlp.str());
    const fs::path picked = dir_.path() / "notes for the helper programs of this computer.txt";
    std::ofstream(picked) << "just words\n";
    return picked;
  }
  // The window `name` opens, handed over by a second start.
  std::optional<std::string> open_window(const std::string& name) const {
    const auto before = viewable_windows();
    show(name);
    std::optional<std::string> opened;
    EXPECT_TRUE(tov::test::wait_until(
        [&] {
          for (const auto& [id, title] : viewable_windows())
            if (!before.contains(id)) {
              opened = id;
              return true;
            }
          return false;
        },
        30s))
        << name << " opened no window";
    return opened;
  }
  // `program` typed into the picker titled `title`, taken with Enter;
  // whether the picker came and went.
  bool pick(std::string_view title, const fs::path& program) const {
    const auto picker = wait_window(title);
    if (!picker)
      return false;
    type(*picker, program.string());
    keys(*picker, "Return");
    return gone(title);
  }
  bool asked_for(std::string_view part) const {
    return tov::test::wait_until([&] { return tov::test::read_file(asked()).contains(part); }, 30s);
  }
};

TEST_P(ErrorStatesFit, AFailureIsReadWholeInEveryWindowThatTellsOne) {
  const FitCase& c = GetParam();
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  tov::store::ListFile list = fixture_list(c.look);
  list.items.clear();
  list.settings.update_check = false;
  list.settings.interface_size = static_cast<std::uint16_t>(c.size);
  list.settings.language = std::string(c.language);
  write_list(list);
  fs::create_directories(bin());
  const fs::path audit = dir_.path() / "fit-audit.txt";
  // Nothing listens on port 1: every install fails with the connection's reason.
  auto program = start({{"PATH", bin().string()},
                        {"TOV_TOOLS_FAKE_BASE", "http://127.0.0.1:1/"},
                        {"TOV_FIT_AUDIT", audit.string()},
                        {"TOV_TEST_CATALOGS", std::string(TOV_TESTS_DIR) + "/mainwin/catalogs"}});
  ASSERT_TRUE(wait_for_main()) << program.err_so_far() << log();

  std::streamoff read = 0;
  std::ostringstream kept, faults;
  const std::string prefix = "fit_error_" + tov::test::fit_case_name(c) + "_";
  // The state's picture, which shows the failure in at least `lines` lines
  // of the error colour, and the audit's lines since the one before.
  const auto seen = [&](const std::string& window, const std::string& state, int lines) {
    // The answer's frame and the window's growing settle first.
    std::this_thread::sleep_for(1500ms);
    const tov::text::RgbaImage picture = settled(window);
    keep(picture, prefix + state);
    EXPECT_GE(error_rows(picture), 7 * lines)
        << state << ": the failure is not told in " << lines << " lines";
    for (const std::string& line : tov::test::audit_lines_since(audit, read)) {
      kept << state << "\t" << line << "\n";
      if (tov::test::fit_fault(line))
        faults << state << "\t" << line << "\n";
    }
  };
  (void)tov::test::audit_lines_since(audit, read); // the main window's own
  const float zoom = static_cast<float>(c.size) / 100;
  const bool rtl = c.language == "he";

  // Neither helper on the path at the start: the helpers offer opens, and
  // Return ("Yes, download them") starts the installs, which fail.
  const auto offer = wait_window("Get ready for video downloads");
  ASSERT_TRUE(offer) << log();
  keys(*offer, "Return");
  seen(*offer, "helpers_offer_install_failed", 0); // told in the text colour
  ask_to_close(*offer);
  EXPECT_TRUE(gone("Get ready for video downloads"));
  // The video window offers yt-dlp; its install fails too.
  {
    const auto video = open_window("video-page");
    ASSERT_TRUE(video) << log();
    const float install_x = rtl ? 500 - 444 : 444; // "Install yt-dlp", at the right end of the status line
    click(*video, static_cast<int>(install_x * zoom), static_cast<int>(67 * zoom));
    seen(*video, "video_install_failed", 2);
    keys(*video, "Escape");
    EXPECT_TRUE(gone("Download video from a page"));
  }
  const fs::path picked = write_programs();

  // The video window: the address field has the keyboard; each look-up is
  // typed there and sent with Enter.
  const auto video = open_window("video-page");
  ASSERT_TRUE(video) << log();
  struct LookUp {
    std::string word;   // of the address, for the stand-in
    std::string called; // what the stand-in is asked, once the window shows the answer
    int lines;          // of the failure, at least
  };
  for (const LookUp& look_up : {LookUp{"sign_in", "sign_in", 3}, LookUp{"own_words", "own_words", 3},
                                LookUp{"list", "--lazy-playlist", 4}}) {
    SCOPED_TRACE(look_up.word);
    keys(*video, "ctrl+a");
    type(*video, fmt::format("{}?case={}", k_page, look_up.word));
    keys(*video, "Return");
    ASSERT_TRUE(asked_for(look_up.called)) << tov::test::read_file(asked()) << log();
    seen(*video, "video_" + look_up.word, look_up.lines);
  }
  keys(*video, "Escape");
  EXPECT_TRUE(gone("Download video from a page"));

  // The gallery window offers gallery-dl, which is not on the path; Tab
  // reaches "Install gallery-dl" from the address, and Space presses it.
  const auto gallery = open_window("gallery");
  ASSERT_TRUE(gallery) << log();
  keys(*gallery, "Tab");
  keys(*gallery, "space");
  seen(*gallery, "gallery_install_failed", 2);
  keys(*gallery, "Escape");
  EXPECT_TRUE(gone("Download a gallery"));

  // The Helpers window: "Use another program..." of yt-dlp, and a text file
  // typed into its picker.
  const auto helpers = open_window("helpers");
  ASSERT_TRUE(helpers) << log();
  keys(*helpers, "Tab");
  keys(*helpers, "space");
  ASSERT_TRUE(pick("Choose yt-dlp", picked)) << log();
  seen(*helpers, "helpers_refused", 1);
  // ffmpeg's stand-in passes its check, but the list of programs in use
  // cannot be saved where a folder stands in its place.
  const fs::path programs = data() / "tools" / "programs.json";
  fs::remove(programs);
  fs::create_directories(programs / "in the way");
  const float pick_x = rtl ? 500 - 275 : 275; // "Use another program..." of ffmpeg
  click(*helpers, static_cast<int>(pick_x * zoom), static_cast<int>(142 * zoom));
  ASSERT_TRUE(pick("Choose ffmpeg", bin() / "ffmpeg")) << log();
  seen(*helpers, "helpers_not_saved", 3);
  keys(*helpers, "Escape");

  const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / (prefix + "audit.txt");
  fs::create_directories(out.parent_path());
  std::ofstream(out) << kept.str();
  EXPECT_EQ(faults.str(), "") << "the whole list: " << out;
  EXPECT_FALSE(program.wait_for(100ms)) << "the program runs on";
}

INSTANTIATE_TEST_SUITE_P(Looks, ErrorStatesFit, testing::ValuesIn(tov::test::k_fit_cases),
                         [](const testing::TestParamInfo<FitCase>& info) {
                           return tov::test::fit_case_name(info.param);
                         });

} // namespace
