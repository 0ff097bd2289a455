// The real `tolvane` on a private X server with a list of every status,
// long and right-to-left names and huge sizes: the main window in the
// classic look and in the design-system shell, light and dark, compared
// with reference pictures (every picture kept as test output); the menu bar
// opened by its access keys, a menu entry carried out, the zoom keys
// changing the frame, and the list saved when the window closes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/store/list_file.hpp"
#include "app/text/png.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::output_of;

const fs::path k_main_program = fs::path(TOV_BIN_DIR) / "tolvane";
constexpr std::string_view k_main_title = "Kestrun Download Manager 0.5.2";
constexpr std::string_view k_menu_title = "tolvane menu 0";

// llvmpipe's rounding may differ by a step or two between versions.
constexpr int k_tolerance = 8;

tov::model::Item item(std::uint64_t id, std::string name, tov::model::DownloadStatus status,
                      std::optional<std::uint64_t> size, std::uint64_t downloaded) {
  tov::model::Item i;
  i.id = id;
  i.url = "https://downloads.example.com/" + std::to_string(id);
  i.file_name = name;
  i.dest = fs::path("/tmp/tolvane-fixture") / name;
  i.size = size;
  i.downloaded = downloaded;
  i.status = status;
  return i;
}

// Every status, a long name, right-to-left names, sizes past a petabyte.
std::vector<tov::model::Item> fixture_items() {
  using S = tov::model::DownloadStatus;
  std::vector<tov::model::Item> items;
  items.push_back(item(1, "ubuntu-24.04-desktop-amd64.iso", S::complete, 6'114'656'256, 6'114'656'256));
  items.push_back(item(2, "half-way.tar.xz", S::stopped, 734'003'200, 200'000'000));
  items.push_back(item(3, "waiting.zip", S::queued, std::nullopt, 0));
  items.push_back(item(4, "refused.bin", S::error, 1024, 0));
  items.push_back(
      item(5, "downloading-now.mkv", S::downloading, 18'446'744'073'709'551'000ULL, 4'000'000'000));
  items.push_back(item(6,
                       "a-very-long-file-name-that-goes-on-and-on-past-every-column-of-the-list-and-further"
                       "-still-so-that-it-must-be-cut.pdf",
                       S::stopped, 10, 5));
  items.push_back(item(7, "\u05e7\u05d5\u05d1\u05e5-\u05d1\u05e2\u05d1\u05e8\u05d9\u05ea.zip", S::queued,
                       5'000'000'000'000'000ULL, 0));
  items.push_back(item(8, "\u0645\u0644\u0641-\u0639\u0631\u0628\u064a.rar", S::complete,
                       1'099'511'627'776ULL, 1'099'511'627'776ULL));
  return items;
}

struct Look {
  std::string_view name;
  std::string_view theme;
  bool workspace;
  bool dark;
};

class MainWindowProgram : public testing::Test {
protected:
  void SetUp() override {
    if (!xvfb_.display())
      GTEST_SKIP() << "Xvfb did not start";
  }

  fs::path data() const { return dir_.path() / "data"; }

  void write_list(const Look& look) const {
    tov::store::ListFile list;
    list.items = fixture_items();
    list.next_id = 9;
    list.settings.theme = std::string(look.theme);
    list.settings.kestrun_workspace = look.workspace;
    list.settings.always_dark = look.dark;
    list.settings.language_asked = true;
    list.settings.language = "en";
    const std::vector<tov::model::Item>& items = list.items;
    const tov::store::ListView view{list.next_id,           items,         list.columns,
                                    list.workspace_columns, list.settings, list.queues};
    fs::create_directories(data());
    auto bytes = tov::store::serialize_list(data() / "downloads.json", view);
    ASSERT_TRUE(bytes);
    std::ofstream(data() / "downloads.json") << *bytes;
  }

  tov::test::RunningProgram start() const {
    auto options = tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                        {"TOV_DATA_DIR", data().string()},
                                        {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                        {"TOV_LOG", "debug"},
                                        {"ASAN_OPTIONS", "detect_leaks=0"}});
    return tov::test::start_program({k_main_program.string()}, options);
  }

  std::string log() const { return tov::test::read_file(data() / "logs" / "tov.log"); }

  std::optional<std::string> window_titled(std::string_view title) const {
    const std::string tree = output_of(fmt::format("xwininfo -display {} -root -tree", *xvfb_.display()));
    const std::regex line(fmt::format(R"((0x[0-9a-f]+) "{}")", title));
    std::smatch match;
    if (std::regex_search(tree, match, line))
      return match[1].str();
    return std::nullopt;
  }
  bool viewable(std::string_view title) const {
    auto id = window_titled(title);
    return id &&
           output_of(fmt::format("xwininfo -display {} -id {}", *xvfb_.display(), *id)).find("IsViewable") !=
               std::string::npos;
  }
  std::optional<std::string> wait_for_main() const {
    if (!tov::test::wait_until(
            [&] { return viewable(k_main_title) && log().find("first frame drawn") != std::string::npos; },
            30s))
      return std::nullopt;
    return window_titled(k_main_title);
  }
  void xdotool(const std::string& args) const {
    xvfb_.xdotool(args);
  }
  void focus() const { xdotool(fmt::format("search --sync --name '^{}$' windowfocus --sync", k_main_title)); }

  tov::text::RgbaImage grab(const std::string& id) const {
    Display* display = XOpenDisplay(xvfb_.display()->c_str());
    const ::Window xid = std::stoul(id, nullptr, 16);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, xid, &attributes);
    // From the screen, so that the menu windows over it are in the picture.
    const ::Window root = DefaultRootWindow(display);
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, xid, root, 0, 0, &x, &y, &child);
    XImage* image = XGetImage(display, root, x, y, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    tov::text::RgbaImage out(attributes.width, attributes.height, tov::theme::Color{0, 0, 0, 255});
    if (image) {
      for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
          const unsigned long p = XGetPixel(image, x, y);
          out.at(x, y) = tov::theme::Color{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), 255};
        }
      XDestroyImage(image);
    }
    XCloseDisplay(display);
    return out;
  }
  // Two grabs a moment apart that agree: the frame has settled.
  tov::text::RgbaImage settled(const std::string& id) const {
    tov::text::RgbaImage last = grab(id);
    for (int tries = 0; tries < 20; ++tries) {
      std::this_thread::sleep_for(300ms);
      tov::text::RgbaImage now = grab(id);
      auto d = tov::text::max_channel_difference(now, last);
      if (d && *d == 0)
        return now;
      last = std::move(now);
    }
    return last;
  }
  // Kept as output; compared with the reference of the same name.
  void check(const tov::text::RgbaImage& image, const std::string& name) const {
    const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / (name + ".png");
    fs::create_directories(out.parent_path());
    ASSERT_TRUE(tov::text::write_png(out, image));
    const fs::path reference = fs::path(TOV_TESTS_DIR) / "mainwin" / "screens" / (name + ".png");
    auto want = tov::text::read_png(reference);
    ASSERT_TRUE(want) << "no reference " << reference << "; the screenshot is " << out;
    auto difference = tov::text::max_channel_difference(image, *want);
    ASSERT_TRUE(difference) << name << ": size differs";
    EXPECT_LE(*difference, k_tolerance) << name << ": see " << out;
  }

  void ask_to_close(const std::string& id) const {
    Display* display = XOpenDisplay(xvfb_.display()->c_str());
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(id, nullptr, 16);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(display);
  }

  // Closes the window; the list it saved.
  std::optional<tov::store::ListFile> close(tov::test::RunningProgram& program, const std::string& id) const {
    ask_to_close(id);
    auto run = program.wait_for(30s);
    EXPECT_TRUE(run);
    if (run)
      EXPECT_EQ(run->code, 0) << run->err;
    return tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json"));
  }

  tov::test::TempDir dir_;
  tov::test::Xvfb xvfb_;
};

