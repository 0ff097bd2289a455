// Dragging a file out as the program's windows do (`Xdnd::drag_out` while
// the button is held, the pointer moved with XTEST) onto a real GTK 3
// program's window on a private X server, bare and framed by a window
// manager: GTK's own drag handling sees the drag enter, answers it and takes
// the drop as the file's text/uri-list. The connection is handled only when
// its watcher wakes the loop, as the program's loop does, so an answer left
// unseen in the connection's queue stalls the drag. The screen under the
// drag is kept as test output.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/thread.hpp"
#include "platform/uri_list.hpp"
#include "platform/xdnd.hpp"
#include "support/command_output.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/window_manager.hpp"
#include "support/xvfb.hpp"

// Last: its macros (None, Bool) would rename what the headers above declare.
#include <X11/Xlib.h>

namespace tov::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The whole screen as a PNG under the test output.
fs::path keep_screen(const std::string& display, const std::string& name) {
  const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / "platform" / (name + ".png");
  fs::create_directories(out.parent_path());
  (void)tov::test::output_of(fmt::format("ffmpeg -loglevel error -y -f x11grab -video_size 1280x800 -i {} "
                                         "-frames:v 1 '{}' 2>&1",
                                         display, out.string()));
  return out;
}

// The text after `word ` on the first line that starts with it.
std::optional<std::string> said(const std::string& out, std::string_view word) {
  const std::size_t at = out.find(std::string(word) + " ");
  if (at == std::string::npos)
    return std::nullopt;
  const std::size_t from = at + word.size() + 1;
  const std::size_t end = out.find('\n', from);
  if (end == std::string::npos)
    return std::nullopt;
  return out.substr(from, end - from);
}

void drag_onto_gtk_window(bool window_manager) {
  tov::test::Xvfb xvfb;
  ASSERT_TRUE(xvfb.display());
  std::optional<tov::test::WindowManager> manager;
  if (window_manager) {
    manager.emplace(*xvfb.display());
    ASSERT_TRUE(manager->running());
  }
  tov::test::EnvGuard display("DISPLAY", *xvfb.display());
  tov::test::TempDir dir;
  const fs::path file = dir.path() / "report 100%.pdf";
  tov::test::write_file(file, "finished bytes");

  auto gtk = tov::test::start_program(
      {TOV_GTK_DROP_TARGET, "GTK drop target", "700", "400", "300", "200"},
      tov::test::with_env({{"DISPLAY", *xvfb.display()}, {"GDK_BACKEND", "x11"}, {"NO_AT_BRIDGE", "1"}}));
  ASSERT_TRUE(tov::test::wait_until([&] { return said(gtk.out_so_far(), "ready").has_value(); }, 20s))
      << gtk.err_so_far();

  // The window the drag begins in, on a connection of its own as the
  // program's windows are: the press on it holds the pointer for that
  // connection, which lets go as the drag begins.
  const std::unique_ptr<Display, decltype(&XCloseDisplay)> source_connection(
      XOpenDisplay(xvfb.display()->c_str()), &XCloseDisplay);
  Display* source = source_connection.get();
  ASSERT_NE(source, nullptr);
  const Window list =
      XCreateSimpleWindow(source, DefaultRootWindow(source), 50, 50, 300, 200, 0, 0, 0x808080);
  XSelectInput(source, list, ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
  XMapRaised(source, list);
  XSync(source, False);
  ASSERT_TRUE(tov::test::wait_until([&] {
    XWindowAttributes attributes{};
    XGetWindowAttributes(source, list, &attributes);
    return attributes.map_state == IsViewable;
  }));

  // As in the program's loop, the connection is looked at only when its
  // watcher says there is something to handle.
  std::atomic<bool> woken{false};
  auto opened = Xdnd::open([&] { woken = true; });
  ASSERT_TRUE(opened) << opened.error();
  Xdnd& xdnd = **opened;
  const auto step_when_woken = [&] {
    if (woken.exchange(false))
      (void)xdnd.step();
  };
  xvfb.xdotool(fmt::format("mousemove --window {} 100 100 mousedown 1", list));
  // A window manager takes the press first (openbox holds the button for its
  // click-to-focus) and hands it on when it has looked at it: only when the
  // window has the press is the pointer its own to let go, as in the
  // program, whose drag starts from a press it has seen.
  ASSERT_TRUE(tov::test::wait_until([&] {
    XEvent event{};
    return XCheckTypedWindowEvent(source, list, ButtonPress, &event) == True;
  }));
  XUngrabPointer(source, CurrentTime);
  XSync(source, False);
  Xdnd::DragImage image{32, std::vector<std::uint8_t>(32 * 32 * 4, 0xC0)};
  const std::vector<fs::path> files{file};
  ASSERT_TRUE(xdnd.drag_out(uri_list_of(files), image));
  EXPECT_EQ(xdnd.drag_state(), DragState::dragging);

  xvfb.xdotool("mousemove 300 250 sleep 0.1 mousemove 800 480");
  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        step_when_woken();
        return gtk.out_so_far().find("entered\n") != std::string::npos;
      },
      10s))
      << gtk.out_so_far() << gtk.err_so_far();
  xvfb.xdotool("mousemove 820 500");
  const std::string look = window_manager ? "framed" : "bare";
  keep_screen(*xvfb.display(), "xdnd_drag_out_over_gtk_window_" + look);

  xvfb.xdotool("mouseup 1");
  std::optional<std::string> dropped;
  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        step_when_woken();
        dropped = said(gtk.out_so_far(), "dropped");
        return dropped && xdnd.drag_state() == DragState::idle;
      },
      10s))
      << gtk.out_so_far() << gtk.err_so_far();
  ASSERT_TRUE(dropped);
  EXPECT_EQ(*dropped, file_uri(file) + "\\r\\n");
  EXPECT_NE(dropped->find("report%20100%25.pdf"), std::string::npos);
  keep_screen(*xvfb.display(), "xdnd_drag_out_gtk_window_after_drop_" + look);
}

TEST(XdndDragOut, AFileDraggedOutReachesAGtkProgramsWindow) {
  drag_onto_gtk_window(false);
}

// Framed by a window manager, the window that takes drops lies inside the
// frame that is under the pointer.
TEST(XdndDragOut, AFileDraggedOutReachesAGtkProgramsFramedWindow) {
  drag_onto_gtk_window(true);
}

// The connection's watcher is a thread of its own: when the system refuses
// it, drag and drop is not offered (the error says why) and a later try
// works.
TEST(XdndWatcher, ARefusedWatcherIsTheOpenError) {
  tov::test::Xvfb xvfb;
  ASSERT_TRUE(xvfb.display());
  tov::test::EnvGuard display("DISPLAY", *xvfb.display());
  {
    RefuseThreads refused("");
    auto opened = Xdnd::open([] {});
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().starts_with("the drop watcher could not start: ")) << opened.error();
  }
  auto opened = Xdnd::open([] {});
  EXPECT_TRUE(opened) << opened.error();
}

} // namespace
} // namespace tov::platform
