// The asks' windows on a private X server: a removal with confirmation on
// opens "Confirm deletion of downloads", whose keys and boxes decide what
// goes; a redownload asks first; a notice from a worker shows once; and each
// body drawn light, dark and mirrored, compared with the reference pictures.
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <thread>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>

#include <gtest/gtest.h>

#include "app/app_support.hpp"
#include "app/chrome/title_bar.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/logic_step.hpp"
#include "app/core/desktop/open_told.hpp"
#include "app/dialogs/confirm_delete/confirm_delete.hpp"
#include "app/dialogs/confirm_delete/confirm_delete_host.hpp"
#include "app/dialogs/find/find.hpp"
#include "app/dialogs/find/find_host.hpp"
#include "app/dialogs/message/message.hpp"
#include "app/dialogs/message/questions_host.hpp"
#include "app/dialogs/notice/limit_notice_host.hpp"
#include "app/dialogs/notice/notice.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/dialogs/routine/show/open_dialogs.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/access.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/paint.hpp"
#include "gl_screens.hpp"
#include "i18n/i18n.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/x_viewport.hpp"

// An X window id (Xlib's Window), without Xlib's macros.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Puts asks in front of the user through real frames and checks what the answers do. A command or
// a worker's notice leaves an ask in `app_`, `frame()` has the show functions open its window, and
// keys or pointer input answer it, after which the tests look at the ask, the download and the
// file on disk. No window exists until a frame has run after the request, so the tests wait with
// `frames_until` before touching one. A second fixture leaves asks out and draws the dialog bodies
// straight into a bare window for their pictures.
class AsksWindows : public tov::test::ViewportTest<test::AppTest> {
protected:
  viewport::WindowSpec first_window() const override {
    return {.title = "main", .width = 300, .height = 200, .position = std::pair{0, 0}};
  }
  void SetUp() override {
    ViewportTest::SetUp();
    // `fresh()` dereferences `viewport_` and `window_`, so it must not run when the base set-up
    // skipped or failed.
    if (IsSkipped() || HasFatalFailure())
      return;
    fresh();
  }
  // A new application object and no dialog open.
  void fresh() {
    // The old windows go before the application they show. On the first call, from `SetUp`, both
    // are still empty and nothing is torn down.
    dialogs_.reset();
    if (app_)
      app_teardown(std::move(app_));
    // This memory belongs to neither `dialogs_` nor `app_`, so rebuilding those would still leave
    // what the previous case's dialogs remembered.
    dialogs::forget_all_dialog_memory();
    dialogs_.emplace(*viewport_, *window_);
    states_ = dialogs::DialogStates{};
    app_ = make();
    app_->window_requests.set_window(true);
    fs::create_directories(dir_ / "downloads");
    // Both downloads are finished and have a real file, so that a removal can be seen to keep or
    // delete it. `file_left(1)` looks for "f1", so the names from `plain_item` must have that
    // form.
    for (std::uint64_t id = 1; id <= 2; ++id) {
      auto item = test::plain_item(id);
      item.dest = dir_ / "downloads" / item.file_name;
      item.status = model::DownloadStatus::complete;
      // The temporary stream closes at the end of the statement, so the file is complete before
      // its item joins the list.
      std::ofstream(item.dest) << "the finished file";
      app_->items.push_back(item);
    }
    // With confirmation on, a removal becomes an ask. The files box starts unticked, so one click
    // in a test ticks it.
    app_->settings.confirm_delete = true;
    app_->settings.delete_files_too = false;
  }
  void TearDown() override {
    // The dialogs were built on `viewport_` and `window_`, so they go before the base class takes
    // those down. `app_` is null here if `SetUp` stopped early.
    dialogs_.reset();
    if (app_)
      app_teardown(std::move(app_));
    ViewportTest::TearDown();
    dialogs::forget_all_dialog_memory();
  }

