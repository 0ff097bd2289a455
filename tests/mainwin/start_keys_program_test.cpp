// The real `tolvane` under a window manager, driven with real keys: the
// list has the keyboard as the program starts, with no click first (Down
// selects its first row, Shift+F10 opens its menu), and again whenever the
// main window has the focus back: after a window closed, and after the
// categories panel that had the keys was hidden with its close button. The
// pictures are kept as test output.
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/settings/settings.hpp"
#include "mainwin/main_window_program.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"
#include "support/window_manager.hpp"

namespace {

using namespace std::chrono_literals;
using tov::test::k_menu_title;

using tov::test::k_about_title;

class StartKeysProgram : public tov::test::MainWindowProgram {
protected:
  // The selection the list last logged (its download ids), empty when none.
  std::string selection() const {
    static const std::regex line(R"(selection \[([0-9,]*)\])");
    const std::string text = log();
    std::string last;
    for (auto at = std::sregex_iterator(text.begin(), text.end(), line); at != std::sregex_iterator(); ++at)
      last = (*at)[1].str();
    return last;
  }
  // Pressed wherever the focus is, as a user presses them: no window is
  // focused first.
  void key_here(std::string_view key) const { xdotool(fmt::format("key --delay 60 {}", key)); }
};

// What happens between the start and the key press.
enum class Before { nothing, window_closed, panel_hidden };

struct StartKeysCase {
  const char* name;
  Before before;
};

void PrintTo(const StartKeysCase& c, std::ostream* out) {
  *out << c.name;
}

class StartKeys : public StartKeysProgram, public testing::WithParamInterface<StartKeysCase> {};

TEST_P(StartKeys, DownAndTheMenuKeyReachTheList) {
  const StartKeysCase& c = GetParam();
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  write_list({"classic_light", "classic", false, false});
  auto program = start();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  focus();
  (void)settled(*main);
  const std::string name = std::string("start_keys_") + c.name;
  switch (c.before) {
  case Before::nothing:
    break;
  case Before::window_closed: {
    // A window of the program's, brought up as a second start hands over.
    auto run = tov::test::run_program({tov::test::k_main_program.string(), "--show", "about"},
                                      tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                           {"TOV_DATA_DIR", data().string()},
                                                           {"ASAN_OPTIONS", "detect_leaks=0"}}),
                                      20s);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    auto about = wait_window(k_about_title);
    ASSERT_TRUE(about) << log();
    keep(settled(*about), name + "_window");
    key_here("Escape");
    ASSERT_TRUE(gone(k_about_title)) << log();
    break;
  }
  case Before::panel_hidden: {
    // A click on the panel's first row gives the panel the keys; its close
    // button then hides it.
    const int right = 6 + static_cast<int>(tov::settings::Settings{}.categories_width);
    click(*main, 60, 116);
    keep(settled(*main), name + "_panel_focused");
    click(*main, right - 11, 99);
    break;
  }
  }
  keep(settled(*main), name + "_before");
  ASSERT_EQ(selection(), "") << "a row was selected before any key";
  key_here("Down");
  EXPECT_TRUE(tov::test::wait_until([&] { return !selection().empty(); }, 10s)) << "Down reached nothing\n"
                                                                                << log();
  keep(settled(*main), name + "_down");
  key_here("shift+F10");
  auto menu = wait_window(k_menu_title);
  EXPECT_TRUE(menu) << "Shift+F10 opened no menu\n" << log();
  if (menu) {
    keep(settled(*main), name + "_menu");
    key_here("Escape");
    EXPECT_TRUE(gone(k_menu_title));
  }
  ASSERT_TRUE(close(program, *main));
}

const StartKeysCase k_cases[] = {
    {"fresh_start", Before::nothing},
    {"after_a_window_closed", Before::window_closed},
    {"after_the_panel_hid", Before::panel_hidden},
};

INSTANTIATE_TEST_SUITE_P(Moments, StartKeys, testing::ValuesIn(k_cases),
                         [](const testing::TestParamInfo<StartKeysCase>& info) { return info.param.name; });

} // namespace
