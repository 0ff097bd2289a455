// The real `tolvane` on a private X server while another program destroys
// its windows (as `xdotool windowclose` or a desktop's "close window" tool
// does): a dialog, a menu and at last the main window. Each destroyed
// window counts as closed by the user; the program runs on, its other
// windows still answer, and once the main window is gone it ends as on
// Exit, its list saved. Before, the next buffer swap on the gone window
// ended the process on an X error. The pictures are kept as test output.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/latch.hpp"

namespace {

using namespace std::chrono_literals;
using tov::test::k_menu_title;

constexpr std::string_view k_language_title = "Choose a language";
constexpr int k_row_x = 360;       // inside the File Name column
constexpr int k_first_row_y = 125; // the middle of the first row

class DestroyedWindowProgram : public tov::test::MainWindowProgram {
protected:
  // Another client's XDestroyWindow on the window.
  void destroy(const std::string& id) const { xdotool("windowclose " + id); }
  void right_click(const std::string& id, int x, int y) const {
    (void)settled(id);
    xdotool(fmt::format("mousemove --window {} {} {} sleep 0.1 mousedown 3 sleep 0.15 mouseup 3", id, x, y));
  }
  static bool still_running(tov::test::RunningProgram& program) { return !program.wait_for(1500ms); }
  std::size_t lost_notes() const {
    const std::string text = log();
    std::size_t n = 0;
    for (std::size_t at = text.find("was destroyed by another program"); at != std::string::npos;
         at = text.find("was destroyed by another program", at + 1))
      ++n;
    return n;
  }
};

TEST_F(DestroyedWindowProgram, EachWindowAnotherProgramDestroysCountsAsClosed) {
  tov::store::ListFile list = fixture_list({"classic_light", "classic", false, false});
  // The first start asks for the language in a dialog of its own.
  list.settings.language_asked = false;
  write_list(list);
  auto program = start();
  auto language = wait_window(k_language_title);
  ASSERT_TRUE(language) << program.err_so_far() << log();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  keep(settled(*language), "destroyed_window_language_before");

  destroy(*language);
  ASSERT_TRUE(still_running(program)) << program.err_so_far() << log();
  EXPECT_TRUE(tov::test::wait_until([&] { return lost_notes() == 1; }, 20s)) << log();
  EXPECT_TRUE(gone(k_language_title));

  // The main window answers still: a right click opens the download menu,
  // a window of its own, which is destroyed in turn.
  focus();
  right_click(*main, k_row_x, k_first_row_y);
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 20s)) << log();
  keep(settled(*main), "destroyed_window_menu_before");
  auto menu = window_titled(k_menu_title);
  ASSERT_TRUE(menu);
  destroy(*menu);
  ASSERT_TRUE(still_running(program)) << program.err_so_far() << log();
  EXPECT_TRUE(tov::test::wait_until([&] { return lost_notes() == 2; }, 20s)) << log();
  // A second right click opens a new menu.
  right_click(*main, k_row_x, k_first_row_y);
  EXPECT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 20s)) << log();
  keep(settled(*main), "destroyed_window_menu_again");
  keys(*main, "Escape");

  // The main window gone, the program ends as on Exit, its list whole.
  destroy(*main);
  auto run = program.wait_for(30s);
  ASSERT_TRUE(run) << log();
  EXPECT_EQ(run->code, 0) << run->err << log();
  EXPECT_NE(log().find("the main window is gone; quitting"), std::string::npos) << log();
  auto saved = tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->items.size(), list.items.size());
}

} // namespace
