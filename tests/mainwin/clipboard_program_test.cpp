// The real `tolvane` on a private X server beside a real clipboard owner
// (xclip): with the clipboard watch on, the address on the clipboard at the
// start is only learned, and an address copied later is added as a
// download, through the same window an address handed over opens; the
// blank video window opens with the clipboard's page address in its field
// (copied back out of the field with Ctrl+A, Ctrl+C). The windows are kept
// as test output.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view k_clipboard_info_title = "Download File Info";
constexpr std::string_view k_clipboard_video_title = "Download video from a page";
constexpr std::string_view k_clipboard_add_title = "Enter new address to download";

class ClipboardProgram : public tov::test::MainWindowProgram {
protected:
  void SetUp() override {
    tov::test::MainWindowProgram::SetUp();
    if (!IsSkipped() && tov::test::output_of("command -v xclip").empty())
      GTEST_SKIP() << "needs xclip (scripts/setup)";
  }
  void write(bool watch) const {
    tov::store::ListFile list = fixture_list({"classic_light", "classic", false, false});
    list.items.clear();
    list.next_id = 1;
    list.settings.clipboard_autostart = watch;
    write_list(list);
  }
  // xclip holding `text` on the clipboard; with `answers`, it ends after
  // answering that many requests for it.
  tov::test::RunningProgram copy(const std::string& text, std::optional<int> answers = std::nullopt) {
    const fs::path file = dir_.path() / fmt::format("copied-{}.txt", copies_++);
    std::ofstream(file) << text;
    std::vector<std::string> argv{"xclip", "-selection", "clipboard", "-quiet"};
    if (answers) {
      argv.push_back("-loops");
      argv.push_back(std::to_string(*answers));
    }
    argv.push_back(file.string());
    return tov::test::start_program(argv, tov::test::with_env({{"DISPLAY", *xvfb_.display()}}));
  }
  // What the clipboard holds now, as another program reads it.
  std::string pasted() const {
    return tov::test::output_of(
        fmt::format("DISPLAY={} timeout 10 xclip -selection clipboard -o 2>&1", *xvfb_.display()));
  }
  int windows_titled(std::string_view title) const {
    int n = 0;
    for (const TitledWindow& window : titled_windows())
      n += window.viewable && window.title == title ? 1 : 0;
    return n;
  }
  // Downloads land in the test's folder, whose category folders are there.
  tov::test::RunningProgram start_here() const {
    fs::create_directories(dir_.path() / "downloads" / "Compressed");
    return start({{"XDG_DOWNLOAD_DIR", (dir_.path() / "downloads").string()}});
  }
  static bool still_running(tov::test::RunningProgram& program) { return !program.wait_for(1500ms); }
  int copies_ = 0;
};

TEST_F(ClipboardProgram, WithTheWatchOnACopiedAddressIsAddedAndTheOneThereAtTheStartIsNot) {
  write(true);
  // On the clipboard before the start: the watch's first read only learns
  // it, and xclip ends once that read has been answered.
  auto there = copy("http://127.0.0.1:9/files/there-before.zip", 1);
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  ASSERT_TRUE(there.wait_for(30s)) << "the program never read the clipboard\n" << log();

  // Several addresses copied together are not one address: nothing is
  // added for them (a URL parser reads the text as one address whose path
  // holds the spaces).
  auto several = copy("http://127.0.0.1:9/files/one.zip http://127.0.0.1:9/files/two.zip\n", 1);
  ASSERT_TRUE(several.wait_for(30s)) << "the program never read the clipboard\n" << log();

  auto copied = copy("  http://127.0.0.1:9/files/copied-later.zip\n");
  auto info = wait_window(k_clipboard_info_title);
  ASSERT_TRUE(info) << "the copied address was not added\n" << log();
  keep(settled(*info), "clipboard_watch_added");
  EXPECT_EQ(windows_titled(k_clipboard_info_title), 1) << "only the copied address is added";
  // Its default button adds the download to the list.
  keys(*info, "Return");
  EXPECT_TRUE(gone(k_clipboard_info_title));
  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 1u);
  EXPECT_EQ(saved->items[0].url, "http://127.0.0.1:9/files/copied-later.zip");
}

TEST_F(ClipboardProgram, TheBlankVideoWindowOpensWithTheClipboardsAddress) {
  write(false);
  const std::string address = "https://127.0.0.1:9/watch?v=copied";
  auto owner = copy(address);
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  auto run = tov::test::run_program({tov::test::k_main_program.string(), "--show", "video-page"},
                                    tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                         {"TOV_DATA_DIR", data().string()},
                                                         {"ASAN_OPTIONS", "detect_leaks=0"}}),
                                    20s);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  auto video = wait_window(k_clipboard_video_title);
  ASSERT_TRUE(video) << log();
  keep(settled(*video), "clipboard_video_window");
  // The field has the focus: its whole text goes back to the clipboard.
  keys(*video, "ctrl+a ctrl+c");
  EXPECT_TRUE(tov::test::wait_until([&] { return pasted() == address; }, 20s)) << pasted();
  keys(*video, "Escape");
  EXPECT_TRUE(gone(k_clipboard_video_title));
  (void)close(program, *main);
}

