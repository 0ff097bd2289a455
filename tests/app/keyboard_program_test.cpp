// The keyboard in the real program, on a private X server: in the language
// window of the first start, Enter runs the default action, Escape cancels,
// Tab moves to the next control that takes the focus and Enter on a focused
// button is that button's, and the search box's select-all, undo and
// context menu (opened by the pointer, its commands chosen by their access
// keys) work as typed with xdotool; a focus the program moved on from a
// button that turned disabled leaves Enter to the default button.
//
// Each case ends with the window closed; a key that does not do its work
// leaves a search that matches no language, where Enter closes nothing.
#include <filesystem>
#include <ostream>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/store/list_file.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

// Last: its macros (None, Bool, Status) would break the headers above.
#include "support/window_close.hpp"
#include "support/window_picture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::output_of;

const fs::path k_program = fs::path(TOV_BIN_DIR) / "tolvane";
constexpr std::string_view k_main_title = "Kestrun Download Manager 0.5.2";
constexpr std::string_view k_language_title = "Choose a language";
constexpr std::string_view k_menu_title = "tolvane menu 0";
constexpr std::string_view k_video_title = "Download video from a page";
// Inside the search box whether the explanation takes one line or two.
constexpr int k_search_x = 300;
constexpr int k_search_y = 50;
// A search no language matches: the list is empty and OK disabled.
constexpr std::string_view k_no_match = "eq";

class KeyboardProgram : public testing::Test {
protected:
  void SetUp() override {
    if (!xvfb_.display())
      GTEST_SKIP() << "Xvfb did not start";
  }

  tov::test::ProgramOptions options(const fs::path& data) const {
    return tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                {"TOV_DATA_DIR", data.string()},
                                {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                {"TOV_LOG", "debug"},
                                {"ASAN_OPTIONS", "detect_leaks=0"}});
  }
  tov::test::RunningProgram start(const fs::path& data) const {
    return tov::test::start_program({k_program.string()}, options(data));
  }
  std::optional<std::string> window_titled(std::string_view title) const {
    const std::string tree = output_of(fmt::format("xwininfo -display {} -root -tree", *xvfb_.display()));
    std::smatch match;
    if (std::regex_search(tree, match, std::regex(fmt::format(R"((0x[0-9a-f]+) "{}")", title))))
      return match[1].str();
    return std::nullopt;
  }
  bool viewable(std::string_view title) const {
    const auto id = window_titled(title);
    return id &&
           output_of(fmt::format("xwininfo -display {} -id {}", *xvfb_.display(), *id)).find("IsViewable") !=
               std::string::npos;
  }
  void xdotool(const std::string& args) const { xvfb_.xdotool(args); }
  // A screen point of (x, y) inside the window.
  std::pair<int, int> screen(const std::string& id, int x, int y) const {
    const std::string info = output_of(fmt::format("xwininfo -display {} -id {}", *xvfb_.display(), id));
    auto number = [&](std::string_view key) {
      const auto where = info.find(key);
      return where == std::string::npos ? 0 : std::atoi(info.c_str() + where + key.size());
    };
    return {number("Absolute upper-left X:") + x, number("Absolute upper-left Y:") + y};
  }

  // What a window manager sends when the user closes a window.
  void ask_to_close(const std::string& id) const {
    ASSERT_TRUE(tov::test::ask_to_close(*xvfb_.display(), id));
  }

  tov::test::TempDir dir_;
  tov::test::Xvfb xvfb_;
};

// What one case does in the search box, which has the keyboard focus.
enum class Step { type, key, menu };
struct Action {
  Step step;
  std::string what; // text typed, key names, or the menu's access key
};

struct KeyCase {
  const char* name; // the test's name
  std::vector<Action> actions;
  // Whether the window closed by its default action (a language set) or
  // by Cancel; not told for the cases where either does.
  std::optional<bool> chosen = std::nullopt;
};

