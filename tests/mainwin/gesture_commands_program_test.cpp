// The real `tolvane` under a window manager on a private X server, driven
// by XTEST: a click in the categories panel, its close button, Ctrl+A,
// Alt+Enter and a double click in the list, and the zoom keys of the main
// window and of a dialog each reach the one dispatcher, whose "command ..."
// line the log then holds once per gesture, and carry out what the command
// does. Every picture is kept as test output.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"
#include "support/window_manager.hpp"

namespace {

using namespace std::chrono_literals;
using tov::test::MainWindowProgram;

constexpr std::string_view k_properties_title = "File Properties";

// The fixture's list in the classic look, under a window manager.
class GestureCommands : public MainWindowProgram {
protected:
  void SetUp() override {
    MainWindowProgram::SetUp();
    if (IsSkipped())
      return;
    manager_.emplace(*xvfb_.display());
    ASSERT_TRUE(manager_->running()) << "openbox did not start";
    write_list({"", "classic", false, false});
  }
  std::optional<tov::test::WindowManager> manager_;
};

// One gesture of the user and the line the dispatcher logs for it.
struct Gesture {
  std::string_view what;
  std::string_view xdotool; // "{id}" is the window the input goes to
  std::string_view logged;
  // How the properties window takes part: opened by the gesture and closed
  // again, opened and left open, or given the input and closed after it.
  enum class Properties { no, opens, opens_and_stays, takes_the_input } properties = Properties::no;
};
using P = Gesture::Properties;

// The classic look at its first size: the panel's rows are 16 points apart
// from All Downloads at 116 (its branch open), the list's rows 17 apart from
// 125.
constexpr Gesture k_gestures[] = {
    {"a click on Finished in the panel",
     "mousemove --window {id} 75 244 sleep 0.1 mousedown 1 sleep 0.15 mouseup 1",
     "command ShowView(Finished(None))"},
    {"a click on Finished again, the view shown",
     "mousemove --window {id} 75 244 sleep 0.1 mousedown 1 sleep 0.15 mouseup 1",
     "command ShowView(Finished(None))"},
    {"Ctrl+A in the list, after a click on its first row",
     "mousemove --window {id} 360 125 sleep 0.1 mousedown 1 sleep 0.15 mouseup 1 sleep 0.4 key ctrl+a",
     "command SelectAll"},
    {"Alt+Enter in the list", "key alt+Return", "command Properties", P::opens},
    {"a double click on a finished download",
     "mousemove --window {id} 360 142 sleep 0.1 mousedown 1 sleep 0.05 mouseup 1 sleep 0.05 mousedown 1 "
     "sleep 0.05 mouseup 1",
     "command Properties", P::opens_and_stays},
    {"the panel's close button", "mousemove --window {id} 204 100 sleep 0.1 mousedown 1 sleep 0.15 mouseup 1",
     "command ToggleCategories"},
    {"Ctrl+plus in the properties window", "key ctrl+equal", "command InterfaceSize(125)",
     P::takes_the_input},
    {"Ctrl+plus", "key ctrl+equal", "command InterfaceSize(150)"},
    {"Ctrl+0", "key ctrl+0", "command InterfaceSize(100)"},
};

TEST_F(GestureCommands, EveryGestureOfTheMainWindowGoesThroughTheDispatcher) {
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  int shot = 0;
  for (const Gesture& gesture : k_gestures) {
    SCOPED_TRACE(gesture.what);
    std::string target = *id;
    if (gesture.properties == P::takes_the_input) {
      auto properties = wait_window(k_properties_title);
      ASSERT_TRUE(properties) << "the properties window is not open";
      target = *properties;
      xdotool("windowfocus --sync " + target);
    } else {
      focus();
    }
    (void)settled(target);
    const std::size_t before = count_logged(gesture.logged);
    std::string args(gesture.xdotool);
    for (auto at = args.find("{id}"); at != std::string::npos; at = args.find("{id}"))
      args.replace(at, 4, target);
    xdotool(args);
    EXPECT_TRUE(tov::test::wait_until([&] { return count_logged(gesture.logged) == before + 1; }, 10s))
        << "no \"" << gesture.logged << "\" line\n"
        << log();
    if (gesture.properties != P::no) {
      auto properties = wait_window(k_properties_title);
      EXPECT_TRUE(properties) << "the properties window is not open";
      if (properties) {
        keep(settled(*properties), fmt::format("gesture_{}_properties", shot));
        if (gesture.properties != P::opens_and_stays) {
          keys(*properties, "Escape");
          EXPECT_TRUE(gone(k_properties_title));
        }
      }
    }
    keep(settled(*id), fmt::format("gesture_{}", shot++));
  }
  auto saved = close(program, *id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.view, tov::settings::DownloadsView::finished());
  EXPECT_FALSE(saved->settings.show_categories);
  EXPECT_EQ(saved->settings.interface_size, 100);
}

} // namespace

