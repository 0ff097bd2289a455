// The information windows on a private X server: About, the keyboard
// shortcuts, tell a friend, the browser extension window with its Safari
// steps, and the server location line in a download's properties, each
// opened by its command or show name and driven with the keyboard and the
// mouse. The pages their links open are handed to the program's opener,
// never to a browser. Every window is pictured in the classic and the
// design-system looks, light and dark, and once right to left; the
// pictures are kept as test output.
#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>

#include <pthread.h>

#include <GLFW/glfw3.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/app_support.hpp"
#include "app/chrome/title_bar.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/logic_step.hpp"
#include "app/core/desktop/clipboard.hpp"
#include "app/core/requests/host_registration.hpp"
#include "app/core/whereis/geo_db.hpp"
#include "app/dialogs/about/about.hpp"
#include "app/dialogs/extension/extension.hpp"
#include "app/dialogs/properties/properties.hpp"
#include "app/dialogs/shortcuts/shortcuts.hpp"
#include "app/dialogs/tell_friend/tell_friend.hpp"
#include "app/shell/frame_step.hpp"
#include "app/text/png.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/ui/gl_screens.hpp"
#include "app/winui/fit_audit.hpp"
#include "app/winui/paint.hpp"
#include "i18n/i18n.hpp"
#include "mainwin/dialog_driver.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"

namespace tov::app {
namespace {

// The text-fit audit's lines of what was painted since the last call, but
// the cuts it allows.
std::string fit_faults(winui::CollectedAudit& audit) {
  std::string out;
  for (const std::string& line : audit.take())
    if (line.find("\tallowed: ") == std::string::npos)
      out += line;
  return out;
}

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// While set, the stand-in clipboard refuses what is copied, as one another
// program holds busy does.
bool& clipboard_busy() {
  static bool busy = false;
  return busy;
}

std::vector<std::string>& copied() {
  static std::vector<std::string> texts;
  return texts;
}

class InfoWindows : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({});
    // Two finished downloads: one from this computer, one from abroad.
    for (std::uint64_t id : {1, 2}) {
      model::Item item = test::plain_item(id);
      item.dest = dir_.path() / "in" / fmt::format("f{}.iso", id);
      item.file_name = fmt::format("f{}.iso", id);
      item.url = id == 1 ? "http://127.0.0.1:8080/f1.iso" : "http://dns.example/f2.iso";
      item.status = model::DownloadStatus::complete;
      item.downloaded = item.size.emplace(1234);
      item.server = model::Seen{model::IpAddress::parse(id == 1 ? "127.0.0.1" : "8.8.8.8"),
                                id == 1 ? 1u : 95u, false, std::nullopt};
      app_->items.push_back(item);
    }
    app_->hooks.open_path = [this](std::string address) { opened_.push_back(std::move(address)); };
    copied().clear();
    clipboard_busy() = false;
    clipboard_before_ = app::set_clipboard_hooks({nullptr, [](const std::string& text) {
                                                    copied().push_back(text);
                                                    return !clipboard_busy();
                                                  }});
    ASSERT_NE(whereis::db(), nullptr);
  }
  void TearDown() override {
    app::set_clipboard_hooks(clipboard_before_);
    tov::test::DialogDriver::TearDown();
  }
  // The extension window by its show name, with a fixed set of browsers
  // that is not read again while the test looks.
  dialogs::ExtensionBannerState& open_extension(bool safari, bool seen, bool registered) {
    app::show_by_name(*app_, safari ? "safari-steps" : "extension");
    EXPECT_TRUE(steps_until([&] { return windows_->dialog_states.is_open("extension"); }));
    auto* state = windows_->dialog_states.find<dialogs::ExtensionBannerState>("extension");
    state->browsers = {
        {"Google Chrome", std::nullopt}, {"Mozilla Firefox", std::nullopt}, {"Apple Safari", std::nullopt}};
    state->connected = {"Google Chrome"};
    state->seen = seen;
    state->hosts_registered = registered;
    state->refreshed_at = std::chrono::steady_clock::now() + 1h;
    shown("extension");
    return *state;
  }
  void closes(const std::string& name) { EXPECT_TRUE(state_closed(name)) << name; }

  std::vector<std::string> opened_;
  app::ClipboardHooks clipboard_before_;
};

