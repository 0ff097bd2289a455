// Drag and drop with the real `tolvane` on a private X server, against this
// test's own XDND source and target (another display connection, as another
// program would be): a link dropped on the main window opens "Download File
// Info" for it, a dropped .torrent file the torrent window, and a text
// without an address is refused while it is dragged; the drop-target window opens by its setting, takes
// a drop (the test hook's and a real one), lights up under a drag and opens
// its menu; a finished download dragged out of "Download complete" reaches
// the test's target as its file:// address, and a drag from its row in the
// list carries nothing. Under a window manager, the drop target's menu opens
// by a right click and each of its entries does its work whether the main
// window is shown or minimised.
// Every window is pictured and kept as test output.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/fit_cases.hpp"
#include "mainwin/main_window_program.hpp"
#include "platform/uri_list.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/window_manager.hpp"
#include "support/xdnd_peer.hpp"
#include "torrent/session.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::k_main_title;
using tov::test::XdndPeer;

constexpr std::string_view k_drop_info_title = "Download File Info";
constexpr std::string_view k_torrent_title = "Add torrent";
constexpr std::string_view k_notice_title = "Kestrun Download Manager";
constexpr std::string_view k_drop_target_title = "Tolvane drop target";
constexpr std::string_view k_drop_complete_title = "Download complete";
constexpr std::string_view k_add_url_title = "Enter new address to download";
constexpr std::string_view k_hover_text_title = "tolvane hover text";
// The first row of the list in the classic look, in window points.
constexpr int k_row_x = 290;
constexpr int k_first_row_y = 125;

std::string utf16le(std::string_view ascii) {
  std::string bytes;
  for (char c : ascii) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  return bytes;
}

const tov::test::Look k_looks[] = {
    {"classic_light", "classic", false, false},
    {"classic_dark", "classic", false, true},
    {"design_light", "oressa", false, false},
    {"design_dark", "oressa", false, true},
};

class DropProgram : public tov::test::MainWindowProgram {
protected:
  void SetUp() override {
    MainWindowProgram::SetUp();
    if (IsSkipped())
      return;
    fs::create_directories(nginx_.root());
    std::ofstream(nginx_.root() / "file.bin", std::ios::binary) << std::string(4096, 'x');
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
    peer_.emplace(*xvfb_.display());
    ASSERT_TRUE(peer_->ok());
  }

  std::string address(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", nginx_.port(), path);
  }
  fs::path downloads() const { return dir_.path() / "downloads"; }

  void write(const tov::test::Look& look, bool drop_target, std::vector<tov::model::Item> items = {}) const {
    tov::store::ListFile list = fixture_list(look);
    list.items = std::move(items);
    list.next_id = list.items.size() + 1;
    list.settings.drop_target = drop_target;
    list.settings.show_complete = true;
    write_list(list);
  }
  tov::test::RunningProgram start_here(std::vector<std::pair<std::string, std::string>> env = {}) const {
    fs::create_directories(downloads());
    env.emplace_back("XDG_DOWNLOAD_DIR", downloads().string());
    return start(std::move(env));
  }
  static unsigned long xid(const std::string& id) { return std::stoul(id, nullptr, 16); }

