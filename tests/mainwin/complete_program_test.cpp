// "Download complete" in the real `tolvane` on a private X server, brought
// up as a user does for a finished download (its address typed again with
// the duplicate rule "show the complete dialog"): the open-folder icon on
// its tile in the classic and design-system looks; "Open with..." on a
// desktop without a portal, whose own chooser lists the desktop's programs
// for the file's type (a data folder of the test's own) and starts the one
// picked; and two windows open one after the other, the second offset from
// the first instead of on top of it. Every window is pictured and kept as
// test output.
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/command_output.hpp"
#include "support/desktop_programs.hpp"
#include "support/latch.hpp"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view k_add_title = "Enter new address to download";
constexpr std::string_view k_complete_title = "Download complete";
constexpr std::string_view k_chooser_title = "Open with";

const tov::test::Look k_classic{"classic_light", "classic", false, false};
const tov::test::Look k_design{"design_light", "oressa", false, false};
const tov::test::Look k_design_dark{"design_dark", "oressa", false, true};

class CompleteProgram : public tov::test::MainWindowProgram {
protected:
  fs::path downloads() const { return dir_.path() / "downloads"; }
  static std::string address(std::uint64_t id) { return fmt::format("http://127.0.0.1:9/files/{}", id); }

  // The finished downloads 1 and 2 with their files, and the duplicate rule
  // that shows "Download complete" for an address added again.
  void write(const tov::test::Look& look) const {
    tov::store::ListFile list = fixture_list(look);
    list.items.clear();
    fs::create_directories(downloads());
    for (std::uint64_t id : {1, 2}) {
      const fs::path file = downloads() / fmt::format("notes-{}.tovtest", id);
      std::ofstream(file) << "notes " << id;
      tov::model::Item item =
          tov::test::fixture_item(id, file.filename().string(), tov::model::DownloadStatus::complete, 7, 7);
      item.url = address(id);
      item.dest = file;
      list.items.push_back(item);
    }
    list.next_id = 3;
    list.settings.duplicate_action = 3;
    write_list(list);
  }
  tov::test::RunningProgram start_here() const {
    // The program runs without a desktop bus, so without a portal: "Open
    // with..." shows its own chooser.
    return start(
        {{"XDG_DOWNLOAD_DIR", downloads().string()}, {"XDG_DATA_HOME", (dir_.path() / "share").string()}});
  }
  // The download's address typed into "Enter new address to download".
  void add_again(const std::string& main, std::uint64_t id) const {
    keys(main, "ctrl+n");
    auto dialog = wait_window(k_add_title);
    ASSERT_TRUE(dialog) << log();
    (void)settled(*dialog);
    type(*dialog, address(id));
    keys(*dialog, "Return");
    ASSERT_TRUE(gone(k_add_title)) << log();
  }
  // Every viewable window titled `title`.
  std::vector<std::string> windows_titled(std::string_view title) const {
    std::vector<std::string> ids;
    for (TitledWindow& window : titled_windows())
      if (window.viewable && window.title == title)
        ids.push_back(std::move(window.id));
    return ids;
  }
  // Where the window lies on the screen.
  std::pair<int, int> place(const std::string& id) const {
    Display* display = XOpenDisplay(xvfb_.display()->c_str());
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, std::stoul(id, nullptr, 16), DefaultRootWindow(display), 0, 0, &x, &y,
                          &child);
    XCloseDisplay(display);
    return {x, y};
  }
};

// How many pixels of the icon's square differ from its top-left one (the
// tile or the window behind the icon): none for an empty tile.
int icon_pixels(const tov::text::RgbaImage& image, int left, int top) {
  const auto at = [&](int x, int y) {
    return image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
  };
  const auto ground = at(left, top);
  int differing = 0;
  for (int y = top; y < top + 32; ++y)
    for (int x = left; x < left + 32; ++x)
      differing += at(x, y) != ground ? 1 : 0;
  return differing;
}

TEST_F(CompleteProgram, TheTileShowsTheOpenFolderInEveryLook) {
  struct Case {
    const tov::test::Look& look;
    int icon_x;
    int icon_y; // in the window (both looks keep the system's title bar)
  } cases[] = {{k_classic, 10, 11}, {k_design, 32, 30}, {k_design_dark, 32, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.look.name);
    write(c.look);
    auto program = start_here();
    auto main = wait_for_main();
    ASSERT_TRUE(main) << program.err_so_far() << log();
    focus();
    add_again(*main, 1);
    auto complete = wait_window(k_complete_title);
    ASSERT_TRUE(complete) << log();
    const tov::text::RgbaImage picture = settled(*complete);
    keep(picture, fmt::format("complete_icon_{}", c.look.name));
    EXPECT_GT(icon_pixels(picture, c.icon_x, c.icon_y), 100) << "the icon's square is empty";
    keys(*complete, "Escape");
    EXPECT_TRUE(gone(k_complete_title));
    (void)close(program, *main);
  }
}

TEST_F(CompleteProgram, OpenWithWithoutAPortalListsTheDesktopsProgramsAndStartsThePickedOne) {
  tov::test::DesktopPrograms desktop(dir_.path() / "share");
  ASSERT_TRUE(desktop.ok()) << "update-mime-database did not build the test's type";
  desktop.add("tov-editor", "Tov Editor");
  desktop.add("tov-viewer", "Tov Viewer");
  desktop.make_default("tov-editor");
  write(k_classic);
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  focus();
  add_again(*main, 1);
  auto complete = wait_window(k_complete_title);
  ASSERT_TRUE(complete) << log();
  // "Open with..." in the classic row of buttons.
  click(*complete, 115 + 45, 157 + 10);
  auto chooser = wait_window(k_chooser_title);
  ASSERT_TRUE(chooser) << log();
  EXPECT_TRUE(gone(k_complete_title));
  keep(settled(*chooser), "open_with_chooser");
  // The default program is first and selected; a click picks the second
  // row (the list starts 34 points down, 20 a row) and Enter opens it.
  click(*chooser, 100, 34 + 20 + 10);
  // The window shows the second row selected before Enter opens it: a key
  // that comes in the frame of the click would open the row selected before.
  keep(settled(*chooser), "open_with_chooser_second_row");
  keys(*chooser, "Return");
  EXPECT_TRUE(gone(k_chooser_title));
  const std::string file = (downloads() / "notes-1.tovtest").string();
  EXPECT_TRUE(tov::test::wait_until([&] { return desktop.started("tov-viewer") == file + "\n"; }, 20s))
      << desktop.started("tov-viewer") << "\n"
      << log();
  EXPECT_EQ(desktop.started("tov-editor"), "");
  (void)close(program, *main);
}

TEST_F(CompleteProgram, ASecondWindowOpensOffsetFromTheFirst) {
  write(k_classic);
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  focus();
  add_again(*main, 1);
  auto first = wait_window(k_complete_title);
  ASSERT_TRUE(first) << log();
  (void)settled(*first);
  add_again(*main, 2);
  std::vector<std::string> both;
  ASSERT_TRUE(tov::test::wait_until([&] { return (both = windows_titled(k_complete_title)).size() == 2; }))
      << log();
  const std::string second = both[0] == *first ? both[1] : both[0];
  (void)settled(second);
  keep(grab(*main), "complete_two_windows");
  const auto [x1, y1] = place(*first);
  const auto [x2, y2] = place(second);
  EXPECT_EQ(x2 - x1, 24) << x1 << "," << y1 << " then " << x2 << "," << y2;
  EXPECT_EQ(y2 - y1, 24) << x1 << "," << y1 << " then " << x2 << "," << y2;
  (void)close(program, *main);
}

} // namespace
