// The options window on a private X server, opened by its command and
// driven with the keyboard and the mouse as a user drives it: its pages in
// each look, the number fields read back at OK, what OK merges and what
// Cancel drops, and the sub-windows that take Enter and Escape while they
// are open. Every picture is kept as test output.
#include <algorithm>
#include <functional>
#include <utility>

#include <imgui_internal.h>

#include "mainwin/dialog_driver.hpp"
#include "mainwin/options_pages.hpp"
#include "mainwin/text_lines.hpp"

#include "app/chrome/title_bar.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/requests/host_registration.hpp"
#include "app/core/requests/show_window.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/model/category_lookup.hpp"
#include "app/model/category_table.hpp"
#include "app/options/nav_layout.hpp"
#include "app/options/save_to_rules.hpp"
#include "app/options/widgets.hpp"
#include "app/options/window.hpp"
#include "app/settings/net_config.hpp"
#include "app/winui/fit_audit.hpp"
#include "app/winui/text.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;
using options::k_options_name;
using options::OptionsState;
using options::PageId;

class OptionsWindow : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({k_options_name, "opt-exception", "opt-login", "notice", "options-category-edit"});
  }
  OptionsState* state() { return windows_->dialog_states.find<OptionsState>(k_options_name); }
  bool sidebar() const { return theme::is_oressa(); }
  // A point of the shown page, given in the classic look's page frame.
  void click_page(float x, float y) {
    if (sidebar())
      click(k_options_name, x + 196, y - 34);
    else
      click(k_options_name, x, y);
  }
  void focus(std::string_view name) {
    glfwFocusWindow(window(name)->glfw());
    ASSERT_TRUE(
        steps_until([&] { return glfwGetWindowAttrib(window(name)->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
  }
  // The shown page's text boxes of many lines (taller than the one-line
  // fields), the top one first.
  std::vector<winui::AccessNode> tall_boxes() {
    std::vector<winui::AccessNode> boxes;
    for (const winui::AccessNode& node : access_nodes(k_options_name, winui::AccessRole::textbox))
      if (node.rect.height() > 40)
        boxes.push_back(node);
    std::sort(boxes.begin(), boxes.end(), [](auto& a, auto& b) { return a.rect.top < b.rect.top; });
    return boxes;
  }
  // Options opened in `look` on the file types page, "QQQ " typed at the
  // start of its first box of many lines, clicked into; the box, and in
  // `opened` the box's list as the window opened with it.
  std::optional<winui::Rect> typed_into_file_types(const char* look, std::string& opened) {
    install({look, look, false});
    open(command::Options{}, k_options_name);
    keys("ctrl+Tab");
    EXPECT_EQ(state()->page, PageId::file_types);
    opened = state()->working.auto_types;
    const std::vector<winui::AccessNode> boxes = tall_boxes();
    if (boxes.empty())
      return std::nullopt;
    const winui::Rect box = boxes.front().rect;
    int left = 0, top = 0;
    glfwGetWindowPos(window(k_options_name)->glfw(), &left, &top);
    xvfb_.xdotool(fmt::format("mousemove {} {} click 1", left + int(box.left) + 40, top + int(box.top) + 12));
    for (int i = 0; i < 3; ++i)
      step();
    keys("ctrl+Home");
    type("QQQ ");
    EXPECT_TRUE(state()->working.auto_types.starts_with("QQQ ")) << state()->working.auto_types;
    return box;
  }
  std::string page_name(PageId page) const {
    const auto& shown = options::page_of(page).show_name;
    return shown.empty() ? "general" : std::string(shown);
  }
};

// One look a case.
class OptionsWindowInLook : public OptionsWindow,
                            public testing::WithParamInterface<tov::test::DialogDriver::Look> {};

INSTANTIATE_TEST_SUITE_P(Looks, OptionsWindowInLook, testing::ValuesIn(tov::test::DialogDriver::k_looks),
                         tov::test::DialogDriver::look_case_name);

TEST_P(OptionsWindowInLook, EachPageShowsItsOwnPicture) {
  const Look& look = GetParam();
  install(look);
  open(command::Options{}, k_options_name);
  std::vector<std::vector<theme::Color>> pictures;
  // Turned page by page with Ctrl+Tab, in the window's order.
  for (PageId page : options::k_page_order) {
    ASSERT_TRUE(tov::test::turn_options_to(
        page, [&] { return state()->page; }, [&](const std::string& key) { keys(key); }));
    keep(k_options_name, fmt::format("options_{}_{}", page_name(page), look.name));
    pictures.push_back(window(k_options_name)->captured->pixels);
  }
  for (std::size_t a = 0; a < pictures.size(); ++a)
    for (std::size_t b = a + 1; b < pictures.size(); ++b)
      EXPECT_NE(pictures[a], pictures[b])
          << page_name(options::k_page_order[a]) << " looks like " << page_name(options::k_page_order[b]);
  keys("Escape");
  EXPECT_TRUE(closed(k_options_name));
}

// Right to left, in both looks.
TEST_F(OptionsWindow, EachPageRightToLeftInBothLooks) {
  for (const char* look : {"classic", "oressa"}) {
    theme::install_theme(*theme::builtin_theme(look));
    theme::set_dark_mode(false);
    theme::apply_to_toolkit(*window_->context());
    OptionsState shown = options::options_state(*app_);
    const bool side = theme::is_oressa();
    const float width = side ? options::k_sidebar_size.x : options::k_classic_size.x;
    for (PageId page : options::k_page_order) {
      shown.page = page;
      keep_mirrored(
          width,
          [&] {
            const options::PageContext context{
                .app = *app_, .downloads_dir = app_->downloads_dir, .sidebar = side};
            (void)options::options_nav_ui(shown, context, width, 0, side ? 0 : 0);
          },
          fmt::format("options_{}_rtl_{}", page_name(page), side ? "design" : "classic"));
    }
  }
}

// The columns (first, last) inside the window's border that differ from
// the colour of its lower half, where the parts drawn never reach.
std::pair<int, int> ink_columns(const text::RgbaImage& image) {
  const theme::Color ground = image.pixels[std::size_t(image.height * 3 / 4) * std::size_t(image.width) +
                                           std::size_t(image.width / 2)];
  int first = image.width, last = -1;
  constexpr int k_border = 4;
  for (int y = k_border; y < image.height - k_border; ++y)
    for (int x = k_border; x < image.width - k_border; ++x)
      if (image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)] != ground) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  return {first, last};
}

TEST_F(OptionsWindow, ThePagesPartsLieMirroredInARightToLeftWindow) {
  // Each part drawn left to right and then mirrored round a region 440
  // wide: what it paints must land mirrored, not where it lay left to right
  // (mirrored twice) nor beyond the region's edge.
  constexpr float k_width = 440;
  const int icon = options::page_of(PageId::connection).icon;
  struct Part {
    std::string_view name;
    std::function<void(ImDrawList&)> draw;
  };
  const Part parts[] = {
      {"caption", [](ImDrawList& p) { options::caption(p, 33, 180, "Exceptions:"); }},
      {"group box",
       [](ImDrawList& p) { options::group_box(p, 0, 0, 16, 30, 300, 60, "Max. connections number"); }},
      {"page header",
       [&](ImDrawList& p) {
         options::page_header(p, 0, 0, icon, "Connections and Limits", true, 260, 63, 405);
       }},
      {"end-aligned text",
       [](ImDrawList& p) { options::text_end_aligned(p, winui::dialog_font(), 300, 40, "Sound file"); }},
  };
  for (const Part& part : parts) {
    SCOPED_TRACE(part.name);
    const auto draw = [&] { part.draw(*ImGui::GetWindowDrawList()); };
    const auto [ltr_first, ltr_last] = ink_columns(drawn(k_width, false, draw));
    const auto [rtl_first, rtl_last] = ink_columns(drawn(k_width, true, draw));
    ASSERT_LE(ltr_first, ltr_last) << "nothing was painted";
    EXPECT_NEAR(rtl_first, int(k_width) - 1 - ltr_last, 1);
    EXPECT_NEAR(rtl_last, int(k_width) - 1 - ltr_first, 1);
  }
}

TEST_P(OptionsWindowInLook, EachSubWindow) {
  struct Sub {
    std::string_view name;
    options::OptionsSubWindow window;
  };
  const Sub subs[] = {
      {"opt-login",
       options::LoginWindow{.index = 0, .site = "files.example/private", .user = "ann", .password = "pw"}},
      {"opt-exception", options::ExceptionWindow{.index = std::nullopt, .site = "", .connections = "1"}},
      {"opt-panels", options::PanelsWindow{"youtube.com vimeo.com", true}},
      {"opt-keys", options::KeysWindow{true}},
      {"opt-test", options::TestWindow{.rows = {{"Advanced browser integration is on", std::nullopt, true},
                                                {"The browsers can find Kestrun Download Manager",
                                                 "not-installed", false},
                                                {"Firefox: the extension 2.1 connected", std::nullopt, true}},
                                       .registrations_seen = extension::registrations_done.load()}},
      {"opt-addresses", options::AddressesWindow{"example.com/private/*\nintranet.example/*"}},
  };
  for (const Sub& sub : subs)
    dialogs::reset_window_state(sub.name);
  const Look& look = GetParam();
  // Each sub-window paints no text cut, over another or across a box, but
  // for the cuts the audit allows.
  winui::CollectedAudit audit;
  const auto faults = [&] {
    std::string out;
    for (const std::string& line : audit.take())
      if (line.find("\tallowed: ") == std::string::npos)
        out += line;
    return out;
  };
  install(look);
  open(command::Options{}, k_options_name);
  for (const Sub& sub : subs) {
    SCOPED_TRACE(sub.name);
    (void)faults();
    state()->sub_window = sub.window;
    shown(sub.name);
    keep(sub.name, fmt::format("options_{}_{}", sub.name, look.name));
    EXPECT_EQ(faults(), "");
    keys("Escape");
    ASSERT_TRUE(closed(sub.name));
    EXPECT_TRUE(state()) << "Escape closed only the sub-window";
  }
  focus(k_options_name);
  keys("Escape");
  ASSERT_TRUE(closed(k_options_name));
  EXPECT_EQ(app_->settings.excluded_addresses, settings::defaults().excluded_addresses);
}

// The check reads this computer: with no manifest in the browsers' folders
// and advanced integration off, its lines say so, and "How to fix it"
// opens the help page at the first line that can be mended.
TEST_F(OptionsWindow, TheIntegrationCheckTellsWhatFailsAndOpensItsHelp) {
  tov::test::TempDir home;
  tov::test::EnvGuard home_env("HOME", home.path().string());
  tov::test::EnvGuard config_env("XDG_CONFIG_HOME", (home.path() / ".config").string());
  std::vector<std::string> opened;
  app_->hooks.open_path = [&](std::string address) { opened.push_back(std::move(address)); };
  app_->settings.advanced_integration = false;
  install({"classic", "classic", false});
  open(command::Options{}, k_options_name);
  ASSERT_TRUE(tov::test::turn_options_to(
      PageId::general, [&] { return state()->page; }, [&](const std::string& key) { keys(key); }));
  click_page(120, 338);
  shown("opt-test");
  const auto* test = std::get_if<options::TestWindow>(&state()->sub_window);
  ASSERT_TRUE(test);
  ASSERT_GE(test->rows.size(), 3u);
  EXPECT_EQ(test->rows[0], (extension::StatusRow{"Advanced browser integration is on", "options", false}));
  EXPECT_EQ(test->rows[2],
            (extension::StatusRow{"The browsers can find Kestrun Download Manager", "not-installed", false}));
  keep("opt-test", "options_opt-test_nothing_set_up");
  const float height = 120 + 22 * float(test->rows.size());
  click("opt-test", 60, height - 34);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].ends_with("browser-help.html#options")) << opened[0];
  keys("Escape");
  ASSERT_TRUE(closed("opt-test"));
  focus(k_options_name);
  keys("Escape");
  ASSERT_TRUE(closed(k_options_name));
  app_->hooks.open_path = {};
}