  // Window `id`'s place and size on the screen, and the screen's size.
  struct ScreenBox {
    int x = 0, y = 0, width = 0, height = 0;
    int screen_width = 0, screen_height = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
  };
  std::optional<ScreenBox> screen_box(const std::string& id) const {
    Display* display = XOpenDisplay(xvfb_.display()->c_str());
    if (!display)
      return std::nullopt;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, xid(id), &attributes);
    ScreenBox box;
    ::Window child = 0;
    XTranslateCoordinates(display, xid(id), DefaultRootWindow(display), 0, 0, &box.x, &box.y, &child);
    box.width = attributes.width;
    box.height = attributes.height;
    box.screen_width = DisplayWidth(display, DefaultScreen(display));
    box.screen_height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
    return box;
  }
  // Whether window `id` lies wholly on the display's screen.
  bool on_the_screen(const std::string& id) const {
    const auto box = screen_box(id);
    return box && box->x >= 0 && box->y >= 0 && box->x + box->width <= box->screen_width &&
           box->y + box->height <= box->screen_height;
  }
  // The root window, for pictures of the whole screen.
  std::string screen() const {
    Display* display = XOpenDisplay(xvfb_.display()->c_str());
    const std::string id = display ? fmt::format("{:#x}", DefaultRootWindow(display)) : std::string();
    if (display)
      XCloseDisplay(display);
    return id;
  }
  // The drop target turned on from the Tasks menu, with the keys.
  void turn_on_drop_target(const std::string& main) const {
    ASSERT_TRUE(tov::test::wait_until(
        [&] {
          keys(main, "alt+t");
          return tov::test::wait_until([&] { return viewable(tov::test::k_menu_title); }, 3s);
        },
        20s))
        << log();
    keys(main, "d");
  }

  // A finished download whose file is on disk.
  tov::model::Item finished(const fs::path& file) const {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "finished bytes";
    tov::model::Item item =
        tov::test::fixture_item(1, file.filename().string(), tov::model::DownloadStatus::complete, 14, 14);
    item.url = address("/files/" + file.filename().string());
    item.dest = file;
    return item;
  }

  // Presses on (x, y) of window `id`, moves until the program says its drag
  // began, then lets go over the test's target: what the target received.
  std::vector<std::string> drag_to_target(const std::string& id, int x, int y) {
    const unsigned long target = peer_->open_target(1000, 560, 200, 160);
    EXPECT_NE(target, 0u);
    xdotool(fmt::format("mousemove --window {} {} {} mousedown 1 mousemove_relative 12 4 sleep 0.1 "
                        "mousemove_relative 12 4",
                        id, x, y));
    const bool began =
        tov::test::wait_until([&] { return log().find("drag out: started") != std::string::npos; }, 20s);
    EXPECT_TRUE(began) << log();
    xdotool("mousemove 1080 620 sleep 0.2 mousemove 1100 640");
    EXPECT_TRUE(tov::test::wait_until([&] { return peer_->entered(); }, 20s)) << log();
    xdotool("sleep 0.2 mouseup 1");
    EXPECT_TRUE(tov::test::wait_until([&] { return !peer_->dropped().empty(); }, 20s)) << log();
    return peer_->dropped();
  }

  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      location /files/ { alias {root}/; }
    })"};
  std::optional<XdndPeer> peer_;
};

TEST_F(DropProgram, ALinkATorrentAndAPlainTextDroppedOnTheMainWindow) {
  write(k_looks[0], false);
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();

  // A browser's link: its address form, its uri-list and its text.
  const std::string link = address("/files/file.bin");
  auto dropped = peer_->drop_on(xid(*main), {{"text/x-moz-url", utf16le(link + "\nThe file")},
                                             {"text/uri-list", link + "\r\n"},
                                             {"UTF8_STRING", link}});
  ASSERT_TRUE(dropped) << log();
  EXPECT_TRUE(dropped->accepted);
  EXPECT_TRUE(dropped->finished);
  ASSERT_FALSE(dropped->asked.empty());
  EXPECT_EQ(dropped->asked.front(), "text/x-moz-url");
  auto info = wait_window(k_drop_info_title);
  ASSERT_TRUE(info) << log();
  keep(settled(*info), "drop_link_file_info");
  keys(*info, "Escape");
  EXPECT_TRUE(gone(k_drop_info_title));

  // A .torrent file from a file manager.
  const fs::path seed = dir_.path() / "seed";
  fs::create_directories(seed / "album");
  std::ofstream(seed / "album" / "notes.txt") << "liner notes";
  auto made = tov::torrent::make_torrent(seed / "album");
  ASSERT_TRUE(made) << made.error().message();
  const fs::path torrent = dir_.path() / "my album.torrent";
  std::ofstream(torrent, std::ios::binary) << made->first;
  dropped = peer_->drop_on(xid(*main), {{"text/uri-list", tov::platform::file_uri(torrent) + "\r\n"}});
  ASSERT_TRUE(dropped && dropped->finished) << log();
  auto torrent_window = wait_window(k_torrent_title);
  ASSERT_TRUE(torrent_window) << log();
  keep(settled(*torrent_window), "drop_torrent_window");
  keys(*torrent_window, "Escape");
  EXPECT_TRUE(gone(k_torrent_title));

  // Words without an address: the drag is refused while it goes on (its
  // text read then), and its drop takes nothing and opens nothing.
  dropped = peer_->drop_on(xid(*main), {{"UTF8_STRING", "a few words"}, {"text/plain", "a few words"}});
  ASSERT_TRUE(dropped) << log();
  EXPECT_FALSE(dropped->accepted);
  EXPECT_FALSE(dropped->finished);
  EXPECT_EQ(dropped->asked, std::vector<std::string>{"UTF8_STRING"});
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(gone(k_notice_title));
  keep(settled(*main), "drop_text_refused");

  // What no drop carries is refused at once.
  const auto refused = peer_->enter(xid(*main), {{"image/png", "\x89PNG"}});
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);
  peer_->leave();
  EXPECT_NE(log().find("drop of 1 item(s) on the main window"), std::string::npos) << log();
  (void)close(program, *main);
}

