// A download's properties, checksum and "Download complete" windows on a
// private X server, each opened as the program opens it and driven with the
// keyboard and the mouse as a user drives them; every window is pictured in the classic and the
// design-system looks, light and dark, and once right to left, the
// pictures kept as test output.
#include <fstream>
#include <optional>
#include <set>

#include <sys/stat.h>

#include <GLFW/glfw3.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/app_support.hpp"
#include "app/chrome/title_bar.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/logic_step.hpp"
#include "app/core/desktop/clipboard.hpp"
#include "app/core/desktop/open_told.hpp"
#include "app/core/schedule/after_end.hpp"
#include "app/dialogs/checksum/checksum.hpp"
#include "app/dialogs/complete/complete.hpp"
#include "app/dialogs/file_picker/file_picker.hpp"
#include "app/dialogs/file_picker/own_dialogs.hpp"
#include "app/dialogs/properties/properties.hpp"
#include "app/dialogs/routine/util/utilities.hpp"
#include "app/host/fonts.hpp"
#include "app/host/viewport.hpp"
#include "app/shell/frame_step.hpp"
#include "app/text/png.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/ui/gl_screens.hpp"
#include "app/winui/fit_audit.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/worker_support.hpp"
#include "engine/download/state.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "mainwin/dialog_driver.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/sha256.hpp"
#include "support/temp_dir.hpp"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include "support/window_close.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string k_bytes = "the finished file's bytes";

class DownloadWindows : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({"properties-1", "properties-2", "checksum-1", "checksum-2", "picker-1", "picker-2"});
    model::Item unfinished = test::plain_item(1);
    unfinished.dest = dir_.path() / "in" / "f1.iso";
    unfinished.file_name = "f1.iso";
    unfinished.status = model::DownloadStatus::error;
    unfinished.error = "HTTP 404";
    app_->items.push_back(unfinished);
    model::Item finished = test::plain_item(2);
    finished.dest = dir_.path() / "in" / "report.pdf";
    finished.file_name = "report.pdf";
    finished.status = model::DownloadStatus::complete;
    finished.downloaded = finished.size.emplace(k_bytes.size());
    finished.checksum = verify::parse_checksum(hex_);
    test::write_file(finished.dest, k_bytes);
    app_->items.push_back(finished);
  }
  model::Item& item(std::size_t at) { return app_->items.at(at); }

  const std::string hex_ = tov::test::sha256_hex(k_bytes);
};