TEST_F(OptionsWindow, APasswordShowsTheSameStarsWhateverItsLength) {
  install({"classic", "classic", false});
  open(command::Options{}, k_options_name);
  const auto password_field = [&](const std::string& password) {
    state()->sub_window =
        options::LoginWindow{.index = 0, .site = "files.example", .user = "ann", .password = password};
    shown("opt-login");
    keep("opt-login", fmt::format("options_login_password_{}", password.size()));
    const text::RgbaImage& picture = *window("opt-login")->captured;
    const int bar = chrome::own_title_bar() ? 32 : 0;
    std::vector<theme::Color> field;
    for (int y = 76 + bar; y < 96 + bar; ++y)
      for (int x = 80; x < 286; ++x)
        field.push_back(picture.pixels[std::size_t(y * picture.width + x)]);
    keys("Escape");
    EXPECT_TRUE(closed("opt-login"));
    return field;
  };
  const auto short_one = password_field("pw");
  const auto long_one = password_field("a password of thirty characters");
  EXPECT_EQ(short_one, long_one) << "the field tells the password's length";
  focus(k_options_name);
  keys("Escape");
  ASSERT_TRUE(closed(k_options_name));
}

// The virus check's "Edit..." button, greyed because Linux has no Windows
// virus checker, tells why under the pointer, in both looks. The button is
// found where the page laid it out (two-line labels move the rows below
// them down): the lowest "Edit..." of the page.
TEST_F(OptionsWindow, TheGreyedVirusCheckButtonSaysWhyUnderThePointer) {
  for (const char* look : {"classic", "oressa"}) {
    SCOPED_TRACE(look);
    install({look, look, false});
    open(command::Options{}, k_options_name);
    ASSERT_TRUE(tov::test::turn_options_to(
        PageId::downloads, [&] { return state()->page; }, [&](const std::string& key) { keys(key); }));
    const auto tooltip_shown = [&] { return DialogDriver::tooltip_shown(k_options_name); };
    EXPECT_FALSE(tooltip_shown());
    std::optional<winui::AccessNode> edit;
    for (const winui::AccessNode& node : access_nodes(k_options_name, winui::AccessRole::button))
      if (node.label == "Edit..." && (!edit || node.rect.top > edit->rect.top))
        edit = node;
    ASSERT_TRUE(edit) << "no Edit... button on the page";
    EXPECT_FALSE(edit->enabled);
    // The button's middle.
    int left = 0, top = 0;
    glfwGetWindowPos(window(k_options_name)->glfw(), &left, &top);
    const float x = (edit->rect.left + edit->rect.right) / 2, y = (edit->rect.top + edit->rect.bottom) / 2;
    xvfb_.xdotool(fmt::format("mousemove {} {}", left + int(x), top + int(y)));
    EXPECT_TRUE(steps_until(tooltip_shown)) << "no hover text over the greyed button";
    keep(k_options_name, fmt::format("options_virus_check_hover_{}", look));
    keys("Escape");
    ASSERT_TRUE(closed(k_options_name));
  }
}