// One look a case, each on a program of its own.
class DropInLook : public DropProgram, public testing::WithParamInterface<tov::test::Look> {};

INSTANTIATE_TEST_SUITE_P(Looks, DropInLook, testing::ValuesIn(k_looks),
                         [](const testing::TestParamInfo<tov::test::Look>& info) {
                           return std::string(info.param.name);
                         });

TEST_P(DropInLook, TheDropTargetWindowOpensTakesDropsAndShowsItsMenu) {
  const tov::test::Look& look = GetParam();
  write(look, true);
  const std::string link = address("/files/file.bin");
  // Off-screen runs (for the test drop) put the windows where the screen
  // shows them, so that they are pictured.
  auto program =
      start_here({{"TOV_OFFSCREEN", "1"}, {"TOV_OFFSCREEN_AT", "200,150"}, {"TOV_TEST_DROP", link}});
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  auto target = wait_window(k_drop_target_title);
  ASSERT_TRUE(target) << log();
  EXPECT_TRUE(tov::test::wait_until(
      [&] { return log().find(fmt::format("test drop: {} (effect 1)", link)) != std::string::npos; }, 20s))
      << log();
  auto info = wait_window(k_drop_info_title);
  ASSERT_TRUE(info) << log();
  keys(*info, "Escape");
  EXPECT_TRUE(gone(k_drop_info_title));
  keep(settled(*target), fmt::format("drop_target_{}", look.name));

  // A drag of words without an address is refused while it is over it.
  const auto words = peer_->enter(xid(*target), {{"UTF8_STRING", "no address here"}});
  ASSERT_TRUE(words);
  EXPECT_FALSE(*words);
  peer_->leave();
  // A drag of a link over it lights it up; its drop is handled as the main
  // window's.
  const auto accepted = peer_->enter(xid(*target), {{"UTF8_STRING", "get " + link + " now"}});
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(*accepted);
  keep(settled(*target), fmt::format("drop_target_hover_{}", look.name));
  auto dropped = peer_->drop();
  ASSERT_TRUE(dropped && dropped->finished) << log();
  auto dropped_info = wait_window(k_drop_info_title);
  ASSERT_TRUE(dropped_info) << log();
  keys(*dropped_info, "Escape");
  EXPECT_TRUE(gone(k_drop_info_title));

  auto run = tov::test::run_program({tov::test::k_main_program.string(), "--show", "drop-target-menu"},
                                    tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                         {"TOV_DATA_DIR", data().string()},
                                                         {"ASAN_OPTIONS", "detect_leaks=0"}}),
                                    20s);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  auto menu = wait_window(tov::test::k_menu_title);
  ASSERT_TRUE(menu) << log();
  // Opened beside the target at the screen's edge, it is kept on the screen.
  EXPECT_TRUE(on_the_screen(*menu));
  keep(settled(*menu), fmt::format("drop_target_menu_{}", look.name));
  keys(*menu, "Escape");
  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->settings.drop_target);
}