namespace {

// The ids of the last selection the window's debug log told.
std::vector<std::string> last_selection(const std::string& log) {
  const auto at = log.rfind("selection [");
  if (at == std::string::npos)
    return {};
  const auto open = at + std::string_view("selection [").size();
  const std::string ids = log.substr(open, log.find(']', open) - open);
  std::vector<std::string> out;
  for (std::size_t from = 0; from < ids.size();) {
    const auto comma = std::min(ids.find(',', from), ids.size());
    out.push_back(ids.substr(from, comma - from));
    from = comma + 1;
  }
  return out;
}

// A number that xwininfo prints after `key`.
int info_field(const std::string& info, std::string_view key) {
  const auto at = info.find(key);
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + key.size());
}

} // namespace

// "Clear all filters" of the column header's menu clears the column filter
// the funnel set: Ctrl+A then selects every download again.
TEST_F(GestureCommands, ClearAllFiltersFromTheHeaderMenuShowsEveryDownloadAgain) {
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();
  const auto select_all = [&](std::size_t want) {
    click(*id, 360, 125);
    xdotool("key ctrl+a");
    return tov::test::wait_until([&] { return last_selection(log()).size() == want; }, 10s);
  };
  // The Status column's funnel, then its fourth choice ("Complete")
  // unticked: the two finished downloads are hidden.
  click(*id, 588, 104);
  std::optional<std::string> popup;
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        popup = window_titled("list-filter");
        return popup && viewable("list-filter");
      },
      10s))
      << log();
  const std::string info =
      tov::test::output_of(fmt::format("xwininfo -display {} -id {}", *xvfb_.display(), *popup));
  xdotool(fmt::format("mousemove {} {} sleep 0.1 mousedown 1 sleep 0.15 mouseup 1",
                      info_field(info, "Absolute upper-left X:") + 18,
                      info_field(info, "Absolute upper-left Y:") + 89));
  keep(settled(*id), "filter_set");
  click(*id, 700, 400); // the popup closes; the filter stays
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable("list-filter"); }, 10s));
  EXPECT_TRUE(select_all(6)) << "the filter hides the finished downloads\n" << log();

  // The header's menu, then its "Clear all &filters" by its access key.
  xdotool(fmt::format("mousemove --window {} 350 104 sleep 0.1 mousedown 3 sleep 0.15 mouseup 3", *id));
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable(tov::test::k_menu_title); }, 10s)) << log();
  keep(settled(*id), "filter_header_menu");
  xdotool("key --delay 50 f");
  EXPECT_TRUE(
      tov::test::wait_until([&] { return log().find("command ClearFilters") != std::string::npos; }, 10s))
      << log();
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(tov::test::k_menu_title); }, 10s));
  EXPECT_TRUE(select_all(8)) << "the filter is still set\n" << log();
  keep(settled(*id), "filter_cleared");
  auto saved = close(program, *id);
  ASSERT_TRUE(saved);
}
