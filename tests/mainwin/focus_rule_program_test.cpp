// The real `tolvane` on a private X server with a window manager (openbox),
// started as a user starts it: the keyboard focus follows one rule. A
// window that answers the user's own action takes the focus (the "Create
// folder" question of "Download File Info", which the window manager keeps
// with the window that asked); one that comes from outside (an address, a
// torrent or a video page another program hands over) does not, while the
// user types in another window of ours. And only the window that holds the
// keyboard blinks a caret. The pictures are kept as test output.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ipc/client.hpp"
#include "ipc/envelope.hpp"
#include "mainwin/main_window_program.hpp"
#include "platform/run_command.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/window_manager.hpp"
#include "torrent/session.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FocusRuleProgram : public tov::test::MainWindowProgram {
protected:
  static constexpr std::string_view k_add_title = "Enter new address to download";
  static constexpr std::string_view k_info_title = "Download File Info";
  static constexpr std::string_view k_create_title = "Create folder";
  static constexpr std::string_view k_find_title = "Find file";
  static constexpr std::string_view k_torrent_title = "Add torrent";
  static constexpr std::string_view k_video_title = "Download video from a page";

  // The window that has the keyboard focus, as the X server tells it.
  std::string focused() const {
    std::string id = tov::test::output_of(fmt::format("DISPLAY={} xdotool getwindowfocus", *xvfb_.display()));
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
      id.pop_back();
    return id;
  }
  static std::string decimal(const std::string& hex_id) {
    return std::to_string(std::stoul(hex_id, nullptr, 16));
  }
  bool gets_focus(const std::string& hex_id) const {
    return tov::test::wait_until([&] { return focused() == decimal(hex_id); }, 20s);
  }
  // Typed and pressed wherever the focus is: no window is focused first.
  void type_here(std::string_view text) const { xdotool(fmt::format("type --delay 30 '{}'", text)); }
  void key_here(std::string_view key) const { xdotool(fmt::format("key --delay 60 {}", key)); }
  void start_empty() {
    tov::store::ListFile list = fixture_list({"classic_light", "classic", false, false});
    list.items.clear();
    list.next_id = 1;
    // A torrent window's session sends nothing beyond this machine.
    list.settings.torrent_dht = false;
    list.settings.torrent_lsd = false;
    list.settings.torrent_upnp = false;
    write_list(list);
  }
  // The program on an empty list, its main window focused; its id.
  std::optional<std::string> start_focused(std::optional<tov::test::RunningProgram>& program) {
    start_empty();
    program.emplace(start());
    auto main = wait_for_main();
    if (!main)
      return std::nullopt;
    focus();
    return gets_focus(*main) ? main : std::nullopt;
  }
  // The window `key` (pressed where the focus is) opens, once it has the
  // focus and has settled.
  std::optional<std::string> opened_by(std::string_view key, std::string_view title) const {
    key_here(key);
    auto id = wait_window(title);
    if (!id || !gets_focus(*id))
      return std::nullopt;
    (void)settled(*id);
    return id;
  }
  // A list with one finished download, of the file at `path`.
  void write_one_finished(const fs::path& path) const {
    tov::store::ListFile list = fixture_list({"classic_light", "classic", false, false});
    const auto size = static_cast<std::uint64_t>(fs::file_size(path));
    tov::model::Item item = tov::test::fixture_item(1, path.filename().string(),
                                                    tov::model::DownloadStatus::complete, size, size);
    item.dest = path;
    list.items = {item};
    list.next_id = 2;
    write_list(list);
  }
  // The main window focused, its one download's row chosen and its menu
  // opened by the keyboard.
  bool row_menu_opened(const std::string& main) const {
    focus();
    if (!gets_focus(main))
      return false;
    click(main, 350, 125); // the download's row
    key_here("shift+F10");
    return tov::test::wait_until([&] { return viewable(tov::test::k_menu_title); }, 20s);
  }
  // A second start with `arguments`, as another program starts it.
  void hand_over(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {tov::test::k_main_program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto run = tov::test::run_program(argv,
                                      tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                           {"TOV_DATA_DIR", data().string()},
                                                           {"ASAN_OPTIONS", "detect_leaks=0"}}),
                                      20s);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
  }
};