// The drop target's menu belongs to the drop target: a right click on it
// opens the menu beside it also while the main window is minimised (when
// the entry that brings the main window back is the one needed), and each
// entry carries out its command either way.
TEST_F(DropProgram, TheDropTargetsMenuWorksWithTheMainWindowShownOrMinimised) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  write(k_looks[0], false);
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  const auto iconic = [&] {
    return tov::test::output_of(fmt::format("xprop -display {} -id {} WM_STATE", *xvfb_.display(), *main))
               .find("Iconic") != std::string::npos;
  };
  // The whole screen, where the menu shows beside the drop target.
  const std::string screen = this->screen();
  ASSERT_FALSE(screen.empty());
  const auto count = [&](std::string_view line) {
    const std::string text = log();
    std::size_t n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
      ++n;
    return n;
  };
  struct Row {
    const char* name;
    bool minimised;
    const char* entry; // none: a double click on the drop target itself
    int entry_y;       // the entry's middle in the menu window
    const char* logged;
  };
  // The menu's rows: "Show Kestrun Download Manager", "Add new download", a
  // separator, "Hide drop target".
  const Row rows[] = {
      {"minimised_show_main", true, "Show Kestrun Download Manager", 14, "command ShowMain"},
      {"minimised_add", true, "Add new download", 36, "command AddUrl"},
      {"minimised_hide", true, "Hide drop target", 67, "command ToggleDropTarget"},
      {"minimised_double_click", true, nullptr, 0, "command ShowMain"},
      {"shown_show_main", false, "Show Kestrun Download Manager", 14, "command ShowMain"},
      {"shown_add", false, "Add new download", 36, "command AddUrl"},
      {"shown_hide", false, "Hide drop target", 67, "command ToggleDropTarget"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!viewable(k_drop_target_title)) {
      turn_on_drop_target(*main);
      if (HasFatalFailure())
        return;
    }
    auto target = wait_window(k_drop_target_title);
    ASSERT_TRUE(target) << log();
    ASSERT_TRUE(gone(tov::test::k_menu_title));
    if (row.minimised) {
      xdotool("windowminimize " + *main);
      ASSERT_TRUE(tov::test::wait_until(iconic)) << log();
    }
    const std::size_t before = count(row.logged);
    if (row.entry) {
      auto menu = right_click_menu(*target, 28, 28, 2s);
      ASSERT_TRUE(menu) << "no menu within 2 s\n" << log();
      EXPECT_TRUE(on_the_screen(*menu));
      keep(settled(*menu), fmt::format("drop_target_own_menu_{}", row.name));
      keep(settled(screen), fmt::format("drop_target_own_menu_{}_screen", row.name));
      click(*menu, 40, row.entry_y);
    } else {
      xdotool(fmt::format("mousemove --window {} 28 28 sleep 0.1 click --repeat 2 --delay 80 1", *target));
    }
    const std::string_view entry = row.entry ? row.entry : "Show Kestrun Download Manager";
    EXPECT_TRUE(tov::test::wait_until([&] { return count(row.logged) > before; }, 10s)) << entry << "\n"
                                                                                        << log();
    EXPECT_TRUE(gone(tov::test::k_menu_title));
    if (entry == "Show Kestrun Download Manager") {
      EXPECT_TRUE(tov::test::wait_until([&] { return !iconic() && viewable(tov::test::k_main_title); }))
          << log();
      EXPECT_NE(
          tov::test::output_of(fmt::format("xprop -display {} -id {} WM_STATE", *xvfb_.display(), *main))
              .find("Normal"),
          std::string::npos);
      // In front: the window manager's active window.
      EXPECT_TRUE(tov::test::wait_until([&] {
        const std::string active =
            tov::test::output_of(fmt::format("xprop -display {} -root _NET_ACTIVE_WINDOW", *xvfb_.display()));
        const std::size_t at = active.find("# ");
        return at != std::string::npos && std::stoul(active.substr(at + 2), nullptr, 16) == xid(*main);
      })) << log();
      keep(settled(*main), fmt::format("drop_target_own_menu_{}_after", row.name));
    } else if (entry == "Add new download") {
      auto added = wait_window(k_add_url_title);
      ASSERT_TRUE(added) << log();
      keep(settled(*added), fmt::format("drop_target_own_menu_{}_after", row.name));
      keys(*added, "Escape");
      EXPECT_TRUE(gone(k_add_url_title));
    } else {
      EXPECT_TRUE(gone(k_drop_target_title)) << log();
    }
    // The next row starts from the main window shown.
    if (iconic())
      xdotool("windowactivate --sync " + *main);
    ASSERT_TRUE(tov::test::wait_until([&] { return !iconic() && viewable(tov::test::k_main_title); }))
        << log();
  }
  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->settings.drop_target) << "hidden by its menu last";
}

