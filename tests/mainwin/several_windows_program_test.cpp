// The real `tolvane` on a private X server under a window manager (openbox),
// opening several windows in one frame, over and over: a queue that runs
// three downloads at once from nginx on 127.0.0.1, whose three finish
// together and open three "Download complete" windows at once, batch after
// batch (three batches) (started by a click on "Start Queue"), while another program makes and destroys
// windows all the time (as a desktop does: menus, notifications, tooltips). The program asks the X server
// about windows it does not own (the window manager's frames, the other program's windows) while it places
// its own, and any of them may be gone by the time the question arrives: the program answers that itself and
// runs on. The screen is kept as test output.
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/model/queue.hpp"
#include "mainwin/main_window_program.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/window_manager.hpp"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view k_complete_title = "Download complete";
constexpr int k_batches = 3;
constexpr int k_at_once = 3;
constexpr int k_start_queue_x = 703;
constexpr int k_start_queue_y = 60;

// Another program's windows, made, shown and destroyed without a pause in
// the screen's top left corner, where ours never are: a couple of dozen
// stand at any time, framed by the window manager or not, and the oldest
// goes as the next comes. None covers our windows, so the program looks at
// each of them when it checks whether one of its windows lies under
// another program's.
class WindowChurn {
public:
  explicit WindowChurn(const std::string& display) {
    thread_ = std::thread([this, display] {
      Display* x = XOpenDisplay(display.c_str());
      if (!x)
        return;
      std::deque<::Window> standing;
      for (unsigned n = 0; !stop_; ++n) {
        XSetWindowAttributes a{};
        a.override_redirect = (n % 2) != 0 ? True : False;
        standing.push_back(XCreateWindow(x, DefaultRootWindow(x), int(n * 7 % 100), int(n * 5 % 100), 40, 40,
                                         0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect,
                                         &a));
        XMapWindow(x, standing.back());
        if (standing.size() > 24) {
          XDestroyWindow(x, standing.front());
          standing.pop_front();
        }
        // A breath after each few: the server answers the program between
        // them, and windows still go while it asks about them.
        if (n % 8 == 0) {
          XSync(x, False);
          std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ++made_;
      }
      XCloseDisplay(x);
    });
  }
  WindowChurn(const WindowChurn&) = delete;
  WindowChurn& operator=(const WindowChurn&) = delete;
  ~WindowChurn() {
    stop_ = true;
    thread_.join();
  }
  unsigned made() const { return made_; }

private:
  std::atomic<bool> stop_ = false;
  std::atomic<unsigned> made_ = 0;
  std::thread thread_;
};

class SeveralWindowsProgram : public tov::test::MainWindowProgram {
protected:
  fs::path downloads() const { return dir_.path() / "downloads"; }
  // Files of the same small size, so that the three of a batch end together.
  void write_queue() {
    tov::store::ListFile list = fixture_list({"classic_light", "classic", false, false});
    list.items.clear();
    fs::create_directories(downloads());
    tov::model::Queue main = tov::model::queue_new(std::string(tov::model::k_main_queue_name), false);
    main.files_at_once = k_at_once;
    for (std::uint64_t id = 1; id <= k_batches * k_at_once; ++id) {
      const std::string name = fmt::format("part-{}.bin", id);
      std::ofstream(nginx_.root() / name) << std::string(64 * 1024, char('a' + id % 26));
      tov::model::Item item =
          tov::test::fixture_item(id, name, tov::model::DownloadStatus::queued, std::nullopt, 0);
      item.url = fmt::format("http://127.0.0.1:{}/{}", nginx_.port(), name);
      item.dest = downloads() / name;
      list.items.push_back(item);
      main.items.push_back(id);
    }
    list.next_id = k_batches * k_at_once + 1;
    list.queues = {main, tov::model::queue_new(std::string(tov::model::k_sync_queue_name), true)};
    write_list(list);
  }
  int complete_windows() const {
    int n = 0;
    for (const TitledWindow& window : titled_windows())
      n += window.viewable && window.title == k_complete_title ? 1 : 0;
    return n;
  }
  // The program's own count of the windows it opened for finished downloads.
  int complete_windows_opened() const {
    const std::string text = log();
    int n = 0;
    for (std::size_t at = text.find("window opened: complete-"); at != std::string::npos;
         at = text.find("window opened: complete-", at + 1))
      ++n;
    return n;
  }
  // What a failed wait shows: each window with a title, and each download.
  std::string state() const {
    std::string out;
    for (const TitledWindow& window : titled_windows())
      out += fmt::format("window {} \"{}\"{}\n", window.id, window.title,
                         window.viewable ? "" : " (not viewable)");
    for (std::uint64_t id = 1; id <= k_batches * k_at_once; ++id)
      out +=
          fmt::format("part-{}.bin: {}\n", id,
                      fs::exists(downloads() / fmt::format("part-{}.bin", id)) ? "on disk" : "not on disk");
    return out;
  }
  // The whole screen, as `grab` and `settled` take a window.
  std::string root_id() const {
    Display* display = XOpenDisplay(xvfb_.display()->c_str());
    const std::string id = fmt::format("{:#x}", DefaultRootWindow(display));
    XCloseDisplay(display);
    return id;
  }
  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
    })"};
};

TEST_F(SeveralWindowsProgram, ManyWindowsOpenInOneFrameWhileOtherWindowsComeAndGo) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
  write_queue();
  auto program = start({{"XDG_DOWNLOAD_DIR", downloads().string()}});
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  std::optional<WindowChurn> churn(std::in_place, *xvfb_.display());

  // "Start Queue" on the toolbar of the classic look.
  focus();
  click(*main, k_start_queue_x, k_start_queue_y);
  const int all = k_batches * k_at_once;
  int seen = 0;
  std::optional<tov::test::ProgramRun> ended;
  // The program opens them all first (its log says so), and the window
  // manager then shows each.
  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        seen = complete_windows_opened();
        return seen == all || (ended = program.wait_for(0ms));
      },
      90s))
      << seen << " windows opened\n"
      << state() << log();
  if (!ended) {
    EXPECT_TRUE(tov::test::wait_until(
        [&] {
          seen = complete_windows();
          return seen == all || (ended = program.wait_for(0ms));
        },
        30s))
        << seen << " windows shown\n"
        << state() << log();
  }
  const unsigned churned = churn->made();
  churn.reset();
  if (!ended)
    ended = program.wait_for(0ms);
  ASSERT_FALSE(ended) << "the program ended (" << ended->code << ") with " << seen << " windows open:\n"
                      << ended->err;
  EXPECT_GT(churned, 100u) << "the other program's windows came and went";
  EXPECT_EQ(complete_windows(), all);
  keep(settled(root_id()), "several_windows_complete");
  (void)close(program, *main);
}

} // namespace