// Start Download into a folder that is not there: the question takes the
// focus and keeps it (the asking window, drawn on beside it, asks for no
// focus of its own), so Escape answers it, and the new download's window
// stays.
TEST_F(FocusRuleProgram, TheCreateFolderQuestionOfFileInfoTakesTheFocus) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  std::optional<tov::test::RunningProgram> program;
  auto main = start_focused(program);
  ASSERT_TRUE(main) << log();
  ASSERT_TRUE(opened_by("ctrl+n", k_add_title)) << log();
  type_here("http://127.0.0.1:9/typed.zip");
  auto info = opened_by("Return", k_info_title);
  ASSERT_TRUE(info) << log();
  const std::filesystem::path missing = dir_.path() / "not-there" / "typed.zip";
  click(*info, 200, 73); // Save As
  ASSERT_TRUE(gets_focus(*info));
  key_here("ctrl+a");
  type_here(missing.string());
  key_here("Return");
  auto question = wait_window(k_create_title);
  ASSERT_TRUE(question) << log();
  EXPECT_TRUE(gets_focus(*question)) << "focused: " << focused() << "\n" << log();
  keep(settled(*question), "focus_rule_create_folder_question");
  key_here("Escape");
  EXPECT_TRUE(gone(k_create_title)) << log();
  EXPECT_TRUE(viewable(k_info_title)) << "Escape reached the new download's window\n" << log();
  EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
  if (auto again = window_titled(k_info_title)) {
    EXPECT_TRUE(gets_focus(*again)) << "the asking window did not get the focus back";
    keep(settled(*again), "focus_rule_file_info_after_question");
  }
  auto saved = close(*program, *main);
  EXPECT_TRUE(saved);
}

// "Open folder" on a download whose folder no program opens: the notice
// that says so answers the user's own command and takes the focus, so
// Enter answers it.
TEST_F(FocusRuleProgram, TheNoticeOfAFailedOpenFolderTakesTheFocus) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  const fs::path folder = dir_.path() / "downloads";
  fs::create_directories(folder);
  std::ofstream(folder / "kept.bin") << "kept";
  // The desktop's opener, failing as one with no file manager behind it.
  const fs::path bin = dir_.path() / "opener-bin";
  fs::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << (dir_.path() / "asked.txt").string()
                                  << "'\necho 'no file manager here' >&2\nexit 3\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  write_one_finished(folder / "kept.bin");
  const char* path = std::getenv("PATH");
  tov::test::RunningProgram program = start({{"PATH", bin.string() + ":" + (path ? path : "")}});
  auto main = wait_for_main();
  ASSERT_TRUE(main) << log();
  ASSERT_TRUE(row_menu_opened(*main)) << log();
  key_here("Down Down Down Return"); // Open, Open with..., Open folder
  auto notice = wait_window("Open");
  ASSERT_TRUE(notice) << log();
  EXPECT_TRUE(gets_focus(*notice)) << "focused: " << focused() << "\n" << log();
  keep(settled(*notice), "focus_rule_open_folder_notice");
  key_here("Return");
  EXPECT_TRUE(gone("Open")) << log();
  auto saved = close(program, *main);
  EXPECT_TRUE(saved);
}

