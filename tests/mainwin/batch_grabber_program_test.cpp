// The real `tolvane` on a private X server brings up the batch download
// window and the link grabber by their show names, in the classic look and
// the design-system looks, light and dark; each is pictured (kept as test
// output) and closed with Escape.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/latch.hpp"
#include "support/window_manager.hpp"

namespace {

using namespace std::chrono_literals;
using tov::test::Look;

class BatchAndGrabberLooks : public tov::test::MainWindowProgram {
protected:
  void show(const std::string& name) const {
    auto run = tov::test::run_program({tov::test::k_main_program.string(), "--show", name},
                                      tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                           {"TOV_DATA_DIR", data().string()},
                                                           {"ASAN_OPTIONS", "detect_leaks=0"}}),
                                      20s);
    EXPECT_EQ(run.code, 0) << name << ": " << run.out << run.err;
  }
};

const Look k_batch_grabber_looks[] = {
    {"classic_light", "classic", false, false},  {"classic_dark", "classic", false, true},
    {"workspace_light", "kestrun", true, false}, {"workspace_dark", "kestrun", true, true},
    {"shell_light", "oressa", true, false},      {"shell_dark", "oressa", true, true},
};

// One look a case, each on a program of its own.
class BatchAndGrabberInLook : public BatchAndGrabberLooks, public testing::WithParamInterface<Look> {};

TEST_P(BatchAndGrabberInLook, BothWindows) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  struct Window {
    const char* name;
    const char* title;
  } windows[] = {{"batch", "Batch download"}, {"grabber", "Link grabber"}};
  const Look& look = GetParam();
  write_list(look);
  auto program = start();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  for (const Window& window : windows) {
    SCOPED_TRACE(window.name);
    show(window.name);
    ASSERT_TRUE(tov::test::wait_until([&] { return viewable(window.title); }, 20s)) << log();
    const std::string id = *window_titled(window.title);
    keep(settled(id), fmt::format("{}_window_{}", window.name, look.name));
    xdotool(fmt::format("windowfocus --sync {} key --delay 50 Escape", id));
    EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(window.title); }, 20s))
        << window.title << " stayed open after Escape";
  }
  auto saved = close(program, *main);
  EXPECT_TRUE(saved);
}

INSTANTIATE_TEST_SUITE_P(Looks, BatchAndGrabberInLook, testing::ValuesIn(k_batch_grabber_looks),
                         [](const testing::TestParamInfo<Look>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
