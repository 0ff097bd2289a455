// Where the keys go, driven through XTEST on a private X server in the
// program's own frame step: Enter and the arrows on a focused button of the
// main window are the button's, not the list's; Enter and Down inside an
// open drop-down of Options or of the new download's window are the
// drop-down's; a submenu opens from the keyboard while the pointer rests
// over its menu; Find and Find Next bring
// their match into view, searching on from the selection's anchor; the
// options lists keep the arrows and show a cut cell whole under the
// pointer; the speed limit box shows only the digits it keeps. Every
// picture is kept as test output.
#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/app_support.hpp"
#include "app/core/requests/show_window.hpp"
#include "app/core/video/video_windows.hpp"
#include "app/dialogs/add_url/add_url.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/dialogs/file_info/intake.hpp"
#include "app/dialogs/gallery/gallery.hpp"
#include "app/dialogs/progress/progress.hpp"
#include "app/dialogs/rss/rss.hpp"
#include "app/dialogs/speed_settings/speed_settings.hpp"
#include "app/model/category_lookup.hpp"
#include "app/options/window.hpp"
#include "app/winui/menu_popup.hpp"
#include "app/winui/menu_window.hpp"
#include "mainwin/dialog_driver.hpp"
#include "mainwin/options_pages.hpp"
#include "support/x_viewport.hpp"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include "support/window_picture.hpp"