// One look a case, each window opened afresh (a dialog's remembered place
// and frame are the process's, and other tests open these windows too).
class InfoWindowsInLook : public InfoWindows,
                          public testing::WithParamInterface<tov::test::DialogDriver::Look> {};

INSTANTIATE_TEST_SUITE_P(Looks, InfoWindowsInLook, testing::ValuesIn(tov::test::DialogDriver::k_looks),
                         tov::test::DialogDriver::look_case_name);

TEST_P(InfoWindowsInLook, EachWindow) {
  for (std::string_view name :
       {"about", "shortcuts", "tell-a-friend", "extension", "safari-steps", "properties-1", "properties-2"})
    dialogs::reset_window_state(name);
  const Look& look = GetParam();
  install(look);
  open(command::About{}, "about");
  keep("about", fmt::format("info_about_{}", look.name));
  keys("Return");
  closes("about");
  open(command::Shortcuts{}, "shortcuts");
  keep("shortcuts", fmt::format("info_shortcuts_{}", look.name));
  keys("Escape");
  closes("shortcuts");
  open(command::TellFriend{}, "tell-a-friend");
  keys("Return"); // Copy: the status line shows
  keep("tell-a-friend", fmt::format("info_tell_friend_{}", look.name));
  keys("Escape");
  closes("tell-a-friend");
  open_extension(false, false, look.dark);
  keep("extension", fmt::format("info_extension_{}", look.name));
  app::show_by_name(*app_, "safari-steps");
  shown("safari-steps");
  keep("safari-steps", fmt::format("info_safari_steps_{}", look.name));
  keys("Escape");
  EXPECT_TRUE(steps_until([&] { return !window("safari-steps"); }));
  glfwFocusWindow(window("extension")->glfw());
  ASSERT_TRUE(steps_until(
      [&] { return glfwGetWindowAttrib(window("extension")->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
  keys("Escape");
  closes("extension");
  for (std::uint64_t id : {1, 2}) {
    const std::string name = fmt::format("properties-{}", id);
    open_on(command::Properties{}, id, name);
    keep(name, fmt::format("info_server_{}_{}", id == 1 ? "this_computer" : "country", look.name));
    keys("Escape");
    closes(name);
  }
}

TEST_F(InfoWindows, AboutLinksOpenTheirPagesAndTheWindowStays) {
  open(command::About{}, "about");
  run_command(*app_, command::About{}); // a second ask raises the open one
  EXPECT_EQ(windows_->dialog_states.names(), std::vector<std::string>{"about"});
  // "Home page" starts the links' row below the description.
  auto* state = windows_->dialog_states.find<dialogs::AboutState>("about");
  ASSERT_TRUE(state);
  const float links_y = 86 + 13 * 3 - 5; // three lines of description, the link's middle
  click("about", 100, links_y);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_.back(), "https://tolvane.org/");
  click("about", 80 + 60 + 18 + 20, links_y);
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_.back(), "https://github.com/tolvane/tolvane");
  click("about", 120, links_y + 22);
  ASSERT_EQ(opened_.size(), 3u);
  EXPECT_EQ(opened_.back(), "https://github.com/sponsors/tolvane");
  EXPECT_TRUE(windows_->dialog_states.is_open("about"));
  keep("about", "info_about_links");
  click("about", 336 + 36, 204 + 10); // OK
  closes("about");
}

TEST_F(InfoWindows, TellAFriendCopiesAndMailsTheMessage) {
  winui::CollectedAudit audit;
  open(command::TellFriend{}, "tell-a-friend");
  (void)fit_faults(audit);
  auto* state = windows_->dialog_states.find<dialogs::TellFriendState>("tell-a-friend");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status_kind, dialogs::StatusKind::none);
  keys("Return"); // Copy is the default
  ASSERT_EQ(copied().size(), 1u);
  EXPECT_EQ(copied()[0],
            "I download with Kestrun Download Manager: fast, free, and easy to find your way around. "
            "https://tolvane.org");
  EXPECT_EQ(state->status_text, "Copied to the clipboard.");
  // The command again keeps the window and its status line.
  run_command(*app_, command::TellFriend{});
  for (int i = 0; i < 3; ++i)
    step();
  EXPECT_EQ(state, windows_->dialog_states.find<dialogs::TellFriendState>("tell-a-friend"));
  EXPECT_EQ(state->status_text, "Copied to the clipboard.");
  // A clipboard another program holds says so, and a try later copies.
  clipboard_busy() = true;
  keys("Return");
  EXPECT_EQ(state->status_text, "The clipboard is busy: try again.");
  EXPECT_EQ(state->status_kind, dialogs::StatusKind::failure);
  keep("tell-a-friend", "info_tell_friend_clipboard_busy");
  EXPECT_EQ(fit_faults(audit), "") << "the status line is whole";
  clipboard_busy() = false;
  keys("Return");
  EXPECT_EQ(state->status_text, "Copied to the clipboard.");
  EXPECT_EQ(copied().size(), 3u);
  // Email, the middle button of the row that ends at x 409.
  click("tell-a-friend", 409 - 73 - 9 - 36, 136 + 10);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_TRUE(opened_[0].starts_with("mailto:?subject=Kestrun%20Download%20Manager&body=I%20download%20with"))
      << opened_[0];
  EXPECT_TRUE(opened_[0].ends_with("around.%20https%3A%2F%2Ftolvane.org")) << opened_[0];
  click("tell-a-friend", 409 - 36, 136 + 10); // Close
  closes("tell-a-friend");
}

// A desktop without a mail program: its opener fails for the mail address,
// and the message goes to the clipboard instead.
TEST_F(InfoWindows, EmailWithoutAMailProgramCopiesTheMessage) {
  const fs::path bin = dir_.path() / "no-mail-bin";
  const fs::path asked = dir_.path() / "asked";
  fs::create_directories(bin);
  {
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\necho \"$1\" >> '" << asked.string() << "'\nexit 3\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string path = bin.string() + ":" + std::getenv("PATH");
  const tov::test::EnvGuard opener("PATH", path.c_str());
  app_->hooks.open_path = {}; // the desktop's opener, not the test's
  winui::CollectedAudit audit;
  open(command::TellFriend{}, "tell-a-friend");
  (void)fit_faults(audit);
  auto* state = windows_->dialog_states.find<dialogs::TellFriendState>("tell-a-friend");
  ASSERT_TRUE(state);
  const std::string message =
      "I download with Kestrun Download Manager: fast, free, and easy to find your way around. "
      "https://tolvane.org";
  struct Case {
    bool busy;
    const char* status;
    dialogs::StatusKind kind;
    const char* picture;
  };
  for (const Case& c : {Case{false, "No mail app: the message is copied, paste it in your mail.",
                             dialogs::StatusKind::report, "info_tell_friend_no_mail_app"},
                        Case{true, "No mail app opened.", dialogs::StatusKind::failure,
                             "info_tell_friend_no_mail_app_clipboard_busy"}}) {
    SCOPED_TRACE(c.status);
    clipboard_busy() = c.busy;
    const std::size_t before = copied().size();
    click("tell-a-friend", 409 - 73 - 9 - 36, 136 + 10); // Email
    EXPECT_TRUE(steps_until([&] { return state->status_text == c.status; })) << state->status_text;
    EXPECT_EQ(state->status_kind, c.kind);
    ASSERT_EQ(copied().size(), before + 1);
    EXPECT_EQ(copied().back(), message);
    keep("tell-a-friend", c.picture);
    EXPECT_EQ(fit_faults(audit), "") << "the status line is whole";
  }
  std::ifstream in(asked);
  const std::string addresses{std::istreambuf_iterator<char>(in), {}};
  EXPECT_TRUE(addresses.starts_with("mailto:?subject=Kestrun%20Download%20Manager&body=I%20download"))
      << addresses;
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(windows_->dialog_states.is_open("tell-a-friend")) << "the window stays";
}

// About's and the shortcuts' OK and tell-a-friend's Copy are the windows'
// default buttons: their edges are drawn as the default button's, unlike
// the Email button beside Copy (and Enter presses them).
TEST_F(InfoWindows, AboutsOkAndTellAFriendsCopyAreDrawnAsDefault) {
  install(k_looks[0]); // classic, light
  ASSERT_NE(winui::colour(theme::Role::button_default_border), winui::colour(theme::Role::button_border))
      << "the look tells a default button apart";
  const float bar = chrome::own_title_bar() ? 32.0F : 0.0F;
  // The pixels of the top and bottom edges of a 73 x 21 button at (left, top).
  const auto edges = [&](const text::RgbaImage& image, int left, int top) {
    std::vector<theme::Color> out;
    for (int y : {top, top + 1, top + 19, top + 20})
      for (int x = left + 4; x < left + 69; ++x)
        out.push_back(image.pixels[std::size_t(y + int(bar)) * std::size_t(image.width) + std::size_t(x)]);
    return out;
  };
  const auto differing = [](const std::vector<theme::Color>& a, const std::vector<theme::Color>& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
      count += std::abs(a[i].r - b[i].r) + std::abs(a[i].g - b[i].g) + std::abs(a[i].b - b[i].b) > 30;
    return count;
  };
  xvfb_.xdotool("mousemove 1 1"); // nothing hovered
  open(command::TellFriend{}, "tell-a-friend");
  const text::RgbaImage tell = keep("tell-a-friend", "info_tell_friend_default_copy");
  const int copy_left = 409 - 73 - 9 - 73 - 9 - 73;
  const auto email = edges(tell, 409 - 73 - 9 - 73, 136);
  EXPECT_GT(differing(edges(tell, copy_left, 136), email), 40) << "Copy is drawn as Email is";
  keys("Return");
  ASSERT_FALSE(copied().empty()) << "Enter pressed Copy";
  keys("Escape");
  closes("tell-a-friend");
  open(command::About{}, "about");
  const text::RgbaImage about = keep("about", "info_about_default_ok");
  EXPECT_GT(differing(edges(about, 336, 204), email), 40) << "OK is drawn as a plain button";
  keys("Return");
  closes("about");
  open(command::Shortcuts{}, "shortcuts");
  const text::RgbaImage shortcuts = keep("shortcuts", "info_shortcuts_default_ok");
  EXPECT_GT(differing(edges(shortcuts, 436, 480), email), 40)
      << "the shortcuts' OK is drawn as a plain button";
  keys("Return");
  closes("shortcuts");
}

TEST_F(InfoWindows, TheExtensionWindowOpensStorePagesSafariStepsAndStopsAsking) {
  auto& state = open_extension(false, false, true);
  // The first row's button ends at x 502; the banner is 84 high.
  const float h = dialogs::extra_height("extension-banner");
  click("extension", 502 - 20, h + 100 + 12);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], "https://chromewebstore.google.com/detail/kfmgdbgljhlbkicghhmgpdkajkeocgpa");
  click("extension", 502 - 20, h + 134 + 12);
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[1], "https://addons.mozilla.org/firefox/addon/tolvane/");
  // Safari's row opens the steps; Escape then leaves the extension window.
  click("extension", 502 - 20, h + 168 + 12);
  EXPECT_TRUE(state.safari_steps_open);
  shown("safari-steps");
  glfwFocusWindow(window("extension")->glfw());
  ASSERT_TRUE(steps_until(
      [&] { return glfwGetWindowAttrib(window("extension")->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
  keys("Escape");
  EXPECT_TRUE(windows_->dialog_states.is_open("extension"));
  // "Install it by hand" opens the help page.
  const float content = dialogs::extension_content_height(state);
  click("extension", 18 + 20, h + content - 19 - 5);
  ASSERT_EQ(opened_.size(), 3u);
  EXPECT_EQ(opened_[2], "https://tolvane.org/help/guide-catch-browser-downloads.html");
  keep("extension", "info_extension_with_safari_open");
  EXPECT_FALSE(app_->settings.extension_never_ask);
  // "Don't ask again": left of Close on the bottom row.
  click("extension", 502 - 90 - 8 - 40, h + content - 36 + 12);
  closes("extension");
  EXPECT_TRUE(app_->settings.extension_never_ask);
  // The setting is saved with the list.
  EXPECT_TRUE(steps_until([&] {
    std::ifstream in(dir_.path() / "data" / "downloads.json");
    const std::string saved{std::istreambuf_iterator<char>(in), {}};
    return saved.find("\"extension_never_ask\": true") != std::string::npos;
  }));
  EXPECT_TRUE(steps_until([&] { return !window("safari-steps"); })) << "the steps end with the window";
}

// "Set it up" runs the browser host's registration on its own thread; when
// it ends, that thread asks the program for a frame, so that the window
// shows at once what the registration did. (Here no host program lies
// beside the test program: the registration ends at once, as for a missing
// host.)
TEST_F(InfoWindows, SetItUpWakesTheProgramWhenTheRegistrationEnds) {
  auto& state = open_extension(false, false, false);
  struct Wakes {
    std::mutex mutex;
    std::vector<std::string> threads;
  };
  auto wakes = std::make_shared<Wakes>();
  const auto loop_wake = app_->wake;
  app_->wake = [wakes] {
    char name[16] = {};
    (void)::pthread_getname_np(::pthread_self(), name, sizeof name);
    std::lock_guard lock(wakes->mutex);
    wakes->threads.emplace_back(name);
  };
  const std::uint64_t ended = extension::registrations_done.load();
  const float h = dialogs::extra_height("extension-banner");
  const float content = dialogs::extension_content_height(state);
  click("extension", 502 - 20, h + content - 88 + 12);
  EXPECT_TRUE(steps_until([&] { return extension::registrations_done.load() > ended; }));
  EXPECT_TRUE(steps_until([&] {
    std::lock_guard lock(wakes->mutex);
    return std::ranges::count(wakes->threads, "set-up") == 1;
  })) << "no frame asked for by the registration";
  app_->wake = loop_wake;
}

// A row whose browser program is known opens the store page in that very
// browser (the page its only argument), not with the desktop's handler; a
// row without one goes to the handler.
TEST_F(InfoWindows, ARowsButtonOpensThePageInItsOwnBrowser) {
  const fs::path browser = dir_.path() / "browser";
  const fs::path asked = dir_.path() / "browser-asked";
  {
    std::ofstream script(browser);
    script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << asked.string() << "'\n";
  }
  fs::permissions(browser, fs::perms::owner_all);
  auto& state = open_extension(false, false, true);
  state.browsers[0].program = browser; // Google Chrome
  const float h = dialogs::extra_height("extension-banner");
  click("extension", 502 - 20, h + 100 + 12);
  const auto read_asked = [&] {
    std::ifstream in(asked);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  EXPECT_TRUE(steps_until([&] { return !read_asked().empty(); })) << "the browser was not started";
  EXPECT_EQ(read_asked(), "1|https://chromewebstore.google.com/detail/kfmgdbgljhlbkicghhmgpdkajkeocgpa\n");
  EXPECT_TRUE(opened_.empty()) << "the desktop's handler opened it";
  // Firefox: no program known. The window stays open, and a key pressed
  // right after the frame that took the click is the window's too.
  click_unseen("extension", 502 - 20, h + 134 + 12);
  ASSERT_TRUE(steps_until([&] { return !opened_.empty(); }));
  EXPECT_EQ(opened_[0], "https://addons.mozilla.org/firefox/addon/tolvane/");
  keys("Escape");
  closes("extension");
}

TEST_F(InfoWindows, ShortcutsCloseWithOkAndHelpPagesGoToTheOpener) {
  open(command::Shortcuts{}, "shortcuts");
  run_command(*app_, command::HelpPage{"queues-and-scheduler.md#the-scheduler-window"});
  EXPECT_EQ(opened_, std::vector<std::string>{
                         "https://tolvane.org/help/queues-and-scheduler.html#the-scheduler-window"});
  click("shortcuts", 436 + 36, 480 + 10);
  closes("shortcuts");
}

// No right-to-left catalog is there to switch to, so the bodies are drawn
// inside a mirrored region, as the frame draws them in such a language.
TEST_F(InfoWindows, TheBodiesRightToLeft) {
  struct Case {
    const char* name;
    const char* theme;
    bool dark;
    int body;
  } cases[] = {
      {"info_about_rtl_classic_light", "classic", false, 0},
      {"info_extension_rtl_design_dark", "oressa", true, 1},
      {"info_tell_friend_rtl_design_light", "oressa", false, 2},
  };
  dialogs::ExtensionBannerState banner;
  banner.browsers = {{"Google Chrome", std::nullopt}, {"Apple Safari", std::nullopt}};
  banner.connected = {"Google Chrome"};
  dialogs::TellFriendState friend_state;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    theme::install_theme(*theme::builtin_theme(c.theme));
    theme::set_dark_mode(c.dark);
    theme::apply_to_toolkit(*window_->context());
    const float width = c.body == 1 ? 520 : 420;
    keep_mirrored(
        width,
        [&] {
          if (c.body == 0)
            (void)dialogs::about_ui(width, 0, 0);
          else if (c.body == 1)
            (void)dialogs::browser_extension_ui(banner, width, 0, 0, {});
          else
            (void)dialogs::tell_a_friend_ui(friend_state, "A message to share.", width, 0, 0);
        },
        c.name);
  }
}

} // namespace
} // namespace tov::app