TEST_F(MainWindowProgram, ClassicAndShellLooksLightAndDark) {
  const Look looks[] = {
      {"main_window_classic_light", "classic", false, false},
      {"main_window_classic_dark", "classic", false, true},
      {"main_window_shell_light", "oressa", true, false},
      {"main_window_shell_dark", "oressa", true, true},
  };
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    write_list(look);
    fs::remove(data() / "logs" / "tov.log");
    auto program = start();
    auto id = wait_for_main();
    ASSERT_TRUE(id) << program.err_so_far() << log();
    check(settled(*id), std::string(look.name));
    auto saved = close(program, *id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->items.size(), fixture_items().size()) << "the list is saved whole";
  }
}

TEST_F(MainWindowProgram, AccessKeysOpenMenusAndAnEntryRuns) {
  write_list({"", "classic", false, false});
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();

  // Alt+D opens "Downloads" as a popup window of its own; Escape closes it.
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        xdotool("key --delay 50 alt+d");
        return tov::test::wait_until([&] { return viewable(k_menu_title); }, 3s);
      },
      20s))
      << log();
  tov::text::RgbaImage open = settled(*id);
  check(open, "main_window_downloads_menu_open");
  xdotool("key --delay 50 Escape");
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(k_menu_title); }, 10s));

  // Alt alone opens the first menu.
  xdotool("key --delay 50 alt");
  EXPECT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 10s)) << "Alt alone";
  xdotool("key --delay 50 Escape");
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(k_menu_title); }, 10s));

  // Alt+H, then A: the Help menu's "About" entry runs and its window opens.
  xdotool("key --delay 50 alt+h");
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 10s));
  xdotool("key --delay 50 a");
  EXPECT_TRUE(tov::test::wait_until([&] { return viewable("About Kestrun Download Manager"); }, 10s))
      << log();
  EXPECT_NE(log().find("command About"), std::string::npos);
  close(program, *id);
}

