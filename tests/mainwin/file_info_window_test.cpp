// "Download File Info" on a private X server, opened as a browser's request
// opens it and driven through XTEST: its pictures in the classic and the
// design-system looks, light and dark; an address the program cannot
// download draws the address field's error edge and holds both buttons; a
// new address forgets what the browser said about the old one, the direct
// way it brought included.
#include "mainwin/dialog_driver.hpp"

#include <fmt/format.h>

#include "app/chrome/title_bar.hpp"
#include "app/core/requests/requests.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/theme/theme.hpp"
#include "ipc/envelope.hpp"

namespace tov::app {
namespace {

class FileInfoWindow : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({dialogs::k_file_info_name});
    app_->settings.show_start_dialog = true;
    app_->settings.start_immediately = false;
  }
  dialogs::FileInfoState* state() {
    return windows_->dialog_states.find<dialogs::FileInfoState>(dialogs::k_file_info_name);
  }
  // A browser's request for report.pdf with its size and type.
  void open_from_browser() {
    ipc::Envelope request;
    request.url = "http://127.0.0.1:9/get?id=7";
    request.referer = "http://127.0.0.1:9/page.html";
    request.name = "report.pdf";
    request.size = 123456;
    request.mime = "application/pdf";
    ASSERT_EQ(handle_envelope(*app_, std::move(request)), "ok");
    shown(dialogs::k_file_info_name);
    ASSERT_NE(state(), nullptr);
  }
  void retype_address(const std::string& address) {
    click(dialogs::k_file_info_name, 200, 16);
    keys("ctrl+a");
    type(address);
  }
  // Save As, its whole text selected, ready to be typed over.
  void select_save_as() {
    const bool design = theme::is_oressa();
    click(dialogs::k_file_info_name, design ? 200 : 250, design ? 179 : 73);
    keys("ctrl+a");
  }
  // The pointer to the middle of the button the window lays out as `label`.
  void point_at_button(std::string_view label) {
    std::optional<winui::AccessNode> button =
        access_node(dialogs::k_file_info_name, winui::AccessRole::button, label);
    ASSERT_TRUE(button) << label;
    int left = 0, top = 0;
    glfwGetWindowPos(window(dialogs::k_file_info_name)->glfw(), &left, &top);
    const float x = (button->rect.left + button->rect.right) / 2;
    const float y = (button->rect.top + button->rect.bottom) / 2;
    xvfb_.xdotool(fmt::format("mousemove {} {}", left + int(x), top + int(y)));
  }
};

class FileInfoWindowInLook : public FileInfoWindow,
                             public testing::WithParamInterface<tov::test::DialogDriver::Look> {};

INSTANTIATE_TEST_SUITE_P(Looks, FileInfoWindowInLook, testing::ValuesIn(tov::test::DialogDriver::k_looks),
                         tov::test::DialogDriver::look_case_name);

TEST_P(FileInfoWindowInLook, TheWindow) {
  install(GetParam());
  open_from_browser();
  keep(dialogs::k_file_info_name, fmt::format("file_info_{}", GetParam().name));
  keys("Escape");
  EXPECT_TRUE(state_closed(dialogs::k_file_info_name));
}

// A mail address parses but is nothing the program downloads: the field
// takes the error colour along its edge, the address in effect stays, and
// neither Start Download nor Download Later answers.
TEST_F(FileInfoWindow, AnAddressTheProgramCannotDownloadGetsTheErrorEdge) {
  install(k_looks[0]);
  open_from_browser();
  // Whether the address field's left edge, halfway down, is drawn red.
  const float bar = chrome::own_title_bar() ? 32.0F : 0.0F;
  const auto red_edge = [&](const text::RgbaImage& image) {
    for (int x = 94; x <= 99; ++x) {
      const theme::Color c =
          image.pixels[std::size_t(5 + 11 + bar) * std::size_t(image.width) + std::size_t(x)];
      if (int(c.r) > int(c.g) + 60 && int(c.r) > int(c.b) + 60)
        return true;
    }
    return false;
  };
  const text::RgbaImage valid = keep(dialogs::k_file_info_name, "file_info_valid_address");
  ASSERT_FALSE(valid.pixels.empty());
  EXPECT_FALSE(red_edge(valid));
  const std::string before = state()->address.serialize();
  retype_address("mailto:a@b");
  ASSERT_TRUE(state()->address_invalid);
  EXPECT_EQ(state()->address.serialize(), before);
  const text::RgbaImage invalid = keep(dialogs::k_file_info_name, "file_info_invalid_address");
  ASSERT_FALSE(invalid.pixels.empty());
  EXPECT_TRUE(red_edge(invalid)) << "no error edge on the address field";
  keys("Return");
  for (int i = 0; i < 3; ++i)
    step();
  EXPECT_NE(state(), nullptr) << "Enter started an address the program cannot download";
  keys("Escape");
  EXPECT_TRUE(state_closed(dialogs::k_file_info_name));
  EXPECT_TRUE(app_->items.empty());
}