// The drop target's square is far narrower than its hover text: resting the
// pointer on it shows the whole sentence beside the pointer, in a window of
// its own that stays on the screen, also with the square in the screen's
// corner.
TEST_F(DropProgram, TheDropTargetsHoverTextShowsWholeBesideThePointer) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  const std::string root = screen();
  ASSERT_FALSE(root.empty());
  const auto whole_screen = screen_box(root);
  ASSERT_TRUE(whole_screen);
  struct Row {
    const char* name;
    std::optional<tov::settings::ScreenPoint> place; // the square's, none for its first place
    std::uint16_t interface_size;
    const tov::test::Look& look;
  };
  const int right = whole_screen->screen_width - 60, bottom = whole_screen->screen_height - 60;
  const Row rows[] = {
      {"first_place", std::nullopt, 100, k_looks[0]},
      {"right_edge", tov::settings::ScreenPoint{right, 100}, 100, k_looks[0]},
      {"bottom_right_corner", tov::settings::ScreenPoint{right, bottom}, 100, k_looks[0]},
      {"bottom_right_corner_150_design_dark", tov::settings::ScreenPoint{right - 30, bottom - 30}, 150,
       k_looks[3]},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    tov::store::ListFile list = fixture_list(row.look);
    list.items.clear();
    list.next_id = 1;
    list.settings.drop_target = false;
    list.settings.drop_target_pos = row.place;
    list.settings.interface_size = row.interface_size;
    write_list(list);
    const fs::path audit = dir_.path() / fmt::format("fit-audit-{}.txt", row.name);
    auto program = start_here({{"TOV_FIT_AUDIT", audit.string()}});
    auto main = wait_for_main();
    ASSERT_TRUE(main) << program.err_so_far() << log();
    turn_on_drop_target(*main);
    if (HasFatalFailure())
      return;
    auto target = wait_window(k_drop_target_title);
    ASSERT_TRUE(target) << log();
    ASSERT_TRUE(tov::test::wait_until([&] { return gone(tov::test::k_menu_title); }));
    const auto square = screen_box(*target);
    ASSERT_TRUE(square);
    // The pointer comes onto the square and rests there.
    xdotool(fmt::format("mousemove --window {0} 20 20 sleep 0.2 mousemove --window {0} 28 28", *target));
    const int pointer_x = square->x + 28, pointer_y = square->y + 28;
    ASSERT_TRUE(square->contains(pointer_x, pointer_y));
    const bool shown = tov::test::wait_until([&] { return viewable(k_hover_text_title); }, 5s);
    keep(settled(root), fmt::format("drop_target_hover_text_{}_screen", row.name));
    // The sentence is painted whole wherever it is painted.
    std::streamoff read = 0;
    for (const std::string& line : tov::test::audit_lines_since(audit, read))
      EXPECT_EQ(line.find("Drag links here"), std::string::npos) << line;
    ASSERT_TRUE(shown) << "no hover text window within 5 s\n" << log();
    const auto tip_id = window_titled(k_hover_text_title);
    ASSERT_TRUE(tip_id);
    const tov::text::RgbaImage picture = settled(*tip_id);
    keep(picture, fmt::format("drop_target_hover_text_{}", row.name));
    // Framed on all four sides, filled to its last pixel.
    ASSERT_GT(picture.width, 4);
    const int middle = picture.height / 2;
    EXPECT_EQ(picture.at(0, middle), picture.at(picture.width - 1, middle)) << "the edges";
    EXPECT_EQ(picture.at(1, middle), picture.at(picture.width - 2, middle)) << "the fill";
    EXPECT_EQ(picture.at(1, 0), picture.at(1, picture.height - 1)) << "the edges";
    const auto tip = screen_box(*tip_id);
    ASSERT_TRUE(tip);
    // "Drag links here to download them" in one line of the body font, at
    // the interface's size.
    const double size = row.interface_size / 100.0;
    EXPECT_GE(tip->width, 150 * size) << tip->width << "x" << tip->height;
    EXPECT_GT(tip->width, 2 * square->width);
    EXPECT_LT(tip->height, 50 * size) << "one line";
    EXPECT_TRUE(on_the_screen(*tip_id)) << tip->x << "," << tip->y;
    // Beside the pointer, not over it.
    EXPECT_FALSE(tip->contains(pointer_x, pointer_y)) << tip->x << "," << tip->y;
    EXPECT_LT(std::abs(tip->x - pointer_x), tip->width + 40);
    EXPECT_LT(std::abs(tip->y - pointer_y), tip->height + 40);
    // The pointer leaves: the hover text goes with it.
    xdotool(fmt::format("mousemove {} {}", whole_screen->screen_width / 3, whole_screen->screen_height / 2));
    EXPECT_TRUE(gone(k_hover_text_title)) << log();
    ASSERT_TRUE(close(program, *main));
  }
}