// Named in gtest's output by its name, not its bytes.
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string k_no_match_text(k_no_match);
const KeyCase k_key_cases[] = {
    {"EnterRunsTheDefaultAction", {{Step::type, "e"}, {Step::key, "Return"}}},
    {"EscapeCancels", {{Step::type, k_no_match_text}, {Step::key, "Escape"}}},
    // OK is disabled and no focus stop: Tab goes on to Cancel.
    {"TabToCancelEnterOnIt", {{Step::type, k_no_match_text}, {Step::key, "Tab"}, {Step::key, "Return"}}},
    {"SpaceOnTheFocusedCancel", {{Step::type, k_no_match_text}, {Step::key, "Tab"}, {Step::key, "space"}}},
    // From OK, Tab goes on to Cancel (not back to the search box, where
    // the "q" would leave a search that matches nothing).
    {"TabFromButtonToButton",
     {{Step::type, "e"}, {Step::key, "Tab"}, {Step::key, "Tab"}, {Step::type, "q"}, {Step::key, "Return"}}},
    {"CtrlASelectsAll",
     {{Step::type, k_no_match_text}, {Step::key, "ctrl+a"}, {Step::type, "e"}, {Step::key, "Return"}}},
    {"CtrlZUndoes", {{Step::type, "e"}, {Step::type, "q"}, {Step::key, "ctrl+z"}, {Step::key, "Return"}}},
    {"SelectAllFromTheMenu",
     {{Step::type, k_no_match_text}, {Step::menu, "a"}, {Step::type, "e"}, {Step::key, "Return"}}},
    {"UndoFromTheMenu", {{Step::type, "e"}, {Step::type, "q"}, {Step::menu, "u"}, {Step::key, "Return"}}},
    // The arrows move the focus between the buttons; Enter is then the
    // focused button's.
    {"RightFromOkToCancel",
     {{Step::type, "e"}, {Step::key, "Tab"}, {Step::key, "Right"}, {Step::key, "Return"}},
     false},
    {"LeftFromCancelToOk",
     {{Step::type, "e"}, {Step::key, "Tab"}, {Step::key, "Tab"}, {Step::key, "Left"}, {Step::key, "Return"}},
     true},
};

// One program and one X server per case: each case is a test of its own,
// so that the cases spread over the test shards.
class KeyboardProgramKeys : public KeyboardProgram, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyboardProgramKeys, DialogKeysAndTheSearchBoxAsTyped) {
  const KeyCase& c = GetParam();
  const fs::path data = dir_.path() / "data";
  auto program = start(data);
  const auto log = [&] { return tov::test::read_file(data / "logs" / "tov.log"); };
  // The window's first frame has drawn the search box.
  ASSERT_TRUE(
      tov::test::wait_until([&] { return log().find("window opened: language") != std::string::npos; }, 30s))
      << program.err_so_far() << log();
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable(k_language_title); }, 20s));
  const std::string dialog = *window_titled(k_language_title);
  const auto [x, y] = screen(dialog, k_search_x, k_search_y);
  // A click gives the box the focus at once (it also asks for it itself).
  xdotool(fmt::format("windowfocus --sync {} mousemove {} {} click 1", dialog, x, y));
  bool menu_used = false;
  for (const Action& a : c.actions) {
    switch (a.step) {
    case Step::type:
      xdotool(fmt::format("type --delay 30 '{}'", a.what));
      break;
    case Step::key:
      xdotool(fmt::format("key --delay 30 {}", a.what));
      break;
    case Step::menu:
      xdotool(fmt::format("mousemove {} {} click 3", x, y));
      ASSERT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 20s)) << log();
      // What follows is typed at once: the box has its focus and the
      // command is carried out in the frame of the choice.
      xdotool(fmt::format("windowfocus --sync {} key {}", dialog, a.what));
      menu_used = true;
      break;
    }
  }
  if (menu_used) {
    EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(k_menu_title); }, 20s)) << log();
  }
  EXPECT_TRUE(tov::test::wait_until([&] { return !window_titled(k_language_title); }, 20s)) << log();
  if (c.chosen) {
    EXPECT_EQ(log().find("language set to") != std::string::npos, *c.chosen) << log();
  }

  // Closed either way, the question is answered and not asked again.
  const auto main = window_titled(k_main_title);
  ASSERT_TRUE(main);
  ask_to_close(*main);
  auto ended = program.wait_for(20s);
  ASSERT_TRUE(ended);
  auto list = tov::store::parse_list_file(tov::test::read_file(data / "downloads.json"));
  ASSERT_TRUE(list) << ended->err;
  EXPECT_TRUE(list->settings.language_asked);
}