// The user types in Find when another program hands something over (an
// address, a .torrent file, a browser's video page): its window opens
// without the focus, and the typing goes on in Find.
TEST_F(FocusRuleProgram, WhatAnotherProgramHandsOverTakesNoFocusFromTheWindowInUse) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  const fs::path seed = dir_.path() / "seed";
  fs::create_directories(seed / "album");
  std::ofstream(seed / "album" / "notes.txt") << "liner notes";
  auto made = tov::torrent::make_torrent(seed / "album");
  ASSERT_TRUE(made) << made.error().message();
  const fs::path torrent = dir_.path() / "album.torrent";
  std::ofstream(torrent, std::ios::binary) << made->first;
  struct Case {
    const char* name;
    std::string_view title; // of the window the hand-over opens
    std::function<void()> hand_over;
  };
  const Case cases[] = {
      {"address", k_info_title,
       [&] {
         hand_over({"/d", "http://127.0.0.1:9/handed.zip"});
       }},
      {"torrent_file", k_torrent_title, [&] { hand_over({torrent.string()}); }},
      {"video_page", k_video_title,
       [&] {
         tov::ipc::Envelope request;
         request.video_page = "https://127.0.0.1:9/watch.html";
         auto answer = tov::ipc::send_request(data() / "ipc.json", request);
         ASSERT_TRUE(answer) << answer.error().message();
         EXPECT_EQ(*answer, "ok\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<tov::test::RunningProgram> program;
    auto main = start_focused(program);
    ASSERT_TRUE(main) << log();
    auto find = opened_by("ctrl+f", k_find_title);
    ASSERT_TRUE(find) << log();
    type_here("repo");
    c.hand_over();
    auto handed = wait_window(c.title);
    ASSERT_TRUE(handed) << log();
    (void)settled(*handed);
    EXPECT_EQ(focused(), decimal(*find)) << "the handed-over window took the focus from Find\n" << log();
    type_here("rt");
    keep(settled(*find), fmt::format("focus_rule_find_kept_typing_{}", c.name));
    keep(settled(*handed), fmt::format("focus_rule_handed_over_quietly_{}", c.name));
    // Enter too is Find's: the search runs, finds nothing and says so in a
    // notice of Find's title, while the handed-over window waits unanswered.
    key_here("Return");
    EXPECT_TRUE(tov::test::wait_until(
        [&] {
          for (const auto& w : titled_windows())
            if (w.title == k_find_title && w.viewable && decimal(w.id) != decimal(*find))
              return true;
          return false;
        },
        20s))
        << log();
    EXPECT_TRUE(viewable(c.title)) << log();
    auto saved = close(*program, *main);
    EXPECT_TRUE(saved);
  }
}

// A question that answers the user takes the focus, so what the user types
// next reaches it: "Extract" on a finished archive brings up its password
// question, or "7-Zip needed" for a 7z archive without 7-Zip. A password that
// was wrong is asked for again, and that question answers the user too, also
// for an archive the program extracts by itself once its download is done
// (whose first question takes no focus: the user clicks into it); the window
// manager has meanwhile given the focus to another window of ours. The
// right password typed next then extracts the file.
TEST_F(FocusRuleProgram, TheQuestionsThatAnswerTheUsersExtractTakeTheFocus) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  tov::test::Nginx nginx(dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
    })");
  ASSERT_TRUE(nginx.start()) << nginx.error_log();
  struct Case {
    const char* name;
    std::string archive;
    std::vector<std::string> switches; // 7-Zip's, to make it
    const char* seven_zip;             // TOV_TEST_7ZIP
    bool downloaded;                   // extracted by itself once downloaded, else by Extract
  };
  const Case cases[] = {
      {"needs_7zip", "holiday.7z", {"-t7z"}, "none", false},
      {"password", "secret.zip", {"-tzip", "-mem=AES256", "-pRight-Pass"}, "7zz", false},
      {"password_of_a_download", "secret.zip", {"-tzip", "-mem=AES256", "-pRight-Pass"}, "7zz", true},
  };
  // A key that reaches the main window instead opens the download there:
  // the desktop's opener only takes note.
  const fs::path bin = dir_.path() / "opener-bin";
  fs::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << (dir_.path() / "opened.txt").string()
                                  << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  std::ofstream(dir_.path() / "one.txt") << "one";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_.path() / c.name;
    fs::create_directories(folder);
    const fs::path made = (c.downloaded ? nginx.root() : folder) / c.archive;
    fs::remove(made);
    std::vector<std::string> args{"7zz", "a", "-bso0", "-bsp0"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    args.insert(args.end(), {made.string(), (dir_.path() / "one.txt").string()});
    ASSERT_EQ(tov::test::run_program(args, {}, 30s).code, 0) << "7zz could not make " << c.archive;
    tov::store::ListFile list = fixture_list({"classic_light", "classic", false, false});
    list.items.clear();
    list.next_id = 1;
    list.settings.extract_auto = c.downloaded;
    if (!c.downloaded) {
      const auto size = fs::file_size(made);
      tov::model::Item item =
          tov::test::fixture_item(1, c.archive, tov::model::DownloadStatus::complete, size, size);
      item.dest = made;
      list.items = {item};
      list.next_id = 2;
    }
    write_list(list);
    tov::test::RunningProgram program = start({{"TOV_TEST_7ZIP", c.seven_zip},
                                               {"XDG_DOWNLOAD_DIR", folder.string()},
                                               {"PATH", bin.string() + ":" + (path ? path : "")}});
    auto main = wait_for_main();
    ASSERT_TRUE(main) << log();
    focus();
    ASSERT_TRUE(gets_focus(*main));
    if (c.downloaded) {
      tov::ipc::Envelope request;
      request.url = fmt::format("http://127.0.0.1:{}/{}", nginx.port(), c.archive);
      request.silent = true;
      auto answer = tov::ipc::send_request(data() / "ipc.json", request);
      ASSERT_TRUE(answer) << answer.error().message();
    } else {
      click(*main, 350, 125); // the download's row
      key_here("shift+F10");
      ASSERT_TRUE(tov::test::wait_until([&] { return viewable(tov::test::k_menu_title); }, 20s)) << log();
      // Open, Open with..., Open folder, Move/Rename, Redownload, Resume,
      // Stop, Refresh download address, Verify checksum..., Extract.
      key_here("Down Down Down Down Down Down Down Down Down Down Return");
    }
    if (std::string_view(c.seven_zip) == "none") {
      auto notice = wait_window("7-Zip needed");
      ASSERT_TRUE(notice) << log();
      EXPECT_TRUE(gets_focus(*notice)) << "focused: " << focused() << "\n" << log();
      keep(settled(*notice), fmt::format("focus_rule_extract_{}", c.name));
      key_here("Return");
      EXPECT_TRUE(gone("7-Zip needed")) << "Enter did not reach it\n" << log();
    } else {
      auto asked = wait_window("Archive password");
      ASSERT_TRUE(asked) << log();
      if (c.downloaded)
        click(*asked, 190, 42); // its password line
      EXPECT_TRUE(gets_focus(*asked)) << "focused: " << focused() << "\n" << log();
      keep(settled(*asked), fmt::format("focus_rule_extract_{}_asked", c.name));
      type_here("Wrong-Pass");
      key_here("Return");
      // Tried, refused, and asked again: the window opens a second time.
      const auto openings = [&] {
        const std::string text = log();
        int n = 0;
        for (auto at = text.find("window opened: archive-password"); at != std::string::npos;
             at = text.find("window opened: archive-password", at + 1))
          ++n;
        return n;
      };
      ASSERT_TRUE(tov::test::wait_until([&] { return openings() >= 2; }, 30s)) << log();
      auto again = wait_window("Archive password");
      ASSERT_TRUE(again) << log();
      EXPECT_TRUE(gets_focus(*again)) << "focused: " << focused() << "\n" << log();
      keep(settled(*again), fmt::format("focus_rule_extract_{}_again", c.name));
      key_here("ctrl+a");
      type_here("Right-Pass");
      key_here("Return");
      const auto extracted = [&] {
        for (const auto& entry : fs::recursive_directory_iterator(folder))
          if (entry.path().filename() == "one.txt")
            return true;
        return false;
      };
      EXPECT_TRUE(tov::test::wait_until(extracted, 30s))
          << "the password typed after the wrong one did not reach its window\n"
          << log();
    }
    auto saved = close(program, *main);
    EXPECT_TRUE(saved);
  }
}