TEST_F(MainWindowProgram, ZoomKeysChangeTheFrameAndTheSizeIsKept) {
  write_list({"", "classic", false, false});
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();
  const tov::text::RgbaImage normal = settled(*id);

  // Ctrl+plus twice (150 %), Ctrl+minus once: 125 %.
  xdotool("key --delay 80 ctrl+equal");
  xdotool("key --delay 80 ctrl+equal");
  xdotool("key --delay 80 ctrl+minus");
  std::this_thread::sleep_for(500ms);
  const tov::text::RgbaImage zoomed = settled(*id);
  check(zoomed, "main_window_classic_zoom_125");
  auto d = tov::text::max_channel_difference(zoomed, normal);
  ASSERT_TRUE(d);
  EXPECT_GT(*d, 0) << "the frame is drawn larger";

  auto saved = close(program, *id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.interface_size, 125);

  // The next start draws at the kept size; Ctrl+0 goes back to 100 %.
  fs::remove(data() / "logs" / "tov.log");
  auto again = start();
  id = wait_for_main();
  ASSERT_TRUE(id) << again.err_so_far();
  focus();
  check(settled(*id), "main_window_classic_zoom_125");
  xdotool("key --delay 80 ctrl+0");
  std::this_thread::sleep_for(500ms);
  auto back = tov::text::max_channel_difference(settled(*id), normal);
  ASSERT_TRUE(back);
  EXPECT_LE(*back, k_tolerance) << "back at 100 %";
  saved = close(again, *id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.interface_size, 100);
}

} // namespace

namespace {

TEST_F(MainWindowProgram, HidingTheCategoriesPanelFromTheViewMenuIsKept) {
  write_list({"", "classic", false, false});
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();
  const tov::text::RgbaImage with_panel = settled(*id);
  // View, then "Hide &categories".
  xdotool("key --delay 50 alt+v");
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 10s)) << log();
  xdotool("key --delay 50 c");
  ASSERT_TRUE(
      tov::test::wait_until([&] { return log().find("command ToggleCategories") != std::string::npos; }, 10s))
      << log();
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(k_menu_title); }, 10s));
  auto d = tov::text::max_channel_difference(settled(*id), with_panel);
  ASSERT_TRUE(d);
  EXPECT_GT(*d, k_tolerance) << "the panel is gone and the list takes its room";
  auto saved = close(program, *id);
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->settings.show_categories);
}

} // namespace