namespace tov::app {
namespace {

using options::k_options_name;
using options::OptionsState;
using options::PageId;

class KeyboardFocus : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({k_options_name, "find", "progress-1", dialogs::k_speed_settings_name, rssdlg::k_rss_name,
           dialogs::gallery::k_gallery_name, dialogs::k_file_info_name});
  }
  // `count` downloads "file-1.bin" ... in the list, and the window focused.
  void fill_list(std::uint64_t count) {
    for (std::uint64_t id = 1; id <= count; ++id) {
      model::Item item = test::plain_item(id);
      item.file_name = fmt::format("file-{}.bin", id);
      app_->items.push_back(item);
    }
  }
  void focus_main() {
    glfwFocusWindow(window_->glfw());
    ASSERT_TRUE(steps_until([&] { return glfwGetWindowAttrib(window_->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
    for (int i = 0; i < 3; ++i)
      step();
  }
  // The pointer to the window's point (x, y), clicking with `button` (0: none).
  void point_at(viewport::NativeWindow& native, float x, float y, int button) {
    int left = 0, top = 0;
    glfwGetWindowPos(native.glfw(), &left, &top);
    xvfb_.xdotool(fmt::format("mousemove {} {}{}", left + int(x), top + int(y),
                              button ? fmt::format(" click {}", button) : std::string()));
    for (int i = 0; i < 3; ++i)
      step();
  }
  std::vector<winui::AccessNode> main_nodes(winui::AccessRole role) {
    std::vector<winui::AccessNode> out;
    for (const winui::AccessNode& n : winui::access_tree(*window_->context()))
      if (n.role == role)
        out.push_back(n);
    return out;
  }
  std::optional<winui::AccessNode> main_node(winui::AccessRole role, std::string_view label) {
    for (winui::AccessNode& n : main_nodes(role))
      if (n.label == label)
        return std::move(n);
    return std::nullopt;
  }
  // The rows of the main window's list that are drawn, and the one of them
  // selected.
  std::optional<winui::AccessNode> selected_row_drawn() {
    for (winui::AccessNode& n : main_nodes(winui::AccessRole::option))
      if (n.selected == true)
        return std::move(n);
    return std::nullopt;
  }
  // The main window as the screen shows it, kept as test output.
  void keep_main(const std::string& file) {
    for (int i = 0; i < 3; ++i)
      step();
    const auto picture = tov::test::window_picture(*xvfb_.display(), glfwGetX11Window(window_->glfw()));
    ASSERT_TRUE(picture);
    (void)tov::test::keep_picture(*picture, file);
  }
  OptionsState* options() { return windows_->dialog_states.find<OptionsState>(k_options_name); }
  void open_options_at(PageId page) {
    open(command::Options{}, k_options_name);
    ASSERT_TRUE(tov::test::turn_options_to(
        page, [&] { return options()->page; }, [&](const std::string& key) { keys(key); }));
  }
};

// The design look's pill "Add new download" with the keyboard's focus:
// Enter presses the pill (the address window opens, not the selected
// download's), the arrows leave the list's selection where it was, and the
// pill shows its ring while the list shows no focus of its own.
TEST_F(KeyboardFocus, AFocusedMainWindowButtonKeepsEnterAndTheArrows) {
  fill_list(6);
  app_->settings.kestrun_workspace = true; // the design look's shell
  install(k_looks[2]);
  ASSERT_TRUE(app_->workspace);
  focus_main();
  const winui::Rect list = windows_->main_window.layout.list;
  point_at(*window_, list.left + 60, list.top + 32, 1); // the first row
  ASSERT_EQ(app_->selection.ids, std::vector<std::uint64_t>{1});
  xvfb_.xdotool("mousemove 1000 790"); // away from the window, no hover
  const auto tab_to_pill = [&] {
    for (int i = 0; i < 40; ++i) {
      keys("Tab");
      const auto pill = main_node(winui::AccessRole::button, "Add new download");
      if (pill && pill->focused)
        return true;
    }
    return false;
  };
  ASSERT_TRUE(tab_to_pill()) << "Tab never reached the pill";
  keep_main("keyboard_focus_pill_ring");
  keys("Return");
  EXPECT_TRUE(steps_until([&] { return window(dialogs::k_add_url_name) != nullptr; }))
      << "Enter did not press the focused button";
  for (int i = 0; i < 5; ++i)
    step();
  EXPECT_FALSE(windows_->dialog_states.is_open("progress-1")) << "Enter opened the selected download";
  EXPECT_FALSE(window("progress-1"));
  if (window(dialogs::k_add_url_name)) {
    shown(dialogs::k_add_url_name);
    keys("Escape");
    ASSERT_TRUE(closed(dialogs::k_add_url_name));
  }
  focus_main();
  ASSERT_TRUE(tab_to_pill());
  // Down may take the focus on to a control below; the list stays.
  keys("Down");
  EXPECT_EQ(app_->selection.ids, std::vector<std::uint64_t>{1}) << "Down moved the list behind the button";
  keys("Up");
  EXPECT_EQ(app_->selection.ids, std::vector<std::uint64_t>{1}) << "Up moved the list behind the button";
  keep_main("keyboard_focus_pill_after_arrows");
}

// A main window that has just taken the keyboard, with no control chosen by
// the user: Enter opens the selected download, as the shortcuts say, and
// presses none of the window's own buttons (before, in the design look, it
// pressed the first one the window gave the focus to, the header's Options).
TEST_F(KeyboardFocus, EnterInAWindowJustFocusedPressesNoButtonTheUserDidNotChoose) {
  fill_list(3);
  for (bool workspace : {true, false}) {
    SCOPED_TRACE(workspace ? "design look" : "classic look");
    app_->settings.kestrun_workspace = workspace;
    install(k_looks[workspace ? 2 : 0]);
    focus_main();
    xvfb_.xdotool("mousemove 1000 790"); // away from the window, no hover
    keys("Return");
    for (int i = 0; i < 5; ++i)
      step();
    ASSERT_EQ(app_->selection.ids, std::vector<std::uint64_t>{1});
    EXPECT_TRUE(steps_until([&] { return window("progress-1") != nullptr; }))
        << "Enter did not open the selected download";
    EXPECT_FALSE(window(k_options_name)) << "Enter pressed a button the window focused by itself";
    EXPECT_FALSE(windows_->dialog_states.is_open(k_options_name));
    if (window("progress-1")) {
      shown("progress-1");
      keep_main(fmt::format("keyboard_focus_enter_at_once_{}", workspace ? "design" : "classic"));
      keys("Escape");
      ASSERT_TRUE(closed("progress-1"));
    }
    if (window(k_options_name)) {
      shown(k_options_name);
      keys("Escape");
      ASSERT_TRUE(closed(k_options_name));
    }
  }
}

// A drop-down of the Options window opened by a click: Down goes to the
// item after the current one, and Enter chooses it and leaves the window
// open, its choice not yet applied; Escape then cancels the window.
TEST_F(KeyboardFocus, EnterAndDownInAnOpenDropDownOfOptionsAreTheListsOwn) {
  struct Case {
    PageId page;
    std::string_view shown; // the drop-down's text before
    std::string_view after; // after Down and Enter
    std::function<bool(const settings::Settings&)> chosen;
  };
  const std::array<Case, 2> cases{{
      {PageId::downloads, "Add the duplicate with a numbered file name",
       "Add the duplicate and overwrite the existing file",
       [](const settings::Settings& s) { return s.duplicate_action == 2; }},
      {PageId::downloads, "Show a dialog and ask what to do.", "Add the duplicate with a numbered file name",
       [](const settings::Settings& s) { return s.duplicate_action == 1; }},
  }};
  for (const Look& look : {k_looks[0], k_looks[2]}) {
    for (std::size_t c = 0; c < cases.size(); ++c) {
      SCOPED_TRACE(fmt::format("{} case {}", look.name, c));
      install(look);
      app_->settings.duplicate_action = c == 0 ? 1 : 0;
      open_options_at(cases[c].page);
      std::optional<winui::AccessNode> combo;
      for (const winui::AccessNode& n : access_nodes(k_options_name, winui::AccessRole::combobox))
        if (n.value == cases[c].shown)
          combo = n;
      ASSERT_TRUE(combo) << "no drop-down shows " << cases[c].shown;
      point_at(*window(k_options_name), (combo->rect.left + combo->rect.right) / 2,
               (combo->rect.top + combo->rect.bottom) / 2, 1);
      ASSERT_TRUE(steps_until([&] { return !viewport_->popups().empty(); })) << "the list did not open";
      xvfb_.xdotool("mousemove 1000 790"); // off the list: the keys alone choose
      keys("Down");
      keep(k_options_name, fmt::format("keyboard_focus_options_list_down_{}_{}", look.name, c));
      keys("Return");
      for (int i = 0; i < 5; ++i)
        step();
      ASSERT_TRUE(options()) << "Enter in the open list closed the Options window";
      EXPECT_TRUE(cases[c].chosen(options()->working)) << "Down did not go to the item after the current one";
      std::optional<std::string> now;
      for (const winui::AccessNode& n : access_nodes(k_options_name, winui::AccessRole::combobox))
        if (n.rect == combo->rect)
          now = n.value;
      EXPECT_EQ(now, std::optional<std::string>(cases[c].after));
      keep(k_options_name, fmt::format("keyboard_focus_options_list_chosen_{}_{}", look.name, c));
      EXPECT_EQ(app_->settings.duplicate_action, c == 0 ? 1 : 0) << "applied before OK";
      keys("Escape");
      ASSERT_TRUE(closed(k_options_name));
    }
  }
}

// The same in the new download's window: its category drop-down opened by
// a click, Down goes to the category after the current one and Enter
// chooses it; the window stays open with nothing added (Enter is not the
// window's Start Download), and Escape then closes it.
TEST_F(KeyboardFocus, EnterAndDownInAnOpenDropDownOfFileInfoAreTheListsOwn) {
  const std::vector<model::Category> categories = model::all_categories();
  for (const Look& look : {k_looks[0], k_looks[2]}) {
    SCOPED_TRACE(look.name);
    install(look);
    dialogs::pass_typed_address(*app_, windows_->dialog_states,
                                {*url::Url::parse("http://127.0.0.1:9/files/report.pdf")});
    shown(dialogs::k_file_info_name);
    const auto state = [&] {
      return windows_->dialog_states.find<dialogs::FileInfoState>(dialogs::k_file_info_name);
    };
    ASSERT_NE(state(), nullptr);
    const auto at = std::ranges::find(categories, state()->category);
    ASSERT_NE(at, categories.end());
    ASSERT_NE(at + 1, categories.end()) << "the proposed category is the last";
    std::optional<winui::AccessNode> combo;
    for (const winui::AccessNode& n : access_nodes(dialogs::k_file_info_name, winui::AccessRole::combobox))
      if (n.value == model::category_label(*at))
        combo = n;
    ASSERT_TRUE(combo) << "no drop-down shows " << model::category_label(*at);
    point_at(*window(dialogs::k_file_info_name), (combo->rect.left + combo->rect.right) / 2,
             (combo->rect.top + combo->rect.bottom) / 2, 1);
    ASSERT_TRUE(steps_until([&] { return !viewport_->popups().empty(); })) << "the list did not open";
    xvfb_.xdotool("mousemove 1000 790"); // off the list: the keys alone choose
    keys("Down");
    keep(dialogs::k_file_info_name, fmt::format("keyboard_focus_file_info_list_down_{}", look.name));
    keys("Return");
    for (int i = 0; i < 5; ++i)
      step();
    ASSERT_NE(state(), nullptr) << "Enter in the open list started the download";
    EXPECT_TRUE(app_->items.empty()) << "Enter in the open list added the download";
    EXPECT_EQ(state()->category, *(at + 1)) << "Down did not go to the category after the current one";
    keep(dialogs::k_file_info_name, fmt::format("keyboard_focus_file_info_list_chosen_{}", look.name));
    keys("Escape");
    ASSERT_TRUE(closed(dialogs::k_file_info_name));
  }
}

// Find with the selection's anchor on the first row and its focus moved on
// (Ctrl+Down) past the first match: the search starts after the anchor.
// Each match, the one Find and the one F3 selects, far below the rows shown,
// is brought into view.
TEST_F(KeyboardFocus, FindAndFindNextBringTheirMatchIntoView) {
  fill_list(90);
  app_->items[9].file_name = "report-a.bin";  // row 10
  app_->items[79].file_name = "report-b.bin"; // row 80
  install(k_looks[0]);
  focus_main();
  const winui::Rect list = windows_->main_window.layout.list;
  point_at(*window_, list.left + 60, list.top + 32, 1); // the first row
  ASSERT_EQ(app_->selection.anchor, std::optional<std::uint64_t>(1));
  for (int i = 0; i < 20; ++i)
    keys("ctrl+Down");
  ASSERT_EQ(app_->selection.focus, std::optional<std::uint64_t>(21));
  ASSERT_EQ(app_->selection.anchor, std::optional<std::uint64_t>(1));

  open(command::Find{}, "find");
  type("report");
  keys("Return");
  ASSERT_TRUE(closed("find"));
  EXPECT_EQ(app_->selection.ids, std::vector<std::uint64_t>{10}) << "the search began after the focus";
  focus_main();
  auto shown = selected_row_drawn();
  EXPECT_TRUE(shown && shown->label.find("report-a.bin") != std::string::npos);

  // The next match is far below the rows shown.
  keys("F3");
  EXPECT_EQ(app_->selection.ids, std::vector<std::uint64_t>{80});
  shown = selected_row_drawn();
  EXPECT_TRUE(shown && shown->label.find("report-b.bin") != std::string::npos)
      << "F3 selected a row it did not bring into view";
  keep_main("keyboard_focus_find_next_in_view");
}

// The site logins' list: Left and Right leave the keyboard in the list, and
// a site cut with "..." shows whole under the pointer.
TEST_F(KeyboardFocus, TheOptionsListsKeepTheArrowsAndShowACutCellWhole) {
  const std::string site = "https://downloads.a-very-long-host-name-for-files.example.org/area/files/";
  app_->settings.site_logins = {{site, "ann", "secret"}, {"http://127.0.0.1/", "bob", "word"}};
  for (const Look& look : {k_looks[0], k_looks[2]}) {
    SCOPED_TRACE(look.name);
    install(look);
    open_options_at(PageId::logins);
    std::optional<winui::AccessNode> row;
    for (const winui::AccessNode& n : access_nodes(k_options_name, winui::AccessRole::option))
      if (n.label.starts_with(site))
        row = n;
    ASSERT_TRUE(row) << "no row for the long site";
    point_at(*window(k_options_name), row->rect.left + 40, (row->rect.top + row->rect.bottom) / 2, 1);
    EXPECT_EQ(options()->logins_list.selected, std::optional<std::uint64_t>(0));
    EXPECT_TRUE(steps_until([&] { return tooltip_shown(k_options_name); }))
        << "no hover text over the cut site";
    keep(k_options_name, fmt::format("keyboard_focus_options_cut_cell_{}", look.name));
    const auto list_focused = [&] {
      for (const winui::AccessNode& n : access_nodes(k_options_name, winui::AccessRole::listbox))
        if (n.active_descendant != 0 && n.focused)
          return true;
      return false;
    };
    ASSERT_TRUE(list_focused());
    for (const char* key : {"Right", "Left", "Right", "Down"}) {
      keys(key);
      EXPECT_TRUE(list_focused()) << key << " took the keyboard out of the list";
    }
    EXPECT_EQ(options()->logins_list.selected, std::optional<std::uint64_t>(1)) << "Down moves in the list";
    keys("Escape");
    ASSERT_TRUE(closed(k_options_name));
  }
}

// The download's speed limit box with "12a3" typed in it: it shows 123
// while it has the focus, and after Enter, and 123 is the limit.
TEST_F(KeyboardFocus, TheSpeedLimitBoxShowsOnlyTheDigitsItKeeps) {
  model::Item item = test::plain_item(1);
  item.file_name = "file1.bin";
  item.status = model::DownloadStatus::stopped;
  app_->items.push_back(item);
  show_by_name(*app_, "progress:limit");
  shown("progress-1");
  auto* state = windows_->dialog_states.find<dialogs::progress::ProgressState>("progress-1");
  ASSERT_TRUE(state);
  click("progress-1", 33 + 6, 64 + 6); // "Use Speed Limiter"
  ASSERT_TRUE(state->use_limiter);
  click("progress-1", 70, 111); // the box
  keys("ctrl+a");
  const auto editor_text = [&] {
    ImGuiContext& g = *window("progress-1")->context();
    const ImGuiInputTextState& s = g.InputTextState;
    if (g.ActiveId == 0 || s.ID != g.ActiveId)
      return std::string("(no box edited)");
    std::string out(static_cast<std::size_t>(s.CurLenW) * 4 + 1, '\0');
    const int n = ImTextStrToUtf8(out.data(), int(out.size()), s.TextW.Data, s.TextW.Data + s.CurLenW);
    out.resize(static_cast<std::size_t>(n));
    return out;
  };
  type("12a3");
  EXPECT_EQ(state->limit_text, "123");
  EXPECT_EQ(editor_text(), "123") << "the box shows a character it does not keep";
  keep("progress-1", "keyboard_focus_speed_limit_typed");
  keys("Return");
  EXPECT_EQ(editor_text(), "123");
  EXPECT_EQ(state->limit_text, "123");
  keep("progress-1", "keyboard_focus_speed_limit_entered");
}

// A window whose first control is a text box (the speed limiter's limit for
// one file, a gallery's page address, the first feed's address) gives it the
// keyboard as it opens: what the user types at once, with no click, lands
// there.
TEST_F(KeyboardFocus, WhatIsTypedAtOnceReachesTheWindowsFirstBox) {
  struct Case {
    const char* name;
    std::string_view window;
    std::function<void()> open;
    std::string typed;
    std::function<std::string()> box; // its text now
  };
  auto& states = windows_->dialog_states;
  const Case cases[] = {
      {"speed_settings", dialogs::k_speed_settings_name,
       [&] { app::run_command(*app_, command::LimiterSettings{}); }, "77",
       [&] {
         return states.find<dialogs::SpeedSettingsState>(dialogs::k_speed_settings_name)->speed_limit_kb;
       }},
      {"rss_feeds", rssdlg::k_rss_name, [&] { app::run_command(*app_, command::RssFeeds{false}); },
       "http://127.0.0.1:9/feed.xml",
       [&] { return states.find<rssdlg::RssWindowState>(rssdlg::k_rss_name)->feed_address; }},
      {"gallery_page", dialogs::gallery::k_gallery_name,
       [&] { dialogs::gallery::open_gallery_window(states, app::first_gallery_window(*app_, "")); },
       "http://127.0.0.1:9/pic.png",
       [&] {
         return states.find<dialogs::gallery::GalleryWindow>(dialogs::gallery::k_gallery_name)
             ->dialog.address;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    shown(c.window);
    keys("ctrl+a");
    type(c.typed);
    EXPECT_EQ(c.box(), c.typed) << "the typing did not reach the window's first box";
    keep(c.window, fmt::format("keyboard_focus_first_box_{}", c.name));
    keys("Escape");
    EXPECT_TRUE(closed(c.window));
  }
}

// A menu of the main window's kind with a submenu, the pointer resting on
// its first row: Right, Enter and the access key each open the submenu, and
// it stays open. With the pointer resting on the submenu's own row (the
// pointer opened it), the keys start from that row as they see it
// highlighted: Right and Enter go into the submenu, Down moves on to the
// row below it.
TEST_F(KeyboardFocus, ASubmenuOpensFromTheKeyboardWhileThePointerRestsOverTheMenu) {
  using chrome::MenuEntry;
  using chrome::MenuOutcome;
  const std::vector<MenuEntry> entries = {
      MenuEntry::command("&Open", 10),
      MenuEntry::submenu("&Theme",
                         {MenuEntry::radio("&Light", 20, true), MenuEntry::radio("&Dark", 21, false)}),
      MenuEntry::command("&Close", 12),
  };
  struct Case {
    const char* name;
    std::vector<std::string_view> keys;
    int pointer_row = 0; // where the pointer rests
    bool submenu = true; // whether the keys leave the submenu open
    int chosen = 20;     // what Enter then chooses
  };
  const Case cases[] = {{"right", {"Down", "Down", "Right"}},
                        {"enter", {"Down", "Down", "Return"}},
                        {"access", {"t"}},
                        {"pointer_right", {"Right"}, 1},
                        {"pointer_enter", {"Return"}, 1},
                        {"pointer_down", {"Down"}, 1, false, 12}};
  bool open = false;
  MenuOutcome last;
  const auto frame = [&] {
    viewport_->poll();
    viewport_->frame(*window_, [&](viewport::NativeWindow&) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
      if (open) {
        last = chrome::menu_popup("menu-0", 50, 40, entries);
        open = last.kind == MenuOutcome::Kind::open;
      }
      ImGui::End();
    });
    viewport_->present(*window_);
  };
  const auto level = [&](unsigned depth) -> viewport::NativeWindow* {
    for (const auto& p : viewport_->popups())
      if (p->spec().title == chrome::menu_window_title(depth))
        return p.get();
    return nullptr;
  };
  const auto frames_for = [&](std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until)
      frame();
  };
  end_app(); // the menu alone in the window
  glfwFocusWindow(window_->glfw());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open = true;
    ASSERT_TRUE(tov::test::frames_until(
        frame, [&] { return level(0) != nullptr; }, std::chrono::seconds(30)));
    ASSERT_TRUE(tov::test::frames_until(
        frame, [&] { return glfwGetWindowAttrib(window_->glfw(), GLFW_FOCUSED) == GLFW_TRUE; },
        std::chrono::seconds(30)));
    // The pointer onto its row, and resting there.
    xvfb_.xdotool(fmt::format("mousemove {} {}", 50 + 40, 40 + 3 + 22 * c.pointer_row + 11));
    frames_for(std::chrono::milliseconds(500));
    if (c.pointer_row == 1) {
      EXPECT_TRUE(level(1)) << "the resting pointer did not open the submenu";
    }
    for (const std::string_view key : c.keys) {
      xvfb_.xdotool(fmt::format("key --clearmodifiers {}", key));
      frames_for(std::chrono::milliseconds(100));
    }
    if (c.submenu) {
      ASSERT_TRUE(tov::test::frames_until(
          frame, [&] { return level(1) != nullptr; }, std::chrono::seconds(10)))
          << "the submenu did not open";
    }
    frames_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(level(1) != nullptr, c.submenu)
        << (c.submenu ? "the submenu closed under the resting pointer" : "the submenu stayed open");
    EXPECT_TRUE(open) << "the keys left the menu";
    for (unsigned depth : {0U, 1U})
      if (level(depth) && level(depth)->captured) {
        const std::filesystem::path out =
            std::filesystem::path(TOV_BUILD_DIR) / "test-output" /
            fmt::format("keyboard_focus_submenu_{}{}.png", c.name, depth == 1 ? "_level2" : "");
        std::filesystem::create_directories(out.parent_path());
        EXPECT_TRUE(text::write_png(out, *level(depth)->captured));
      }
    if (open) {
      // The highlighted item, from the keyboard.
      xvfb_.xdotool("key --clearmodifiers Return");
      ASSERT_TRUE(tov::test::frames_until(
          frame, [&] { return !open; }, std::chrono::seconds(10)));
      EXPECT_EQ(last, MenuOutcome::chosen(c.chosen));
    } else {
      xvfb_.xdotool("key --clearmodifiers Escape");
      (void)tov::test::frames_until(
          frame, [&] { return !open; }, std::chrono::seconds(10));
    }
    open = false;
    xvfb_.xdotool("mousemove 1000 790");
    ASSERT_TRUE(tov::test::frames_until(
        frame, [&] { return level(0) == nullptr; }, std::chrono::seconds(10)));
  }
}

} // namespace
} // namespace tov::app