// Rows above this are the window's own caption (32 points in the Luna look),
// whose colour follows the window's activity whatever the caret does.
constexpr int k_caption_rows = 34;

// The window's body below its caption.
tov::text::RgbaImage body_below_caption(const tov::text::RgbaImage& whole) {
  const int top = std::min(k_caption_rows, whole.height);
  tov::text::RgbaImage out(whole.width, whole.height - top, tov::theme::Color{0, 0, 0, 255});
  for (int y = top; y < whole.height; ++y)
    for (int x = 0; x < whole.width; ++x)
      out.at(x, y - top) = whole.at(x, y);
  return out;
}

bool same_picture(const tov::text::RgbaImage& a, const tov::text::RgbaImage& b) {
  return a.width == b.width && a.height == b.height &&
         std::ranges::equal(a.pixels, b.pixels, [](const tov::theme::Color& p, const tov::theme::Color& q) {
           return p.r == q.r && p.g == q.g && p.b == q.b;
         });
}

// The sum of its channels: a caret's dark line makes a light body darker.
std::uint64_t picture_lightness(const tov::text::RgbaImage& image) {
  std::uint64_t sum = 0;
  for (const tov::theme::Color& p : image.pixels)
    sum += std::uint64_t(p.r) + p.g + p.b;
  return sum;
}