// A button the user clicked that then turns disabled passes its focus on, as
// Tab would. That focus is none the user gave: Enter is still the window's
// default button. In the Helpers window, "Use TOV's own copy" turns disabled
// once clicked, and Enter then closes the window ("Close") instead of
// opening the file picker of the next row's "Use another program...".
TEST_F(KeyboardProgram, EnterAfterAClickedButtonTurnsDisabledIsTheDefaultButtons) {
  const fs::path data = dir_.path() / "data";
  const fs::path own = dir_.path() / "own-yt-dlp";
  tov::test::write_file(own, "#!/bin/sh\necho 2025.12.01\n");
  fs::permissions(own, fs::perms::owner_all);
  auto program = start(data);
  const auto log = [&] { return tov::test::read_file(data / "logs" / "tov.log"); };
  const auto programs = [&] { return tov::test::read_file(data / "tools" / "programs.json"); };
  ASSERT_TRUE(
      tov::test::wait_until([&] { return log().find("window opened: language") != std::string::npos; }, 30s))
      << program.err_so_far() << log();
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable(k_language_title); }, 20s));
  xdotool(fmt::format("windowfocus --sync {} key Return", *window_titled(k_language_title)));
  ASSERT_TRUE(tov::test::wait_until([&] { return !window_titled(k_language_title); }, 20s)) << log();

  // The video window, and the Helpers window from its "Helpers..." button.
  auto shown = tov::test::start_program({k_program.string(), "/show", "video-page"}, options(data));
  ASSERT_TRUE(shown.wait_for(20s));
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable(k_video_title); }, 20s)) << log();
  const std::string video = *window_titled(k_video_title);
  const auto [open_x, open_y] = screen(video, 55, 369);
  xdotool(fmt::format("windowfocus --sync {} mousemove {} {} click 1", video, open_x, open_y));
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable("Helpers"); }, 20s)) << log();
  const std::string helpers = *window_titled("Helpers");
  // The first row's buttons: "Use another program..." and "Use TOV's own copy".
  const auto [other_x, other_y] = screen(helpers, 266, 64);
  const auto [own_x, own_y] = screen(helpers, 418, 64);

  // The user's own yt-dlp, picked as the user picks it.
  xdotool(fmt::format("windowfocus --sync {} mousemove {} {} click 1", helpers, other_x, other_y));
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable("Choose yt-dlp"); }, 20s)) << log();
  const std::string picker = *window_titled("Choose yt-dlp");
  xdotool(fmt::format("windowfocus --sync {} type --delay 20 '{}'", picker, own.string()));
  xdotool(fmt::format("windowfocus --sync {} key Return", picker));
  ASSERT_TRUE(tov::test::wait_until([&] { return programs().find(own.string()) != std::string::npos; }, 20s))
      << log();

  // Back to the program's own copy: the clicked button turns disabled.
  xdotool(fmt::format("windowfocus --sync {} mousemove {} {} click 1", helpers, own_x, own_y));
  ASSERT_TRUE(tov::test::wait_until([&] { return programs().find(own.string()) == std::string::npos; }, 20s))
      << log();
  if (auto picture = tov::test::settled_picture(*xvfb_.display(), helpers))
    tov::test::keep_picture(*picture, "helpers-own-copy-clicked");
  xdotool(fmt::format("windowfocus --sync {} key Return", helpers));
  EXPECT_TRUE(tov::test::wait_until([&] { return !window_titled("Helpers"); }, 20s))
      << "Enter did not close the Helpers window";
  EXPECT_FALSE(window_titled("Choose ffmpeg")) << "Enter went to a button the user never focused";

  ask_to_close(*window_titled(k_main_title));
  EXPECT_TRUE(program.wait_for(20s));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyboardProgramKeys, testing::ValuesIn(k_key_cases),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