// The test hook's drop stands for a text drop: bytes that are not UTF-8
// text are no drop at all. Nothing is opened for them, and the window
// still takes a real drop after.
TEST_F(DropProgram, ATestDropThatIsNotUtf8IsNoDrop) {
  write(k_looks[0], true);
  const std::string link = address("/files/file.bin");
  auto program = start_here(
      {{"TOV_OFFSCREEN", "1"}, {"TOV_OFFSCREEN_AT", "200,150"}, {"TOV_TEST_DROP", link + "?\xff\xfe"}});
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  auto target = wait_window(k_drop_target_title);
  ASSERT_TRUE(target) << log();
  // The hook runs in the frame the window opens in; a real drop after it
  // is handled, and is the only one.
  auto dropped = peer_->drop_on(xid(*target), {{"UTF8_STRING", link}});
  ASSERT_TRUE(dropped && dropped->finished) << log();
  auto info = wait_window(k_drop_info_title);
  ASSERT_TRUE(info) << log();
  keys(*info, "Escape");
  EXPECT_TRUE(gone(k_drop_info_title)) << "one window, for the real drop only";
  EXPECT_NE(log().find("drop of 1 item(s) on the drop target"), std::string::npos) << log();
  EXPECT_EQ(log().find("test drop:"), std::string::npos) << log();
  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->items.empty()) << "the info window was closed without adding";
}

// Rows stay in the list: a drag that starts on a finished download's row
// over another program's window carries nothing out and moves nothing; the
// press only selected the row. (Finished files are dragged out from
// "Download complete", below.)
TEST_F(DropProgram, ADragFromAFinishedRowCarriesNothingOutAndMovesNothing) {
  const fs::path first = downloads() / "report 100%.pdf";
  const fs::path second = downloads() / "notes.txt";
  tov::model::Item later = finished(second);
  later.id = 2;
  write(k_looks[0], false, {finished(first), later});
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  const unsigned long target = peer_->open_target(1000, 560, 200, 160);
  ASSERT_NE(target, 0u);
  xdotool(fmt::format("mousemove --window {} {} {} mousedown 1 mousemove_relative 12 4 sleep 0.1 "
                      "mousemove_relative 12 30 sleep 0.2 mousemove 1080 620 sleep 0.2 mousemove 1100 640 "
                      "sleep 0.2 mouseup 1",
                      *main, k_row_x, k_first_row_y));
  keep(settled(*main), "drag_from_list_row_after");
  EXPECT_FALSE(peer_->entered()) << log();
  EXPECT_TRUE(peer_->dropped().empty());
  EXPECT_EQ(log().find("drag out"), std::string::npos) << log();
  EXPECT_TRUE(fs::exists(first));
  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 2u);
  EXPECT_EQ(saved->items[0].dest, first);
  EXPECT_EQ(saved->items[1].dest, second);
}

TEST_F(DropProgram, TheDownloadCompleteWindowDragsItsFileOut) {
  write(k_looks[0], false);
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  // A download added by a drop and started from "Download File Info" ends
  // in "Download complete".
  const std::string link = address("/files/file.bin");
  auto dropped = peer_->drop_on(xid(*main), {{"UTF8_STRING", link}});
  ASSERT_TRUE(dropped && dropped->finished) << log();
  auto info = wait_window(k_drop_info_title);
  ASSERT_TRUE(info) << log();
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        std::error_code ec;
        return fs::file_size(downloads() / "file.bin", ec) == 4096;
      },
      30s))
      << log();
  keys(*info, "Return");
  auto complete = wait_window(k_drop_complete_title);
  ASSERT_TRUE(complete) << log();
  keep(settled(*complete), "drag_out_complete_window");
  // The drag handle beside "Don't show this dialog again" is where it is
  // dragged from.
  const std::vector<std::string> received = drag_to_target(*complete, 427, 197);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received.front(), tov::platform::file_uri(downloads() / "file.bin") + "\r\n");
  EXPECT_TRUE(viewable(k_drop_complete_title));
  keys(*complete, "Escape");
  (void)close(program, *main);
}

} // namespace