  // One frame of the main window, whose frame shows the asks' windows.
  void frame() {
    // Polling first lets keys and focus changes that arrived since the last frame count in this
    // one.
    viewport_->poll();
    viewport_->frame(*window_, [&](viewport::NativeWindow&) {
      dialogs::show_redownload(*app_, *dialogs_);
      dialogs::show_delete_queue(*app_, *dialogs_);
      dialogs::show_confirm_delete(*app_, *dialogs_);
      dialogs::show_limit_notice(*app_, *dialogs_);
      // `open_requested` reaches `states_` through `openers` and runs before `show_find` reads the
      // same `states_`, so a state added by a request is there within this frame.
      dialogs::Openers openers{states_, {}};
      EXPECT_TRUE(dialogs::open_requested(*app_, openers, {}).empty());
      dialogs::show_find(*app_, *dialogs_, states_);
      dialogs::show_notice(*app_, *dialogs_);
    });
    viewport_->present(*window_);
    dialogs_->end_pass();
  }
  // Draws a whole frame before each check of `done`, because windows open, close and receive keys
  // only as frames run. Returns false when ten seconds pass first, so callers assert on it.
  bool frames_until(const std::function<bool()>& done) {
    return tov::test::wait_until(
        [&] {
          frame();
          return done();
        },
        10s);
  }
  // Gives the dialog the keyboard focus and types `keys` into it.
  void keys_to(std::string_view name, const std::string& keys) {
    // A failed ASSERT in this helper leaves the helper alone: the test records the failure and
    // goes on with its next statement.
    viewport::NativeWindow* window = dialogs_->window(name);
    ASSERT_TRUE(window) << name;
    // A notice opens by itself, without the focus: it is given once shown.
    ASSERT_TRUE(frames_until([&] { return glfwGetWindowAttrib(window->glfw(), GLFW_VISIBLE) == GLFW_TRUE; }));
    glfwFocusWindow(window->glfw());
    // Focus is granted by the X server some time after the request. xdotool types into whichever
    // window has the focus, so keys sent earlier could land in another one.
    ASSERT_TRUE(frames_until([&] { return glfwGetWindowAttrib(window->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
    xvfb_.xdotool("key --clearmodifiers " + keys);
  }
  // A press and a release of the primary button at body point (x, y).
  void click(std::string_view name, float x, float y) {
    // The press and the release each get their own frame, since a frame sees just the state set
    // before it. The window is looked up again for the second pass because the first frame may
    // have closed it.
    for (bool down : {true, false}) {
      viewport::NativeWindow* window = dialogs_->window(name);
      ASSERT_TRUE(window) << name;
      viewport::WindowInput& input = window->input;
      input.inside = true;
      input.cursor_x = x;
      // Body points start below the title bar when the application draws its own, 32 high: body y
      // 66 becomes window y 98.
      input.cursor_y = y + (chrome::own_title_bar() ? 32 : 0);
      input.down[0] = down;
      // `down` is the held state and `pressed` the moment of going down; both are true in the
      // first pass and false in the second.
      input.pressed[0] = down;
      frame();
    }
  }
  bool file_left(std::uint64_t id) { return fs::exists(dir_ / "downloads" / ("f" + std::to_string(id))); }

  // Optional, so that `fresh()` can destroy the windows and build new ones in place.
  std::optional<dialogs::DialogWindows> dialogs_;
  // Holds the find dialog's state under its name; a test reads the typed query from here and sees
  // the dialog finish when the entry is gone.
  dialogs::DialogStates states_;
  std::unique_ptr<App> app_;
};

TEST_F(AsksWindows, ARemovalAsksAndItsKeysAndBoxDecideWhatGoes) {
  struct Case {
    const char* name;
    bool tick_files;
    const char* keys;
    bool removed;
    bool file_kept;
  } cases[] = {
      {"Escape keeps the download", false, "Escape", false, true},
      {"Enter removes it, the file stays", false, "Return", true, true},
      {"with the box ticked its file goes", true, "Return", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts anew, because an earlier one may have removed download 1 or its file.
    fresh();
    app_->selection.ids = {1};
    run_command(*app_, command::Remove{});
    ASSERT_TRUE(frames_until([&] { return dialogs_->window("confirm-delete") != nullptr; }));
    EXPECT_TRUE(app_->find(1)) << "removed before the answer";
    EXPECT_EQ(dialogs_->window("confirm-delete")->spec().title, "Confirm deletion of downloads");
    // The window was found in the frame that opened it; one more is drawn before any input reaches
    // it.
    frame();
    // The point (30, 66) lies 6 inside the box's corner at (24, 60).
    if (c.tick_files)
      click("confirm-delete", 24 + 6, 60 + 6);
    keys_to("confirm-delete", c.keys);
    // The ask going means the answer was taken. The window is waited for separately below, as it
    // may close in a later frame.
    ASSERT_TRUE(frames_until([&] { return !has_ask(*app_, AskKind::remove); }));
    EXPECT_EQ(app_->find(1) == nullptr, c.removed);
    EXPECT_EQ(file_left(1), c.file_kept);
    EXPECT_TRUE(frames_until([&] { return dialogs_->window("confirm-delete") == nullptr; })) << "still open";
  }
}

TEST_F(AsksWindows, ARedownloadAsksFirst) {
  // A stopped download with 10 bytes gives the check below a value that a restart before the
  // answer would change.
  app_->items[1].status = model::DownloadStatus::stopped;
  app_->items[1].downloaded = 10;
  app_->selection.ids = {2};
  run_command(*app_, command::Redownload{});
  ASSERT_TRUE(frames_until([&] { return dialogs_->window("confirm-Redownload") != nullptr; }));
  EXPECT_EQ(app_->find(2)->downloaded, 10u) << "started again before the answer";
  keys_to("confirm-Redownload", "Return");
  ASSERT_TRUE(frames_until([&] { return !has_ask(*app_, AskKind::redownload); }));
  // `back()` on an empty log is undefined, so the test stops here if nothing was logged.
  ASSERT_FALSE(app_->find(2)->log.empty());
  EXPECT_EQ(app_->find(2)->log.back().text, "Downloading again from the start");
}

// Two notices from a worker: the newer replaces the older, and one OK
// closes the window with nothing behind it.
TEST_F(AsksWindows, NoticesFromAWorkerShowTheNewestOnce) {
  std::latch queued(1);
  // The worker captures the queue's pointer by value and never touches `app_`, which stays with
  // the test's thread.
  std::jthread worker([notices = app_->queued_notices, &queued] {
    notices->queue_notice(Notice{"Verify checksum", "The checksum could not be read."});
    notices->queue_notice(Notice{"Turn off computer", "The computer could not be turned off: refused"});
    queued.count_down();
  });
  // Both notices must be queued before the logic step. Without the wait, the step could take the
  // first alone and the replacement would go untested.
  queued.wait();
  (void)app_logic_step(*app_);
  ASSERT_TRUE(frames_until([&] { return dialogs_->window("notice") != nullptr; }));
  EXPECT_EQ(std::get<Notice>(first_ask(*app_, AskKind::notice)->data).title, "Turn off computer");
  // The id tells this very ask from a later one of the same kind, which `has_ask` could not do.
  const AskId id = first_ask(*app_, AskKind::notice)->id;
  keys_to("notice", "Return");
  ASSERT_TRUE(frames_until([&] { return !find_ask(*app_, id); }));
  EXPECT_FALSE(has_ask(*app_, AskKind::notice));
  (void)app_logic_step(*app_);
  // The logic step just before would bring back a notice still waiting in the queue, so the window
  // staying away shows that none was left.
  EXPECT_TRUE(frames_until([&] { return dialogs_->window("notice") == nullptr; })) << "a notice came back";
}

// A file its program could not open: the notice offers "Open folder", and
// a real click on it (no file manager on the bus) has the desktop's opener
// open the file's folder. The button is clicked where the notice laid it
// out, below as many lines as the message took.
TEST_F(AsksWindows, AFileThatDidNotOpenOffersItsFolder) {
  fs::create_directories(dir_ / "bin");
  // The opener fails on the file and opens its folder.
  std::ofstream(dir_ / "bin" / "xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << (dir_ / "asked").string()
                                           << "'\ncase \"$1\" in *.pdf) exit 4;; esac\nexit 0\n";
  // A file written through a stream is not executable, and the script has to be run as a program.
  fs::permissions(dir_ / "bin" / "xdg-open", fs::perms::owner_all);
  // In front of the system's programs, which the test's own pointer and
  // key tool (xdotool) is one of: with the stand-in alone on the path the
  // pointer never moved and no click reached the window.
  const char* system_path = std::getenv("PATH");
  const tov::test::EnvGuard path("PATH", (dir_ / "bin").string() +
                                             (system_path ? std::string(":") + system_path : ""));
  // Nothing listens at this path, so a connection to the session bus fails and the folder has to
  // go through `xdg-open`.
  const tov::test::EnvGuard bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "no-bus").string());
  const fs::path file = dir_ / "downloads" / "report.pdf";
  std::ofstream(file) << "pdf";
  // True although the opener will exit with 4: the failure is known only once that program ends.
  // It becomes a notice in a later logic step, which is why each try below runs one.
  ASSERT_TRUE(open_file_told(*app_, file));
  ASSERT_TRUE(frames_until([&] {
    (void)app_logic_step(*app_);
    return dialogs_->window("notice") != nullptr;
  }));
  // A copy, because the ask it comes from is gone once the button is clicked.
  const Notice notice = std::get<Notice>(first_ask(*app_, AskKind::notice)->data);
  EXPECT_EQ(notice.message, "report.pdf could not be opened: the program for it could not open it");
  EXPECT_EQ(notice.reveal, file);
  viewport::NativeWindow* window = dialogs_->window("notice");
  // The message's extra lines change the window's height over several frames; the picture and the
  // button's place are taken after that settles.
  for (int settle = 0; settle < 4; ++settle)
    frame();
  {
    // This picture is written out for viewing and compared with nothing.
    const text::RgbaImage picture = viewport_->read_pixels(*window);
    const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / "notice_open_folder.png";
    fs::create_directories(out.parent_path());
    EXPECT_TRUE(text::write_png(out, picture));
  }
  std::optional<winui::AccessNode> button;
  for (const winui::AccessNode& node : winui::access_tree(*window->context()))
    if (node.role == winui::AccessRole::button && node.label == "Open folder")
      button = node;
  ASSERT_TRUE(button) << "no Open folder button";
  glfwFocusWindow(window->glfw());
  ASSERT_TRUE(frames_until([&] { return glfwGetWindowAttrib(window->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
  // The pointer rests on the button for a few frames before the press, as
  // a user's does: the press counts on a button already under the pointer.
  xvfb_.xdotool(fmt::format("mousemove --window {} {} {}", glfwGetX11Window(window->glfw()),
                            int((button->rect.left + button->rect.right) / 2),
                            int((button->rect.top + button->rect.bottom) / 2)));
  for (int settle = 0; settle < 4; ++settle)
    frame();
  xvfb_.xdotool("click 1");
  ASSERT_TRUE(frames_until([&] { return !has_ask(*app_, AskKind::notice); })) << "the notice stayed";
  // Reads the whole file afresh on each call; while the opener has not yet run, the file is
  // missing and the result is empty.
  const auto asked = [&] {
    std::ifstream in(dir_ / "asked");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // The opener is a separate process and may write after the notice has closed, hence the wait.
  // The newline matters: the first call logged ".../downloads/report.pdf", which also contains the
  // folder's path but with "/" after it, so only a line ending in the folder matches.
  EXPECT_TRUE(tov::test::wait_until([&] {
    return asked().find((dir_ / "downloads").string() + "\n") != std::string::npos;
  })) << asked();
}

TEST_F(AsksWindows, FindRunsTheSearchAndKeepsIt) {
  // The capital R against the typed "report" shows that the search ignores case. Download 1 does
  // not match, so the selection must end as 2 alone.
  app_->items[1].file_name = "Report.pdf";
  run_command(*app_, command::Find{});
  ASSERT_TRUE(frames_until([&] { return dialogs_->window("find") != nullptr; }));
  frame();
  keys_to("find", "r e p o r t");
  // Looked up anew on each call, since the state disappears when the dialog finishes and a kept
  // pointer would dangle.
  const auto find = [&] { return states_.find<list::FindState>("find"); };
  // The letters may arrive over several frames; Return sent before the last one could search for
  // part of the word.
  ASSERT_TRUE(frames_until([&] { return find() && find()->query.text == "report"; }));
  keys_to("find", "Return");
  ASSERT_TRUE(frames_until([&] { return !find(); }));
  ASSERT_TRUE(app_->last_find);
  EXPECT_EQ(app_->last_find->text, "report");
  EXPECT_EQ(app_->selection.ids, (std::vector<std::uint64_t>{2}));
}

// Each body in a native window of its own size, several frames so that a
// body's extra lines reach its height.
class AskBodyScreens : public tov::test::GlWindowTest {
protected:
  viewport::WindowSpec first_window() const override {
    return {.title = "body", .width = 480, .height = 260, .position = std::pair{0, 0}};
  }
  // Draws `body` four times at the given size and returns the last picture, so that a layout which
  // settles over frames is caught in its final form.
  template <class Body> text::RgbaImage shoot(float width, float height, bool rtl, Body&& body) {
    glfwSetWindowSize(window_->glfw(), int(width), int(height));
    // Drops the sizes held from the previous shot, so that the next frame measures the resized
    // window.
    window_->input.sizes.reset();
    text::RgbaImage image;
    for (int i = 0; i < 4; ++i) {
      viewport_->frame(*window_, [&](viewport::NativeWindow&) {
        // At the origin, filling the window, without padding or border, body coordinates equal the
        // picture's pixels.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        const tov::test::WindowFill fill;
        ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
        {
          // The inner block ends the mirroring before `End()`, while the body's window is still
          // the current one.
          const auto mirror = winui::push_mirror(rtl, 0, width);
          (void)body(width);
        }
        ImGui::End();
        ImGui::PopStyleVar(2);
      });
      // Read before presenting, because a buffer swap leaves the drawn buffer's contents
      // undefined.
      if (i == 3)
        image = viewport_->read_pixels(*window_);
      viewport_->present(*window_);
    }
    return image;
  }
};

TEST_F(AskBodyScreens, EachBodyLightDarkAndMirrored) {
  // The pictures contain text, so the language must be fixed for them to match.
  i18n::set_language("en");
  RemoveRequest one;
  one.ids = {1};
  one.count = 1;
  one.name = "holiday-photos.zip";
  // Copied from `one`, so it still holds the single id 1 while its count says 3.
  RemoveRequest three = one;
  three.count = 3;
  three.delete_files = true;
  RemoveRequest unfinished = one;
  unfinished.single_unfinished = true;
  const LimitNotice limit{"The download limit (200 MBytes every 5 hours) has been reached.",
                          "Downloads stopped and will resume automatically at 6:40 PM."};
  const std::string message =
      "The download list could not be saved: the disk is full. Changes are kept while "
      "TOV runs.";
  const std::string question = "Download \"holiday-photos.zip\" again from the start? A finished file is "
                               "replaced when the new download "
                               "completes.";
  // The suffix is added to each body's name: "confirm_delete_one" is the classic light picture and
  // "confirm_delete_one_dark" the metro dark one.
  struct Look {
    const char* suffix;
    const char* theme;
    bool dark;
    bool rtl;
  } looks[] = {{"", "classic", false, false},
               {"_dark", "metro", true, false},
               {"_rtl", "classic", false, true},
               {"_oressa", "oressa", false, false}};
  for (const Look& look : looks) {
    // The theme and the dark mode are set before `apply_to_toolkit`, which carries them into this
    // window's context; a later change would not reach the pictures.
    theme::install_theme(*theme::builtin_theme(look.theme));
    theme::set_dark_mode(look.dark);
    theme::apply_to_toolkit(*window_->context());
    const std::string s = look.suffix;
    for (auto* request : {&one, &three, &unfinished}) {
      const std::string name = request == &one     ? "confirm_delete_one"
                               : request == &three ? "confirm_delete_three"
                                                   : "confirm_delete_unfinished";
      const dialogs::ConfirmDeleteSize size = dialogs::confirm_delete_size();
      check(shoot(size.width, size.height + dialogs::extra_height("confirm-delete"), look.rtl,
                  [&](float width) { return dialogs::confirm_delete_ui(width, *request, 0, 0); }),
            name + s);
    }
    check(shoot(420, 90, look.rtl, [&](float width) { return dialogs::notice_ui(width, limit, 0, 0); }),
          "limit_notice" + s);
    // The height is worked out before the body is drawn, so extra lines found in one shot enlarge
    // only the next. These two shots are thrown away to let the height settle before the compared
    // one.
    for (int settle = 0; settle < 2; ++settle)
      (void)shoot(dialogs::message_width(message), 80 + dialogs::extra_height("notice"), look.rtl,
                  [&](float width) { return dialogs::ok_message_ui(width, message, "notice", 0, 0); });
    check(shoot(dialogs::message_width(message), 80 + dialogs::extra_height("notice"), look.rtl,
                [&](float width) { return dialogs::ok_message_ui(width, message, "notice", 0, 0); }),
          "ok_message" + s);
    check(shoot(400, 96 + dialogs::extra_height("confirm-Redownload"), look.rtl,
                [&](float width) { return dialogs::yes_no_ui(width, question, "confirm-Redownload", 0, 0); }),
          "yes_no" + s);
    list::FindState find{list::FindQuery{"report"}, true};
    check(
        shoot(345, 241, look.rtl, [&](float width) { return dialogs::find_download_ui(width, find, 0, 0); }),
        "find_download" + s);
    // A query of nothing but spaces gives the picture of the dialog in its disabled form.
    list::FindState empty{list::FindQuery{"  "}, true};
    check(
        shoot(345, 241, look.rtl, [&](float width) { return dialogs::find_download_ui(width, empty, 0, 0); }),
        "find_download_disabled" + s);
  }
}

} // namespace
} // namespace tov::app