// The browser's size and type said the file is served directly; for a new
// address nothing is known, and the download may go through the service.
TEST_F(FileInfoWindow, ANewAddressForgetsWhatTheBrowserSaid) {
  open_from_browser();
  EXPECT_TRUE(state()->direct);
  ASSERT_NE(state()->request, nullptr);
  retype_address("http://127.0.0.1:9/other.zip");
  ASSERT_TRUE(steps_until([&] { return state()->address.serialize() == "http://127.0.0.1:9/other.zip"; }));
  EXPECT_FALSE(state()->direct);
  EXPECT_EQ(state()->request, nullptr) << "the browser's referrer, name and size stayed";
  EXPECT_TRUE(state()->save_as.ends_with("other.zip")) << state()->save_as;
  keep(dialogs::k_file_info_name, "file_info_new_address");
  keys("Escape");
  EXPECT_TRUE(state_closed(dialogs::k_file_info_name));
}

// A held Start Download says why under the pointer, while the box the user
// typed the fault into still has the keyboard: the address, or Save As.
TEST_F(FileInfoWindow, TheHeldButtonsSayWhyWhileTheFaultIsTyped) {
  enum class Box { address, save_as };
  struct Case {
    const char* what;
    Box box;
    const char* typed;
    std::string picture;
  } cases[] = {
      {"an address the program cannot download", Box::address, "mailto:a@b",
       "file_info_held_invalid_address"},
      {"a Save As that names a folder", Box::save_as, "/tmp/", "file_info_held_folder_save_as"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_from_browser();
    if (c.box == Box::address) {
      retype_address(c.typed);
    } else {
      select_save_as();
      type(c.typed);
    }
    std::optional<winui::AccessNode> start =
        access_node(dialogs::k_file_info_name, winui::AccessRole::button, "Start Download");
    ASSERT_TRUE(start);
    EXPECT_FALSE(start->enabled);
    EXPECT_FALSE(tooltip_shown(dialogs::k_file_info_name));
    point_at_button("Start Download");
    EXPECT_TRUE(steps_until([&] { return tooltip_shown(dialogs::k_file_info_name); }))
        << "no hover text over the held button";
    keep(dialogs::k_file_info_name, c.picture);
    keys("Escape");
    ASSERT_TRUE(state_closed(dialogs::k_file_info_name));
  }
  EXPECT_TRUE(app_->items.empty());
}

// With "start at once", a Save As being typed starts nothing: on the way to
// the folder the user means, the text names other folders that are there
// (the test's own folder, at "<folder>/d"), and the download would be
// written into them. Once the box is left, it starts where it was typed.
TEST_F(FileInfoWindow, ASaveAsBeingTypedStartsNothingUntilItIsLeft) {
  app_->settings.start_immediately = true;
  std::filesystem::create_directories(app_->downloads_dir);
  open_from_browser();
  ASSERT_TRUE(state()->facts.known()); // the browser gave the name and size
  // The category's folder is not there yet: nothing started.
  for (int i = 0; i < 10; ++i)
    step();
  ASSERT_TRUE(app_->items.empty());
  select_save_as();
  const std::string prefix = dir_.path().string() + "/d";
  type(prefix);
  // Long enough for the folder checks to answer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < deadline)
    step();
  EXPECT_TRUE(app_->items.empty()) << "started into " << app_->items.front().dest;
  type("ownloads/typed.pdf");
  for (int i = 0; i < 10; ++i)
    step();
  EXPECT_TRUE(app_->items.empty());
  keys("Tab"); // leaves Save As
  ASSERT_TRUE(steps_until([&] { return !app_->items.empty(); })) << "nothing started once Save As was left";
  EXPECT_EQ(app_->items.front().dest, app_->downloads_dir / "typed.pdf");
  keep(dialogs::k_file_info_name, "file_info_started_once_typed");
  keys("Escape");
  EXPECT_TRUE(state_closed(dialogs::k_file_info_name));
}

TEST_F(FileInfoWindow, EnterOnTheFocusedFolderButtonIsThatButtonsAlone) {
  // The category's folder is there: Start would ask no question first.
  std::filesystem::create_directories(app_->downloads_dir / "Documents");
  open_from_browser();
  // Save As has the keyboard first; Tab goes on to its "..." button.
  keys("Tab");
  const auto browse = access_node(dialogs::k_file_info_name, winui::AccessRole::button, "...");
  ASSERT_TRUE(browse);
  ASSERT_TRUE(browse->focused) << "Tab from Save As did not reach its folder button";
  keep(dialogs::k_file_info_name, "file_info_folder_button_focused");
  keys("Return");
  for (int i = 0; i < 5; ++i)
    step();
  EXPECT_NE(state(), nullptr) << "Enter on the folder button also started the download";
  EXPECT_TRUE(app_->items.empty()) << "Enter on the folder button added the download";
}

} // namespace
} // namespace tov::app