// "Add batch download from clipboard" from the Tasks menu, by its keys:
// the address box opens with the copied text only when it is a whole
// address of a scheme the downloads take; the caret is in the box, so a
// key typed there lands after what it holds.
TEST_F(ClipboardProgram, TheBatchWindowTakesOnlyAWholeAddressFromTheClipboard) {
  write(false);
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  struct Case {
    const char* name;
    std::string copied;
    std::string box;
  } cases[] = {
      {"whole_address", "http://127.0.0.1:9/pics/img*.jpg", "http://127.0.0.1:9/pics/img*.jpg"},
      {"host_without_scheme", "example.com/pics/img*.jpg", ""},
      {"magnet", "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", ""},
      {"file_address", "file:///tmp/img*.jpg", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owner = copy(c.copied);
    ASSERT_TRUE(tov::test::wait_until([&] { return pasted() == c.copied; }, 20s)) << pasted();
    focus();
    xdotool("key --delay 60 alt+t");
    ASSERT_TRUE(tov::test::wait_until([&] { return viewable(tov::test::k_menu_title); }, 20s)) << log();
    xdotool("key --delay 60 c");
    auto batch = wait_window("Batch download");
    ASSERT_TRUE(batch) << log();
    keep(settled(*batch), fmt::format("clipboard_batch_{}", c.name));
    keys(*batch, "End x ctrl+a ctrl+c");
    EXPECT_TRUE(tov::test::wait_until([&] { return pasted() == c.box + "x"; }, 20s)) << pasted();
    keys(*batch, "Escape");
    EXPECT_TRUE(gone("Batch download"));
  }
  (void)close(program, *main);
}

// A program that holds the clipboard and never answers (one that hangs)
// costs a read of it its wait, not the window: Add URL, which reads the
// clipboard as it opens, opens all the same, and the window thread is
// never held.
TEST_F(ClipboardProgram, AClipboardOwnerThatNeverAnswersDoesNotHoldTheWindow) {
  write(false);
  const std::string address = "http://127.0.0.1:9/held.bin";
  auto owner = copy(address);
  ASSERT_TRUE(tov::test::wait_until([&] { return pasted() == address; }, 20s)) << pasted();
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  ASSERT_EQ(::kill(owner.pid(), SIGSTOP), 0);
  click(*main, 32, 50); // Add URL
  auto add = wait_window(k_clipboard_add_title);
  ::kill(owner.pid(), SIGCONT);
  ASSERT_TRUE(add) << log();
  keep(settled(*add), "clipboard_owner_hung_add_url");
  EXPECT_FALSE(log().find("the window stopped responding") != std::string::npos) << log();
  // What the program copies itself it pastes back from its own copy.
  type(*add, "http://127.0.0.1:9/a");
  keys(*add, "ctrl+a ctrl+c");
  EXPECT_TRUE(tov::test::wait_until([&] { return pasted() == "http://127.0.0.1:9/a"; }, 20s)) << pasted();
  keys(*add, "ctrl+a BackSpace ctrl+v ctrl+v ctrl+a ctrl+c");
  EXPECT_TRUE(
      tov::test::wait_until([&] { return pasted() == "http://127.0.0.1:9/ahttp://127.0.0.1:9/a"; }, 20s))
      << pasted();
  keys(*add, "Escape");
  EXPECT_TRUE(gone(k_clipboard_add_title));
  (void)close(program, *main);
}

// Programs that ask for the clipboard and end before the answer comes (a
// clipboard tool closed at once): the answer meets a window that is gone,
// which costs that answer alone. Before, the X error ended the program.
TEST_F(ClipboardProgram, AskersThatEndBeforeTheAnswerCostNothing) {
  write(false);
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  click(*main, 32, 50); // Add URL
  auto add = wait_window(k_clipboard_add_title);
  ASSERT_TRUE(add) << log();
  const std::string address = "http://127.0.0.1:9/kept.bin";
  type(*add, address);
  keys(*add, "ctrl+a ctrl+c");
  ASSERT_TRUE(tov::test::wait_until([&] { return pasted() == address; }, 20s)) << pasted();

  // Each asker: a window of its own asks for the clipboard's text, and the
  // window and its connection are gone before the owner can answer.
  const std::string askers = R"(
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 2 + [ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XConvertSelection.argtypes = [ctypes.c_void_p] + [ctypes.c_ulong] * 4 + [ctypes.c_ulong]
x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
for _ in range(int(sys.argv[1])):
    d = x.XOpenDisplay(None)
    w = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)
    x.XConvertSelection(d, x.XInternAtom(d, b"CLIPBOARD", 0), x.XInternAtom(d, b"UTF8_STRING", 0),
                        x.XInternAtom(d, b"ASKED", 0), w, 0)
    x.XDestroyWindow(d, w)
    x.XSync(d, 0)
    x.XCloseDisplay(d)
)";
  auto asking = tov::test::start_program({"python3", "-c", askers, "20"},
                                         tov::test::with_env({{"DISPLAY", *xvfb_.display()}}));
  auto asked = asking.wait_for(60s);
  ASSERT_TRUE(asked && asked->code == 0) << (asked ? asked->err : "the askers did not end");

  ASSERT_TRUE(still_running(program)) << program.err_so_far() << log();
  // The window answers still, and the clipboard is still the program's.
  EXPECT_EQ(pasted(), address);
  keys(*add, "End BackSpace 2 ctrl+a ctrl+c");
  EXPECT_TRUE(tov::test::wait_until([&] { return pasted() == "http://127.0.0.1:9/kept.bi2"; }, 20s))
      << pasted();
  keep(settled(*add), "clipboard_askers_gone_add_url");
  keys(*add, "Escape");
  EXPECT_TRUE(gone(k_clipboard_add_title));
  (void)close(program, *main);
}

} // namespace