TEST_F(OptionsWindow, TheConnectionsFieldIsReadBackAtOk) {
  struct Case {
    const char* typed;
    bool many;
    std::uint32_t stored;
  };
  const Case cases[] = {{"500", false, 32}, {"500", true, 128}, {"abc", false, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    app_->settings.many_connections = c.many;
    app_->settings.max_connections = 4;
    open(command::Options{}, k_options_name);
    for (int i = 0; i < 4; ++i)
      keys("ctrl+Tab");
    ASSERT_EQ(state()->page, PageId::connection);
    click_page(300, 122);
    keys("ctrl+a");
    type(c.typed);
    keep(k_options_name, fmt::format("options_connections_typed_{}{}", c.stored, c.many ? "_many" : ""));
    keys("Return");
    ASSERT_TRUE(closed(k_options_name));
    EXPECT_EQ(app_->settings.max_connections, c.stored);
  }
  EXPECT_TRUE(saved([](const store::ListFile& list) { return list.settings.max_connections == 8; }))
      << "saved with the settings";
}

// The download limits' boxes show their largest values whole while typed
// (six digits of MBytes, 999 hours), in the classic and the design-system
// looks, and OK applies them.
TEST_F(OptionsWindow, TheDownloadLimitsBoxesShowTheirLargestValuesWhole) {
  for (const Look& look : {k_looks[0], k_looks[2]}) {
    SCOPED_TRACE(look.name);
    install(look);
    app_->settings.limits_on = false;
    open(command::Options{}, k_options_name);
    for (int i = 0; i < 4; ++i)
      keys("ctrl+Tab");
    ASSERT_EQ(state()->page, PageId::connection);
    const auto limits = access_node(k_options_name, winui::AccessRole::checkbox, "Download limits");
    ASSERT_TRUE(limits);
    click_node(k_options_name, *limits);
    for (const auto& [most, typed] : {std::pair{999999.0, "123456"}, std::pair{999.0, "999"}}) {
      SCOPED_TRACE(typed);
      std::optional<winui::AccessNode> box;
      for (const winui::AccessNode& n : access_nodes(k_options_name, winui::AccessRole::textbox))
        if (n.range && n.range->maximum == most)
          box = n;
      ASSERT_TRUE(box);
      click_node(k_options_name, *box);
      keys("ctrl+a");
      type(typed);
      expect_shown_whole(k_options_name, typed);
    }
    keep(k_options_name, fmt::format("options_limits_typed_{}", look.name));
    keys("Return");
    ASSERT_TRUE(closed(k_options_name));
    EXPECT_TRUE(app_->settings.limits_on);
    EXPECT_EQ(app_->settings.limits_mb, 123456u);
    EXPECT_EQ(app_->settings.limits_hours, 999u);
  }
}

TEST_F(OptionsWindow, AThemeChosenMeanwhileSurvivesAnOkThatDidNotTouchIt) {
  app_->settings.theme = "oressa";
  open(command::Options{}, k_options_name);
  state()->working.show_complete = !app_->settings.show_complete; // the window's own edit
  const bool shown_before = app_->settings.show_complete;
  // The window loop keeps the theme; a chosen one that loads becomes the
  // settings' choice.
  theme::WindowTheme kept;
  windows_->theme = &kept;
  run_command(*app_, command::Theme{"classic"}); // from the main window's menu
  for (int i = 0; i < 3; ++i)
    step();
  windows_->theme = nullptr;
  ASSERT_TRUE(state()) << "the window stays open";
  focus(k_options_name);
  keys("Return");
  ASSERT_TRUE(closed(k_options_name));
  EXPECT_EQ(app_->settings.theme, "classic");
  EXPECT_EQ(app_->settings.show_complete, !shown_before);
}

// Settings changed elsewhere that cannot be merged with the window's: OK
// applies the window's copy whole and closes, without a question.
TEST_F(OptionsWindow, AnOkThatCannotBeMergedAppliesTheWindowsCopy) {
  open(command::Options{}, k_options_name);
  const bool shown_before = app_->settings.show_complete;
  const std::string theme_before = app_->settings.theme;
  state()->working.show_complete = !shown_before; // the window's edit
  app_->settings.theme = "classic";               // changed elsewhere meanwhile
  app_->settings.url_history = {"http://a/\xff\xfe"};
  focus(k_options_name);
  keys("Return");
  ASSERT_TRUE(closed(k_options_name)) << "OK applies something";
  EXPECT_EQ(app_->settings.show_complete, !shown_before);
  EXPECT_EQ(app_->settings.theme, theme_before) << "the window's copy, whole";
  EXPECT_TRUE(app_->settings.url_history.empty());
  EXPECT_TRUE(app_->asks.pending.empty()) << "nothing to answer";
}

// In a portable copy "Launch ... on startup" stays off and cannot be
// changed, and OK never touches the computer's autostart entry; elsewhere a
// click turns it on and OK sets the entry.
TEST_F(OptionsWindow, APortableCopyNeverStartsWithTheComputer) {
  std::vector<bool> autostart;
  app_->hooks.set_autostart = [&](bool on) { autostart.push_back(on); };
  for (const bool portable : {true, false}) {
    SCOPED_TRACE(portable ? "portable" : "installed");
    app_->settings.launch_on_startup = portable;
    open(command::Options{}, k_options_name);
    ASSERT_EQ(state()->page, PageId::general);
    state()->portable = portable;
    for (int i = 0; i < 3; ++i)
      step();
    EXPECT_FALSE(state()->working.launch_on_startup) << "off in the window";
    click_page(36, 100);
    EXPECT_EQ(state()->working.launch_on_startup, !portable);
    keep(k_options_name, fmt::format("options_startup_{}", portable ? "portable" : "installed"));
    keys("Return");
    ASSERT_TRUE(closed(k_options_name));
    EXPECT_EQ(app_->settings.launch_on_startup, !portable);
  }
  EXPECT_EQ(autostart, std::vector<bool>{true}) << "only the installed copy's change";
}

TEST_F(OptionsWindow, AnExceptionWindowTakesEnterAndEscapeAndCancelDropsTheEdits) {
  open(command::Options{}, k_options_name);
  show_by_name(*app_, "options:connection");
  ASSERT_TRUE(steps_until([&] { return state() && state()->page == PageId::connection; }));
  const float button_x = 392 - 40; // inside "New", whatever its width
  click_page(button_x, 205);
  shown("opt-exception");
  keep("opt-exception", "options_exception_new");
  focus(k_options_name);
  keys("Return");
  keys("Escape");
  ASSERT_TRUE(state()) << "Enter and Escape are the exception window's while it is open";
  focus("opt-exception");
  type("  files.example ");
  keys("Tab");
  keys("ctrl+a");
  type("40");
  keys("Return");
  EXPECT_TRUE(window("opt-exception")) << "40 is past the limit: OK stays disabled";
  keys("ctrl+a");
  type("6");
  keys("Return");
  ASSERT_TRUE(closed("opt-exception"));
  ASSERT_EQ(state()->working.conn_exceptions.size(), 1U);
  EXPECT_EQ(state()->working.conn_exceptions[0], (settings::ConnException{"files.example", 6}));
  keep(k_options_name, "options_exception_listed");
  focus(k_options_name);
  keys("Escape");
  ASSERT_TRUE(closed(k_options_name));
  EXPECT_TRUE(app_->settings.conn_exceptions.empty()) << "Cancel drops the window's edits";
}

TEST_F(OptionsWindow, CancelAfterEditingSaveToRestoresTheCategoryFolders) {
  install({"classic", "classic", false});
  app_->settings.custom_categories = {{2, "Ebooks", "EPUB MOBI", std::filesystem::path("/srv/books")}};
  settings::publish_category_tables(app_->settings);
  const auto folder_of_ebooks = [] {
    for (const model::CustomCategory& custom : model::custom_categories())
      if (custom.id == 2)
        return custom.folder;
    return std::optional<std::filesystem::path>();
  };
  open(command::Options{}, k_options_name);
  show_by_name(*app_, "options:saveto");
  ASSERT_TRUE(steps_until([&] { return state() && state()->page == PageId::save_to; }));
  // Ebooks chosen in the category box.
  const auto all = model::all_categories();
  const auto ebooks = std::ranges::find(all, model::Category::custom(2));
  ASSERT_NE(ebooks, all.end());
  options::pick_category(*state(), std::size_t(ebooks - all.begin()), app_->downloads_dir);
  for (int i = 0; i < 3; ++i)
    step();
  click_page(150, 250);
  keys("ctrl+a");
  type("/srv/elsewhere");
  ASSERT_TRUE(steps_until([&] { return folder_of_ebooks() == std::filesystem::path("/srv/elsewhere"); }))
      << "the page stores the typed folder as it goes";
  keep(k_options_name, "options_saveto_folder_typed");
  keys("Escape");
  ASSERT_TRUE(closed(k_options_name));
  EXPECT_EQ(folder_of_ebooks(), std::filesystem::path("/srv/books"))
      << "Cancel puts the category tables back";
  ASSERT_EQ(app_->settings.custom_categories.size(), 1U);
  EXPECT_EQ(app_->settings.custom_categories[0].folder, std::filesystem::path("/srv/books"));
  app_->settings.custom_categories.clear();
  settings::publish_category_tables(app_->settings);
}

// The Save to page's "Edit..." opens a category with the types its
// description lists: General's sentence in its locked field, an edited
// kind's patterns as the description writes them.
TEST_F(OptionsWindow, SaveToEditShowsTheCategorysDescribedTypes) {
  install({"classic", "classic", false});
  app_->settings.builtin_categories = {
      {{model::CategoryKind::documents}, std::nullopt, "*.pdf; epub", false}};
  settings::publish_category_tables(app_->settings);
  open(command::Options{}, k_options_name);
  show_by_name(*app_, "options:saveto");
  ASSERT_TRUE(steps_until([&] { return state() && state()->page == PageId::save_to; }));
  const auto editor_types = [&] { return state()->category_editor->edit.types; };
  const auto all = model::all_categories();
  struct Case {
    model::Category category;
    std::string types;
    const char* picture;
  } cases[] = {
      {{model::CategoryKind::general},
       "The file types that are not listed in any other category",
       "options_saveto_edit_general"},
      {{model::CategoryKind::documents}, "PDF EPUB", "options_saveto_edit_documents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    const auto at = std::ranges::find(all, c.category);
    ASSERT_NE(at, all.end());
    options::pick_category(*state(), std::size_t(at - all.begin()), app_->downloads_dir);
    for (int i = 0; i < 3; ++i)
      step();
    click_page(392 - 15, 147); // Edit...
    ASSERT_TRUE(steps_until([&] { return state()->category_editor && window("options-category-edit"); }));
    EXPECT_EQ(editor_types(), c.types);
    shown("options-category-edit");
    keep("options-category-edit", c.picture);
    keys("Escape");
    ASSERT_TRUE(closed("options-category-edit"));
    focus(k_options_name);
  }
  keys("Escape");
  ASSERT_TRUE(closed(k_options_name));
  app_->settings.builtin_categories.clear();
  settings::publish_category_tables(app_->settings);
}

TEST_F(OptionsWindow, TheSoundsPagePlaysTheChosenFileAndItsKeysSwitchIt) {
  install({"classic", "classic", false});
  std::vector<std::filesystem::path> played;
  app_->hooks.play_sound = [&](const std::filesystem::path& file) { played.push_back(file); };
  open(command::Options{}, k_options_name);
  show_by_name(*app_, "options:sounds");
  ASSERT_TRUE(steps_until([&] { return state() && state()->page == PageId::sounds; }));
  state()->working.sounds[1] = {false, "/s/failed.wav"};
  click_page(100, 139 + 17 + 8); // "Download failed"
  ASSERT_EQ(state()->sounds_list.selected, 1U);
  keys("space");
  EXPECT_TRUE(state()->working.sounds[1].on);
  keep(k_options_name, "options_sounds_chosen");
  click_page(241 + 36, 371 + 10); // Play
  EXPECT_EQ(played, (std::vector<std::filesystem::path>{"/s/failed.wav"}));
  click_page(100, 139 + 17 + 8); // the list takes the keys again
  keys("Delete");
  EXPECT_EQ(state()->working.sounds[1], settings::SoundEntry{});
  keys("Escape");
  ASSERT_TRUE(closed(k_options_name));
  EXPECT_EQ(app_->settings.sounds[1], settings::SoundEntry{}) << "Cancel keeps the settings as they were";
}

// A row's edit window stays open while the page stays usable: a row
// removed on the page meanwhile is not replaced by the edit of another,
// whichever list the window edits.
TEST_F(OptionsWindow, AnEditConfirmedAfterItsRowWasRemovedKeepsTheOtherRows) {
  install({"classic_light", "classic", false});
  struct Case {
    const char* name;
    PageId page;
    int tabs;                                        // Ctrl+Tab presses from General
    float row_y, edit_x, edit_y;                     // the first row, and the Edit button
    std::function<void()> fill;                      // two rows in the settings
    std::function<std::vector<std::string>()> sites; // the working rows' sites
  };
  const Case cases[] = {
      {"opt-login", PageId::logins, 7, 128, 161, 251,
       [&] {
         app_->settings.site_logins = {{"a.example", "ann", "pa"}, {"b.example", "bob", "pb"}};
       },
       [&] {
         std::vector<std::string> out;
         for (const auto& login : state()->working.site_logins)
           out.push_back(login.site + " " + login.user);
         return out;
       }},
      {"opt-exception", PageId::connection, 4, 219, 355, 264,
       [&] {
         app_->settings.conn_exceptions = {{"a.example", 4}, {"b.example", 6}};
       },
       [&] {
         std::vector<std::string> out;
         for (const auto& e : state()->working.conn_exceptions)
           out.push_back(e.site + " " + std::to_string(e.connections));
         return out;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.fill();
    open(command::Options{}, k_options_name);
    for (int i = 0; i < c.tabs; ++i)
      keys("ctrl+Tab");
    ASSERT_EQ(state()->page, c.page);
    // Edit the first row; then, back on the page, remove that row with the
    // list's Delete key while the edit window is still open.
    click_page(100, c.row_y);
    click_page(c.edit_x, c.edit_y);
    shown(c.name);
    focus(k_options_name);
    click_page(100, c.row_y);
    keys("Delete");
    ASSERT_EQ(c.sites().size(), 1U) << "the row is removed";
    keep(k_options_name, fmt::format("options_{}_removed_while_edited", c.name));
    focus(c.name);
    keys("Return");
    ASSERT_TRUE(closed(c.name));
    const std::vector<std::string> rows = c.sites();
    const std::vector<std::string> kept = c.page == PageId::logins
                                              ? std::vector<std::string>{"b.example bob", "a.example ann"}
                                              : std::vector<std::string>{"b.example 6", "a.example 4"};
    EXPECT_EQ(rows, kept) << "the other row stays; the confirmed edit is added";
    keep(k_options_name, fmt::format("options_{}_edit_after_removal", c.name));
    focus(k_options_name);
    keys("Escape");
    ASSERT_TRUE(closed(k_options_name));
  }
}

// In the design look the keyboard stays on the navigation column's item of
// the shown page: after Ctrl+Tab the focus is on the new page's item, so
// Space there keeps the page instead of going back to the one left.
TEST_F(OptionsWindow, TheNavigationColumnKeepsTheKeyboardOnTheShownPage) {
  install({"design_light", "oressa", false});
  open(command::Options{}, k_options_name);
  // One click on General's item, the shown one; the keys do the rest.
  click(k_options_name, 98, 29);
  struct Press {
    const char* key;
    PageId page;
  };
  const Press presses[] = {{"ctrl+Tab", PageId::file_types},     {"ctrl+Tab", PageId::save_to},
                           {"space", PageId::save_to},           {"ctrl+shift+Tab", PageId::file_types},
                           {"space", PageId::file_types},        {"ctrl+Page_Up", PageId::general},
                           {"ctrl+shift+Tab", PageId::archives}, {"space", PageId::archives}};
  for (std::size_t i = 0; i < std::size(presses); ++i) {
    keys(presses[i].key);
    ASSERT_EQ(state()->page, presses[i].page) << "press " << i << ": " << presses[i].key;
    const std::string title(i18n::tr(options::page_of(presses[i].page).title));
    EXPECT_TRUE(
        access_node(k_options_name, winui::AccessRole::tab, title).value_or(winui::AccessNode{}).focused)
        << "press " << i << ": the keyboard is on " << title;
  }
  keep(k_options_name, "options_nav_keys_archives_focused");
  keys("Escape");
  ASSERT_TRUE(closed(k_options_name));
}

TEST_F(OptionsWindow, PagesMoveWithTheKeysInBothLooks) {
  for (const char* look : {"classic", "oressa"}) {
    SCOPED_TRACE(look);
    install({look, look, false});
    open(command::Options{}, k_options_name);
    keys("ctrl+shift+Tab");
    EXPECT_EQ(state()->page, PageId::archives);
    keys("ctrl+Tab");
    EXPECT_EQ(state()->page, PageId::general);
    keys("ctrl+Page_Down");
    keys("ctrl+Page_Down");
    EXPECT_EQ(state()->page, PageId::save_to);
    keys("ctrl+Page_Up");
    EXPECT_EQ(state()->page, PageId::file_types);
    if (!sidebar()) {
      // The selected tab keeps the arrows; Right stops at the last page.
      ASSERT_TRUE(tov::test::turn_options_to(
          PageId::archives, [&] { return state()->page; }, [&](const std::string& key) { keys(key); }));
      std::array<float, 6> widths{};
      for (std::size_t i = 0; i < 6; ++i)
        widths[i] = winui::layout_text(winui::dialog_font(),
                                       i18n::tr(options::page_of(options::k_page_order[6 + i]).title));
      const auto row = options::layout_tab_row(widths, 8, 419);
      click(k_options_name, (row[5].left + row[5].right) / 2, 35);
      keys("Right");
      EXPECT_EQ(state()->page, PageId::archives);
      keys("Left");
      EXPECT_EQ(state()->page, PageId::regional);
      click(k_options_name, (row[4].left + row[4].right) / 2, 35);
      keys("Home");
      EXPECT_EQ(state()->page, PageId::general);
      keep(k_options_name, "options_classic_front_row_general");
      ASSERT_TRUE(tov::test::turn_options_to(
          PageId::remote, [&] { return state()->page; }, [&](const std::string& key) { keys(key); }));
      keep(k_options_name, "options_classic_remote_keeps_first_row");
    }
    keys("Escape");
    ASSERT_TRUE(closed(k_options_name));
  }
}

TEST_F(OptionsWindow, AMultiLineBoxShowsWholeLinesAtEachSizeAndWhenScrolled) {
  struct Case {
    const char* look;
    float zoom; // reached from the standard size by ctrl+equal, then ctrl+plus
  };
  const Case cases[] = {{"classic", 1.0F}, {"oressa", 1.0F}, {"classic", 1.5F}, {"oressa", 1.5F}};
  for (const Case& c : cases) {
    const std::string name = fmt::format("options_types_lines_{}_{}", c.look, int(c.zoom * 100));
    SCOPED_TRACE(name);
    install({c.look, c.look, false});
    open(command::Options{}, k_options_name);
    keys("ctrl+Tab");
    ASSERT_EQ(state()->page, PageId::file_types);
    if (c.zoom != 1.0F) {
      keys("ctrl+equal");
      ASSERT_TRUE(steps_until([&] { return app_->interface_zoom == 1.25F; })) << app_->interface_zoom;
      keys("ctrl+plus");
      ASSERT_TRUE(steps_until([&] { return app_->interface_zoom == c.zoom; })) << app_->interface_zoom;
      for (int i = 0; i < 5; ++i)
        step();
    }
    const std::vector<winui::AccessNode> boxes = tall_boxes();
    ASSERT_EQ(boxes.size(), 2U);
    // In pixels: inside the frame and its focus ring, the text's margins
    // and the scroll bar.
    const auto inside = [&](const winui::Rect& r) {
      return winui::Rect{(r.left + 7) * c.zoom, (r.top + 4) * c.zoom, (r.right - 22) * c.zoom,
                         (r.bottom - 4) * c.zoom};
    };
    text::RgbaImage picture = keep(k_options_name, name + "_opened");
    for (const winui::AccessNode& box : boxes)
      tov::test::expect_whole_lines(picture, inside(box.rect), box.label + " at the start");

    // The caret sent to the end: the box follows it.
    const winui::Rect first = boxes[0].rect;
    int left = 0, top = 0;
    glfwGetWindowPos(window(k_options_name)->glfw(), &left, &top);
    const int x = left + int((first.left + 40) * c.zoom), y = top + int((first.top + 12) * c.zoom);
    xvfb_.xdotool(fmt::format("mousemove {} {} click 1", x, y));
    for (int i = 0; i < 3; ++i)
      step();
    keys("ctrl+End");
    picture = keep(k_options_name, name + "_at_the_end");
    tov::test::expect_whole_lines(picture, inside(first), "at the end");
    // One wheel notch back up.
    xvfb_.xdotool("click 4");
    for (int i = 0; i < 3; ++i)
      step();
    picture = keep(k_options_name, name + "_wheel_up");
    tov::test::expect_whole_lines(picture, inside(first), "a notch up");

    if (c.zoom != 1.0F) {
      keys("ctrl+0");
      ASSERT_TRUE(steps_until([&] { return app_->interface_zoom == 1.0F; }));
    }
    // The first Escape leaves the box, the second the window.
    keys("Escape");
    keys("Escape");
    ASSERT_TRUE(closed(k_options_name));
  }
}

// A page button the user clicked keeps the keyboard focus, though no focus
// cue shows after a click: the next Enter presses that button again and
// does not also answer the window as OK.
TEST_F(OptionsWindow, EnterOnAPageButtonTheUserClickedIsThatButtonsAlone) {
  for (const char* look : {"classic", "oressa"}) {
    SCOPED_TRACE(look);
    std::string standard;
    const std::optional<winui::Rect> typed = typed_into_file_types(look, standard);
    ASSERT_TRUE(typed);
    const winui::Rect box = *typed;
    // The first Default below the box, pressed with the pointer.
    std::optional<winui::AccessNode> standard_button;
    for (const winui::AccessNode& node : access_nodes(k_options_name, winui::AccessRole::button))
      if (node.label == "Default" && node.rect.top > box.top &&
          (!standard_button || node.rect.top < standard_button->rect.top))
        standard_button = node;
    ASSERT_TRUE(standard_button) << "no Default button below the box";
    click_node(k_options_name, *standard_button);
    EXPECT_EQ(state()->working.auto_types, standard) << "the click did not press Default";
    keep(k_options_name, fmt::format("options_types_default_clicked_{}", look));
    keys("Return");
    for (int i = 0; i < 5; ++i)
      step();
    ASSERT_NE(state(), nullptr) << "Enter on the clicked Default also answered OK";
    keep(k_options_name, fmt::format("options_types_default_clicked_enter_{}", look));
    keys("Escape");
    ASSERT_TRUE(closed(k_options_name));
  }
}

TEST_F(OptionsWindow, EnterOnAFocusedPageButtonIsThatButtonsAlone) {
  for (const char* look : {"classic", "oressa"}) {
    SCOPED_TRACE(look);
    std::string standard;
    // The first box of many lines, typed into; Tab goes on to its Default
    // button.
    ASSERT_TRUE(typed_into_file_types(look, standard));
    keys("Tab");
    keep(k_options_name, fmt::format("options_types_default_focused_{}", look));
    keys("Return");
    for (int i = 0; i < 5; ++i)
      step();
    ASSERT_NE(state(), nullptr) << "Enter on Default also answered OK";
    EXPECT_EQ(state()->working.auto_types, standard) << "Enter did not press Default";
    keys("Escape");
    ASSERT_TRUE(closed(k_options_name));
    EXPECT_FALSE(app_->settings.auto_types.starts_with("QQQ")) << "the typed list was applied";
  }
}

} // namespace
} // namespace tov::app