// "Download complete"'s Open hands the file to the desktop's opener (a
// stand-in xdg-open here): the window closes once a program took the file,
// and stays when none did, beside the notice that says why.
TEST_F(DownloadWindows, CompleteClosesOnlyOnceAProgramOpenedTheFile) {
  const fs::path bin = dir_.path() / "opener-bin";
  const fs::path code = dir_.path() / "opener-exit";
  fs::create_directories(bin);
  {
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\nexit $(cat '" << code.string() << "')\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string path = bin.string() + ":" + std::getenv("PATH");
  const tov::test::EnvGuard opener("PATH", path.c_str());
  app_->hooks.open_path = {}; // the desktop's opener
  struct Case {
    const char* what;
    int exit_code;
    bool stays;
  } cases[] = {
      {"no program opens it", 3, true},
      {"its program took it", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(code) << c.exit_code;
    drop_notices(*app_);
    tell_complete(*app_, item(1));
    shown("complete-2");
    keys("Return"); // Open, the default button
    if (!c.stays) {
      EXPECT_TRUE(state_closed("complete-2"));
      continue;
    }
    ASSERT_TRUE(steps_until([&] { return has_ask(*app_, AskKind::notice); }));
    EXPECT_EQ(newest_notice(*app_)->message,
              open_failure_text(item(1).dest, "no program on this computer opens it"));
    for (int i = 0; i < 5; ++i)
      step();
    EXPECT_TRUE(windows_->dialog_states.is_open("complete-2")) << "the window closed though nothing opened";
    keep("complete-2", "complete_open_failed");
    glfwFocusWindow(window("complete-2")->glfw());
    ASSERT_TRUE(steps_until(
        [&] { return glfwGetWindowAttrib(window("complete-2")->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
    keys("Escape");
    EXPECT_TRUE(state_closed("complete-2"));
  }
}

// The notice that the finished file is gone offers its folder beside OK.
// Enter, with the focus where the window put it, is OK: the notice goes and
// nothing else happens. Tab puts the focus on "Open folder", and Enter
// then opens the folder (here no program does, which a new notice tells).
TEST_F(DownloadWindows, EnterOnTheMissingFilesNoticeIsItsOk) {
  fs::remove(item(1).dest);
  struct Case {
    const char* what;
    const char* keys;
    bool folder_opened;
  } cases[] = {
      {"Enter", "Return", false},
      {"Tab to Open folder, then Enter", "Tab Return", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drop_notices(*app_);
    tell_complete(*app_, item(1));
    shown("complete-2");
    keys("Return"); // Open, the default button
    ASSERT_TRUE(steps_until([&] { return has_ask(*app_, AskKind::notice); }));
    shown("notice");
    keys(c.keys);
    const auto deadline = std::chrono::steady_clock::now() + 1500ms;
    std::optional<std::string> next;
    while (std::chrono::steady_clock::now() < deadline && !next) {
      step();
      if (auto notice = newest_notice(*app_);
          notice && notice->message.find("could not be opened") != std::string::npos)
        next = notice->message;
    }
    EXPECT_EQ(next.has_value(), c.folder_opened) << next.value_or("no folder opened");
    if (!c.folder_opened) {
      EXPECT_FALSE(has_ask(*app_, AskKind::notice)) << "Enter did not answer the notice";
    }
    keep("complete-2", c.folder_opened ? "complete_notice_folder_by_tab" : "complete_notice_ok_by_enter");
    drop_notices(*app_);
    ASSERT_TRUE(steps_until([&] { return window("notice") == nullptr; }));
    glfwFocusWindow(window("complete-2")->glfw());
    ASSERT_TRUE(steps_until(
        [&] { return glfwGetWindowAttrib(window("complete-2")->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
    keys("Escape");
    ASSERT_TRUE(state_closed("complete-2"));
  }
}

// Each "Download complete" window remembers that it has had the keyboard
// focus, also once the focus went on to the next one.
TEST_F(DownloadWindows, EachCompleteWindowRemembersThatItHadTheFocus) {
  const auto had_focus = [&](std::string_view name) {
    const auto* state = windows_->dialog_states.find<dialogs::CompleteState>(name);
    return state && state->was_focused;
  };
  tell_complete(*app_, item(1));
  shown("complete-2");
  EXPECT_TRUE(had_focus("complete-2"));
  tell_complete(*app_, item(0));
  shown("complete-1");
  ASSERT_TRUE(steps_until([&] { return !viewport::Viewport::has_focus(*window("complete-2")); }));
  EXPECT_TRUE(had_focus("complete-1"));
  EXPECT_TRUE(had_focus("complete-2")) << "the focus went on, and the window forgot it had it";
  keep("complete-1", "complete_second_focused");
}

// At 150 % on a small screen the design look's File Properties is taller
// than the room: its footer with Open and OK stays in sight at the window's
// bottom while the fields scroll under it, and OK, clicked there, closes it.
TEST_F(DownloadWindows, ATooShortPropertiesWindowKeepsOpenAndOkInSight) {
  theme::install_theme(*theme::builtin_theme("oressa"));
  open_on(command::Properties{}, 2, "properties-2");
  keys("ctrl+plus");
  keys("ctrl+plus");
  ASSERT_TRUE(steps_until([&] { return app_->interface_zoom == 1.5F; })) << app_->interface_zoom;
  int width = 0, height = 0;
  const auto ok_in_sight = [&] {
    glfwGetWindowSize(window("properties-2")->glfw(), &width, &height);
    const auto ok = access_node("properties-2", winui::AccessRole::button, "OK");
    const auto open = access_node("properties-2", winui::AccessRole::button, "Open");
    // The tree's places are in points: the window's size is in pixels.
    const float z = app_->interface_zoom;
    return ok && open && ok->rect.bottom * z <= float(height) && open->rect.bottom * z <= float(height) &&
           ok->rect.top >= 0;
  };
  EXPECT_TRUE(steps_until(ok_in_sight)) << "the window is " << width << " x " << height;
  keep("properties-2", "properties_design_150_short");
  const auto ok = access_node("properties-2", winui::AccessRole::button, "OK");
  ASSERT_TRUE(ok);
  EXPECT_LT(float(height), 696 * 1.5F) << "the window was not cut to the screen";
  int left = 0, top = 0;
  glfwGetWindowPos(window("properties-2")->glfw(), &left, &top);
  const float z = app_->interface_zoom;
  xvfb_.xdotool(fmt::format("mousemove {} {} click 1", left + int((ok->rect.left + ok->rect.right) / 2 * z),
                            top + int((ok->rect.top + ok->rect.bottom) / 2 * z)));
  EXPECT_TRUE(state_closed("properties-2"));
  keys("ctrl+0");
}

// The design look's header: the file's name in its bold face, cut in its
// middle when it is long, copied whole from its right-click menu; the size
// and the page it came from copy the same way.
TEST_F(DownloadWindows, TheDesignHeaderCutsALongNameInItsMiddleAndCopiesItWhole) {
  static std::vector<std::string> copied;
  copied.clear();
  const ClipboardHooks before = set_clipboard_hooks({nullptr, [](const std::string& text) {
                                                       copied.push_back(text);
                                                       return true;
                                                     }});
  theme::install_theme(*theme::builtin_theme("oressa"));
  const std::string name = "the yearly report of the society, with every table and a name too long.pdf";
  item(1).file_name = name;
  open_on(command::Properties{}, 2, "properties-2");
  keep("properties-2", "properties_design_long_name");
  struct Case {
    const char* what;
    ImVec2 at;
    std::string text;
  } cases[] = {
      {"the name", {120, 35}, name},
      {"the size",
       {130, 110},
       i18n::format_named("{size} ({bytes} Bytes)", {{"size", dialogs::size_text(25)}, {"bytes", "25"}})},
      {"the page", {40, 398}, "Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    copied.clear();
    click("properties-2", c.at.x, c.at.y, 3);
    keys("c"); // the menu's "Copy"
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0], c.text);
  }
  keys("Escape");
  EXPECT_TRUE(state_closed("properties-2"));
  set_clipboard_hooks(before);
  theme::install_theme(*theme::builtin_theme("classic")); // as the other cases expect
}

TEST_F(DownloadWindows, TheAddressIsCheckedAndANewOneReachesTheResumeState) {
  fs::create_directories(item(0).dest.parent_path());
  state::ResumeState resume{.url = *url::Url::parse(item(0).url),
                            .final_url = *url::Url::parse(item(0).url),
                            .dest = item(0).dest,
                            .segments = {}};
  ASSERT_TRUE(state::save_resume_state(resume, state::state_path(item(0).dest)));

  open_on(command::Properties{}, 1, "properties-1");
  std::optional<winui::CollectedAudit> audit(std::in_place);
  keys("ctrl+a");
  type("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
  keys("Return");
  auto* state = windows_->dialog_states.find<dialogs::properties::PropertiesState>("properties-1");
  ASSERT_TRUE(state) << "a refused address keeps the window";
  EXPECT_EQ(state->error, "The address must be an http(s) or ftp(s) address");
  keep("properties-1", "properties_refused_address");
  // The refusal, which says what to mend, shows whole beside the buttons.
  std::string faults;
  for (const std::string& line : audit->take())
    if (line.find("\tallowed: ") == std::string::npos)
      faults += line;
  EXPECT_EQ(faults, "");
  audit.reset();

  keys("ctrl+a");
  type("http://127.0.0.2:8080/mirror/f1.iso");
  EXPECT_EQ(state->error, std::nullopt) << "editing the address clears the message";
  keys("Return");
  EXPECT_TRUE(steps_until([&] { return !windows_->dialog_states.is_open("properties-1"); }));
  EXPECT_EQ(item(0).url, "http://127.0.0.2:8080/mirror/f1.iso");
  EXPECT_EQ(item(0).log.back().text, "Address changed to 127.0.0.2");
  EXPECT_EQ(item(0).status, model::DownloadStatus::stopped);
  auto back = state::read_resume_state(state::state_path(item(0).dest));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->url.serialize(), "http://127.0.0.2:8080/mirror/f1.iso");
}

TEST_F(DownloadWindows, TheServiceBoxSendsTheDownloadDirectlyOrThroughTheService) {
  // A torrent, so that its "Files..." button shows in the pictures too.
  item(0).torrent.emplace();
  struct Case {
    const char* theme;
    ImVec2 box;
    bool direct_after;
    const char* log;
  } cases[] = {
      {"oressa", {20, 552}, true, "Set to download directly, not through the debrid account"},
      {"classic", {322, 329}, false, "Set to download through the debrid account"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    theme::install_theme(*theme::builtin_theme(c.theme));
    open_on(command::Properties{}, 1, "properties-1");
    auto* state = windows_->dialog_states.find<dialogs::properties::PropertiesState>("properties-1");
    ASSERT_TRUE(state);
    state->service = "Premiumize"; // as an enabled account serving the address would
    for (int i = 0; i < 3; ++i)
      step();
    keep("properties-1", fmt::format("properties_through_service_{}", c.theme));
    click("properties-1", c.box.x + 6, c.box.y + 7);
    EXPECT_EQ(state->direct, c.direct_after);
    keys("Return");
    EXPECT_TRUE(steps_until([&] { return !windows_->dialog_states.is_open("properties-1"); }));
    EXPECT_EQ(item(0).direct, c.direct_after);
    EXPECT_EQ(item(0).log.back().text, c.log);
  }
}

TEST_F(DownloadWindows, MoveAsksForAFolderAndOkMovesTheFile) {
  const fs::path out = dir_.path() / "out";
  fs::create_directories(out);
  auto dialogs = std::make_shared<test::FakeDialogs>(out);
  app_->file_dialogs = dialogs;
  open_on(command::Properties{}, 2, "properties-2");
  run_command(*app_, command::Properties{}, true, 2); // a second ask raises the open one
  EXPECT_EQ(windows_->dialog_states.names(), std::vector<std::string>{"properties-2"});

  click("properties-2", 393 + 36, 141 + 10); // Move
  auto* state = windows_->dialog_states.find<dialogs::properties::PropertiesState>("properties-2");
  ASSERT_TRUE(state);
  ASSERT_TRUE(steps_until([&] { return state->folder.has_value(); }));
  EXPECT_EQ(*state->folder, out);
  ASSERT_EQ(dialogs->shown().size(), 1u);
  EXPECT_EQ(dialogs->shown()[0].kind, platform::DialogKind::folder);
  EXPECT_EQ(dialogs->shown()[0].start_folder, item(1).dest.parent_path());
  EXPECT_TRUE(fs::exists(dir_.path() / "in" / "report.pdf")) << "nothing moves before OK";
  keep("properties-2", "properties_folder_picked");

  click("properties-2", 393 + 36, 390 + 10); // OK
  EXPECT_TRUE(steps_until([&] { return item(1).dest == out / "report.pdf"; })) << item(1).dest;
  EXPECT_TRUE(fs::exists(out / "report.pdf"));
  EXPECT_FALSE(fs::exists(dir_.path() / "in" / "report.pdf"));
  EXPECT_FALSE(windows_->dialog_states.is_open("properties-2"));
}

// Where no desktop dialog can be shown (no portal answers, as here), Move
// still lets the user choose: the program's own picker window asks.
TEST_F(DownloadWindows, WithoutADesktopDialogMoveAsksInTheProgramsOwnPicker) {
  const fs::path out = dir_.path() / "out";
  fs::create_directories(out / "sub");
  app_->file_dialogs = std::make_shared<dialogs::OwnPickerDialogs>(nullptr, app_->wake);
  open_on(command::Properties{}, 2, "properties-2");
  click("properties-2", 393 + 36, 141 + 10); // Move
  ASSERT_TRUE(steps_until(
      [&] { return window("picker-1") && glfwGetWindowAttrib(window("picker-1")->glfw(), GLFW_VISIBLE); }));
  glfwFocusWindow(window("picker-1")->glfw());
  ASSERT_TRUE(steps_until(
      [&] { return glfwGetWindowAttrib(window("picker-1")->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
  auto* picker = windows_->dialog_states.find<dialogs::file_picker::PickerState>("picker-1");
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->folder, item(1).dest.parent_path());
  keep("picker-1", "picker_start");
  keys("ctrl+a");
  type(out.string());
  keys("Return");
  auto* state = windows_->dialog_states.find<dialogs::properties::PropertiesState>("properties-2");
  ASSERT_TRUE(state);
  ASSERT_TRUE(steps_until([&] { return state->folder.has_value(); }));
  EXPECT_EQ(*state->folder, out);
  EXPECT_FALSE(windows_->dialog_states.is_open("picker-1"));
  glfwFocusWindow(window("properties-2")->glfw());
  ASSERT_TRUE(steps_until(
      [&] { return glfwGetWindowAttrib(window("properties-2")->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
  keys("Return"); // OK
  EXPECT_TRUE(steps_until([&] { return item(1).dest == out / "report.pdf"; })) << item(1).dest;
  EXPECT_TRUE(fs::exists(out / "report.pdf"));

  // Cancel answers as a cancel: nothing is picked.
  open_on(command::Properties{}, 2, "properties-2");
  click("properties-2", 393 + 36, 141 + 10);
  ASSERT_TRUE(steps_until(
      [&] { return window("picker-2") && glfwGetWindowAttrib(window("picker-2")->glfw(), GLFW_VISIBLE); }));
  glfwFocusWindow(window("picker-2")->glfw());
  ASSERT_TRUE(steps_until(
      [&] { return glfwGetWindowAttrib(window("picker-2")->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
  keys("Down");
  keep("picker-2", "picker_folder_picked");
  keys("Escape");
  EXPECT_TRUE(steps_until([&] { return !windows_->dialog_states.is_open("picker-2"); }));
  state = windows_->dialog_states.find<dialogs::properties::PropertiesState>("properties-2");
  ASSERT_TRUE(state);
  for (int i = 0; i < 5; ++i)
    step();
  EXPECT_EQ(state->folder, std::nullopt);
  EXPECT_FALSE(app_->pickers.holds("move-to-2")) << "the picker's id is free again";
}

// A file system keeps any bytes in a name: Move/Rename of a finished file
// whose name is not UTF-8 shows the name in the program's own picker with
// its bad bytes as U+FFFD, and OK with the name untouched is told, as for
// any name, that the file is there, a free name of the same bytes offered;
// nothing moves, where OK renamed the file at once to that form, cut short.
// A name typed there is taken.
TEST_F(DownloadWindows, MoveRenameLeavesANameThatIsNotUtf8AsItIsUnlessItIsChanged) {
  app_->file_dialogs = std::make_shared<dialogs::OwnPickerDialogs>(nullptr, app_->wake);
  const fs::path odd = dir_.path() / "in" / "odd\xff\xfe name.pdf";
  fs::rename(item(1).dest, odd);
  item(1).dest = odd;
  item(1).file_name = odd.filename().native();
  const auto picker = [&](std::string_view name) {
    return windows_->dialog_states.find<dialogs::file_picker::PickerState>(name);
  };
  run_command(*app_, command::MoveRename{}, true, 2);
  shown("picker-1");
  ASSERT_TRUE(picker("picker-1"));
  EXPECT_EQ(picker("picker-1")->folder, odd.parent_path());
  keep("picker-1", "picker_name_not_utf8");
  keys("Return"); // OK, the name as it was
  for (int i = 0; i < 5; ++i)
    step();
  ASSERT_TRUE(picker("picker-1")) << "moved to " << item(1).dest;
  EXPECT_EQ(picker("picker-1")->name, "odd\xff\xfe name (1).pdf");
  keep("picker-1", "picker_name_not_utf8_taken");
  click("picker-1", 376 + 36, 320 + 10); // Cancel
  EXPECT_TRUE(steps_until([&] { return !picker("picker-1"); }));
  // A rename takes a moment: it would have happened by now.
  EXPECT_FALSE(tov::test::wait_until(
      [&] {
        step();
        return item(1).dest != odd || !fs::exists(odd);
      },
      3s))
      << item(1).dest;
  EXPECT_EQ(item(1).file_name, odd.filename().native());
  EXPECT_EQ(test::read_file(odd), k_bytes);

  run_command(*app_, command::MoveRename{}, true, 2);
  shown("picker-2");
  keys("ctrl+a");
  type("renamed.pdf");
  keys("Return");
  const fs::path renamed = dir_.path() / "in" / "renamed.pdf";
  EXPECT_TRUE(steps_until([&] { return item(1).dest == renamed; })) << item(1).dest;
  EXPECT_TRUE(fs::exists(renamed));
  EXPECT_FALSE(fs::exists(odd));
}

TEST_F(DownloadWindows, AFinishedFileIsVerifiedAndAnUnfinishedOneStoresTheChecksum) {
  open_on(command::VerifyChecksum{}, 2, "checksum-2");
  auto* done = windows_->dialog_states.find<dialogs::checksum::ChecksumState>("checksum-2");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->text, "sha256:" + hex_);
  keys("Return"); // Verify
  EXPECT_TRUE(steps_until([&] {
    return dialogs::checksum::status_line(*done).text == "The file matches (SHA-256)";
  })) << dialogs::checksum::status_line(*done).text;
  keep("checksum-2", "checksum_matches");
  keys("Escape");
  EXPECT_TRUE(steps_until([&] { return !windows_->dialog_states.is_open("checksum-2"); }));

  open_on(command::VerifyChecksum{}, 1, "checksum-1");
  type(hex_);
  keep("checksum-1", "checksum_unfinished");
  keys("Return"); // OK
  EXPECT_TRUE(steps_until([&] { return !windows_->dialog_states.is_open("checksum-1"); }));
  EXPECT_EQ(item(0).checksum, verify::parse_checksum(hex_));
  EXPECT_EQ(item(0).log.back().text, "Expected checksum set (SHA-256)");

  // Cancel stores nothing, even after a typed checksum.
  open_on(command::VerifyChecksum{}, 1, "checksum-1");
  keys("ctrl+a");
  type(std::string(32, 'b'));
  keys("Escape");
  EXPECT_TRUE(steps_until([&] { return !windows_->dialog_states.is_open("checksum-1"); }));
  EXPECT_EQ(item(0).checksum, verify::parse_checksum(hex_));
}

// The file-type icon of the download in both looks (in the design look on
// its tile), and the design look's section headings in the bold face.
TEST_F(DownloadWindows, PropertiesShowTheFileTypeIconAndBoldHeadings) {
  xvfb_.xdotool("mousemove 1 1"); // nothing hovered
  const float bar = chrome::own_title_bar() ? 32.0F : 0.0F;
  const auto at = [&](const text::RgbaImage& image, int x, int y) {
    return image.pixels[std::size_t(y + int(bar)) * std::size_t(image.width) + std::size_t(x)];
  };
  for (const Look& look : {k_looks[0], k_looks[3]}) {
    SCOPED_TRACE(look.name);
    const bool design = std::string_view(look.theme) == "oressa";
    install(look);
    open_on(command::Properties{}, 2, "properties-2");
    const text::RgbaImage image = keep("properties-2", fmt::format("properties_icon_{}", look.name));
    ASSERT_GT(image.width, 0);
    // A 32-point picture: many colours where the tile or the window is one.
    const int left = design ? 30 : 11;
    const int top = design ? 28 : 11;
    std::set<std::uint32_t> colours;
    for (int y = top; y < top + 32; ++y)
      for (int x = left; x < left + 32; ++x) {
        const theme::Color c = at(image, x, y);
        colours.insert(std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b);
      }
    EXPECT_GE(colours.size(), 6u) << "no file-type icon at (" << left << ", " << top << ")";
    if (design) {
      // "Save To" at (22, 190): its ink ends where the bold face's text ends.
      const float bold = winui::layout_text(winui::Font{"tahoma-bold", 12}, "Save To");
      const float regular = winui::layout_text(winui::dialog_font(), "Save To");
      ASSERT_GE(bold - regular, 3.0F) << "the faces differ in width";
      const theme::Color ground = at(image, 300, 186);
      int right = 0;
      for (int y = 178; y < 196; ++y)
        for (int x = 22; x < 300; ++x) {
          const theme::Color c = at(image, x, y);
          if (std::abs(c.r - ground.r) + std::abs(c.g - ground.g) + std::abs(c.b - ground.b) > 90)
            right = std::max(right, x);
        }
      EXPECT_NEAR(float(right + 1 - 22), bold, 2.5F) << "regular: " << regular;
    }
    keys("Escape");
    EXPECT_TRUE(steps_until([&] { return !windows_->dialog_states.is_open("properties-2"); }));
  }
}

// A file system keeps any bytes in a name, and so does the list: the
// classic look's File Properties shows such a name, and the folder it is
// saved to, with the bad bytes as U+FFFD, as the list does, where both were
// drawn empty.
TEST_F(DownloadWindows, ANameThatIsNotUtf8IsShownWithItsBadBytesReplaced) {
  xvfb_.xdotool("mousemove 1 1"); // nothing hovered
  install(k_looks[0]);
  const std::string names[] = {"odd\xff\xfe name.pdf", "odd\xef\xbf\xbd\xef\xbf\xbd name.pdf", "x.pdf"};
  std::vector<text::RgbaImage> pictures;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    item(1).file_name = names[i];
    item(1).dest = dir_.path() / "in" / names[i];
    open_on(command::Properties{}, 2, "properties-2");
    pictures.push_back(keep("properties-2", fmt::format("properties_name_not_utf8_{}", i)));
    keys("Escape");
    EXPECT_TRUE(steps_until([&] { return !windows_->dialog_states.is_open("properties-2"); }));
  }
  const auto apart = [](const text::RgbaImage& a, const text::RgbaImage& b) {
    EXPECT_TRUE(a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size());
    int n = 0;
    for (std::size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i)
      n += a.pixels[i] != b.pixels[i];
    return n;
  };
  const int named = apart(pictures[1], pictures[2]);
  ASSERT_GT(named, 100) << "the name is drawn at all";
  EXPECT_LT(apart(pictures[0], pictures[1]) * 4, named)
      << "the name with bad bytes is drawn as the same name with U+FFFD";
}

// After a check, every way of closing keeps the checksum the file was
// checked against: Escape, the Close button and the title bar's close.
TEST_F(DownloadWindows, AClosedWindowKeepsTheChecksumOnceItWasChecked) {
  enum class Close { escape, button, title_bar };
  const std::vector<std::pair<Close, char>> cases{
      {Close::escape, 'c'}, {Close::button, 'd'}, {Close::title_bar, 'e'}};
  for (const auto& [close, digit] : cases) {
    SCOPED_TRACE(digit);
    const std::string typed(64, digit);
    open_on(command::VerifyChecksum{}, 2, "checksum-2");
    auto* state = windows_->dialog_states.find<dialogs::checksum::ChecksumState>("checksum-2");
    ASSERT_TRUE(state);
    keys("ctrl+a");
    type(typed);
    keys("Return"); // Verify
    EXPECT_TRUE(steps_until([&] {
      return dialogs::checksum::status_line(*state).text == "The file does NOT match (SHA-256)";
    })) << dialogs::checksum::status_line(*state).text;
    if (close == Close::escape)
      keep("checksum-2", "checksum_does_not_match");
    if (close == Close::escape)
      keys("Escape");
    else if (close == Close::button)
      click("checksum-2", 346 + 36, 87 + 30 + 10); // the file's own checksum adds 30
    else
      ASSERT_TRUE(tov::test::ask_to_close(
          *xvfb_.display(), fmt::format("{:x}", glfwGetX11Window(window("checksum-2")->glfw()))));
    EXPECT_TRUE(steps_until([&] { return !windows_->dialog_states.is_open("checksum-2"); }));
    EXPECT_TRUE(closed("checksum-2")) << "the native window goes before the next opening";
    EXPECT_EQ(item(1).checksum, verify::parse_checksum(typed));
    EXPECT_EQ(item(1).log.back().text, "Expected checksum set (SHA-256)");
  }
  // Without a check a close keeps nothing that was typed.
  open_on(command::VerifyChecksum{}, 2, "checksum-2");
  keys("ctrl+a");
  type(hex_);
  keys("Escape");
  EXPECT_TRUE(steps_until([&] { return !windows_->dialog_states.is_open("checksum-2"); }));
  EXPECT_EQ(item(1).checksum, verify::parse_checksum(std::string(64, 'e')));
}

// The window closed while its check still reads the file: the typed
// checksum is kept, and the check's answer comes as a notice once the file
// has been read. The file is a pipe here, so the check waits for the test
// to write it, whatever the machine's speed.
TEST_F(DownloadWindows, AWindowClosedDuringItsCheckTellsTheAnswerAsANotice) {
  fs::remove(item(1).dest);
  ASSERT_EQ(::mkfifo(item(1).dest.c_str(), 0600), 0);
  item(1).checksum.reset();
  drop_notices(*app_);
  open_on(command::VerifyChecksum{}, 2, "checksum-2");
  auto* state = windows_->dialog_states.find<dialogs::checksum::ChecksumState>("checksum-2");
  ASSERT_TRUE(state);
  keys("ctrl+a");
  type(hex_);
  keys("Return"); // Verify
  ASSERT_TRUE(steps_until([&] { return dialogs::checksum::status_line(*state).text == "Checking..."; }))
      << dialogs::checksum::status_line(*state).text;
  keep("checksum-2", "checksum_checking");
  keys("Escape");
  ASSERT_TRUE(steps_until([&] { return !windows_->dialog_states.is_open("checksum-2"); }));
  EXPECT_EQ(item(1).checksum, verify::parse_checksum(hex_));
  EXPECT_FALSE(has_ask(*app_, AskKind::notice)) << "a notice before the file was read";
  // The file's bytes, now: the check reads them and answers.
  {
    std::ofstream pipe(item(1).dest, std::ios::binary);
    pipe << k_bytes;
  }
  ASSERT_TRUE(steps_until([&] { return has_ask(*app_, AskKind::notice); }));
  const auto notice = newest_notice(*app_);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Verify checksum");
  EXPECT_NE(notice->message.find("the file matches its checksum (SHA-256)"), std::string::npos)
      << notice->message;
  EXPECT_NE(notice->message.find("report.pdf"), std::string::npos) << notice->message;
  shown("notice");
  keep("notice", "checksum_answer_after_close");
  keys("Return");
}

// The program has no right-to-left catalog to switch to yet, so the
// bodies are drawn here inside a mirrored region, as the dialog frame
// draws them in a right-to-left language.
TEST_F(DownloadWindows, TheBodiesRightToLeft) {
  struct Case {
    const char* name;
    const char* theme;
    bool dark;
    bool checksum;
  } cases[] = {
      {"properties_rtl_classic_dark", "classic", true, false},
      {"properties_rtl_design_light", "oressa", false, false},
      {"checksum_rtl_design_dark", "oressa", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    theme::install_theme(*theme::builtin_theme(c.theme));
    theme::set_dark_mode(c.dark);
    theme::apply_to_toolkit(*window_->context());
    auto props = dialogs::properties::first_state(*app_, item(0));
    auto sums = dialogs::checksum::first_state(item(1));
    const float width = c.checksum ? dialogs::k_checksum_size.x : dialogs::properties_size().x;
    keep_mirrored(
        width,
        [&] {
          if (c.checksum)
            (void)dialogs::checksum_ui(sums, width, 0, 0);
          else
            (void)dialogs::properties_ui(props, {item(0)}, width, 0, 0);
        },
        c.name);
  }
}

// One look a case.
class DownloadWindowsInLook : public DownloadWindows,
                              public testing::WithParamInterface<tov::test::DialogDriver::Look> {};

INSTANTIATE_TEST_SUITE_P(Looks, DownloadWindowsInLook, testing::ValuesIn(tov::test::DialogDriver::k_looks),
                         tov::test::DialogDriver::look_case_name);

TEST_P(DownloadWindowsInLook, EachWindow) {
  const Look& look = GetParam();
  install(look);
  for (std::uint64_t id : {1, 2}) {
    const std::string properties = fmt::format("properties-{}", id);
    open_on(command::Properties{}, id, properties);
    keep(properties, fmt::format("properties_{}_{}", id == 1 ? "unfinished" : "finished", look.name));
    keys("Return"); // OK, the address unchanged
    EXPECT_TRUE(steps_until([&] { return !windows_->dialog_states.is_open(properties); }));
    const std::string checksum = fmt::format("checksum-{}", id);
    open_on(command::VerifyChecksum{}, id, checksum);
    keep(checksum, fmt::format("checksum_{}_{}", id == 1 ? "unfinished" : "finished", look.name));
    keys("Escape");
    EXPECT_TRUE(steps_until([&] { return !windows_->dialog_states.is_open(checksum); }));
  }
}

} // namespace
} // namespace tov::app