std::size_t distinct_pictures(const std::vector<tov::text::RgbaImage>& pictures) {
  std::vector<const tov::text::RgbaImage*> seen;
  for (const auto& p : pictures)
    if (std::ranges::none_of(seen, [&](const tov::text::RgbaImage* s) { return same_picture(*s, p); }))
      seen.push_back(&p);
  return seen.size();
}

// Add URL's address box blinks its caret while that window has the focus,
// stands still without it once the user clicks the main window behind, and
// blinks again when the user comes back.
TEST_F(FocusRuleProgram, OnlyTheWindowHoldingTheKeyboardBlinksItsCaret) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  tov::store::ListFile list = fixture_list({"luna_light", "luna", false, false});
  list.items.clear();
  list.next_id = 1;
  write_list(list);
  auto program = start();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  focus();
  ASSERT_TRUE(gets_focus(*main));
  auto add = opened_by("ctrl+n", k_add_title);
  ASSERT_TRUE(add) << log();
  type_here("http://127.0.0.1:9/file.zip");
  // The body of Add URL, 16 times about 0.15 s apart: longer than one blink
  // of the caret (on for 0.8 s of every 1.2 s).
  const auto bodies = [&] {
    std::vector<tov::text::RgbaImage> out;
    for (int i = 0; i < 16; ++i) {
      out.push_back(body_below_caption(grab(*add)));
      std::this_thread::sleep_for(150ms);
    }
    return out;
  };
  const auto by_lightness = [](const tov::text::RgbaImage& a, const tov::text::RgbaImage& b) {
    return picture_lightness(a) < picture_lightness(b);
  };

  const auto with_keyboard = bodies();
  keep(grab(*add), "caret_window_with_the_keyboard");
  ASSERT_GE(distinct_pictures(with_keyboard), 2U) << "the caret never showed, or never went";
  const auto caret_off = *std::ranges::max_element(with_keyboard, by_lightness);
  keep(*std::ranges::min_element(with_keyboard, by_lightness), "caret_with_the_keyboard");
  keep(caret_off, "caret_with_the_keyboard_between_blinks");

  // The user clicks the empty part of the main window's categories tree.
  click(*main, 60, 450);
  ASSERT_TRUE(gets_focus(*main)) << log();
  std::this_thread::sleep_for(300ms); // the frame that follows the focus change
  const auto behind = bodies();
  keep(behind.front(), "caret_window_behind");
  for (std::size_t i = 0; i < behind.size(); ++i)
    if (!same_picture(behind[i], caret_off)) {
      keep(behind[i], "caret_window_behind_differs");
      ADD_FAILURE() << "picture " << i << " of the window behind is not its box without a caret";
      break;
    }

  xdotool(fmt::format("windowactivate --sync {}", *add));
  ASSERT_TRUE(gets_focus(*add));
  const auto back = bodies();
  EXPECT_GE(distinct_pictures(back), 2U) << "the caret did not come back";
  keep(*std::ranges::min_element(back, by_lightness), "caret_back_with_the_keyboard");
  auto saved = close(program, *main);
  EXPECT_TRUE(saved);
}

} // namespace
