// The options window's tabs and lists on a private X server, driven by
// real keys and clicks as a user drives them: the selected classic tab
// keeps the keyboard from page to page, the browsers' list and the sounds'
// list take the keys and the typing of the other lists, a category made in
// the category editor is the one the Save to page then shows, and the
// Proxy page's last line stays clear of the window's buttons. Every picture
// is kept as test output.
#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "mainwin/dialog_driver.hpp"
#include "mainwin/options_pages.hpp"

#include "app/dialogs/category/category_editor.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/category_lookup.hpp"
#include "app/options/nav_layout.hpp"
#include "app/options/window.hpp"
#include "app/settings/net_config.hpp"
#include "app/winui/text.hpp"
#include "app/worker_support.hpp"

namespace tov::app {
namespace {

using options::k_options_name;
using options::OptionsState;
using options::PageId;

class OptionsLists : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({k_options_name, dialogs::k_category_edit_name, "options-category-edit"});
  }
  OptionsState* state() { return windows_->dialog_states.find<OptionsState>(k_options_name); }
  // A point of the shown page, given in the classic look's page frame.
  void click_page(float x, float y) {
    if (theme::is_oressa())
      click(k_options_name, x + 196, y - 34);
    else
      click(k_options_name, x, y);
  }
  // The window opened and turned to `page` with Ctrl+Tab.
  void open_at(PageId page) {
    open(command::Options{}, k_options_name);
    ASSERT_TRUE(tov::test::turn_options_to(
        page, [&] { return state()->page; }, [&](const std::string& key) { keys(key); }));
  }
  void cancel() {
    keys("Escape");
    ASSERT_TRUE(closed(k_options_name));
  }
};

TEST_F(OptionsLists, TheSelectedTabKeepsTheKeyboardFromPageToPage) {
  struct Press {
    const char* key;
    PageId page;
  };
  // Right and Left stop at the ends; the front row changes at Proxy.
  const Press presses[] = {
      {"Right", PageId::file_types}, {"Right", PageId::save_to},  {"Right", PageId::downloads},
      {"Right", PageId::connection}, {"Right", PageId::remote},   {"Right", PageId::proxy},
      {"Left", PageId::remote},      {"Right", PageId::proxy},    {"Right", PageId::logins},
      {"End", PageId::archives},     {"Right", PageId::archives}, {"Left", PageId::regional},
      {"Home", PageId::general},     {"Left", PageId::general}};
  for (const Look& look : {k_looks[0], k_looks[1]}) {
    SCOPED_TRACE(look.name);
    install(look);
    open(command::Options{}, k_options_name);
    std::array<float, 6> widths{};
    for (std::size_t i = 0; i < 6; ++i)
      widths[i] = winui::layout_text(winui::dialog_font(),
                                     i18n::tr(options::page_of(options::k_page_order[i]).title));
    const auto row = options::layout_tab_row(widths, 8, 419);
    // One click on General's tab, the selected one; the keys do the rest.
    click(k_options_name, (row[0].left + row[0].right) / 2, 35);
    for (std::size_t i = 0; i < std::size(presses); ++i) {
      keys(presses[i].key);
      ASSERT_EQ(state()->page, presses[i].page) << "press " << i << ": " << presses[i].key;
      if (presses[i].page == PageId::proxy && i == 5)
        keep(k_options_name, fmt::format("options_tab_keys_proxy_{}", look.name));
    }
    // Each tab is a tab to assistive technology, the shown one selected.
    const auto tabs = access_nodes(k_options_name, winui::AccessRole::tab);
    EXPECT_EQ(tabs.size(), options::k_page_count);
    const auto selected = std::ranges::count_if(tabs, [](const auto& n) { return n.selected == true; });
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(access_node(k_options_name, winui::AccessRole::tab, "General")
                    .value_or(winui::AccessNode{})
                    .selected == true);
    cancel();
  }
}

TEST_F(OptionsLists, TheBrowsersListTakesTheListKeysAndTyping) {
  for (const Look& look : {k_looks[0], k_looks[3]}) {
    SCOPED_TRACE(look.name);
    install(look);
    app_->settings.browsers = settings::defaults().browsers;
    open_at(PageId::general);
    const std::vector<settings::BrowserEntry>& browsers = state()->working.browsers;
    ASSERT_EQ(browsers.size(), 12U);
    const options::RowListState& list = state()->general_list;
    // A click on the first browser's name: the list takes the keyboard.
    click_page(150, 246 + 8);
    ASSERT_EQ(list.selected, 0U);
    EXPECT_TRUE(browsers[0].captured) << "a click on the name selects, it does not switch";
    struct Press {
      const char* key;
      std::uint64_t selected, first_row;
    };
    // Four rows show at a time.
    const Press presses[] = {{"End", 11, 8},    {"Home", 0, 0},    {"Page_Down", 3, 0}, {"Page_Down", 7, 4},
                             {"Page_Up", 4, 4}, {"Page_Up", 0, 0}, {"Down", 1, 0},      {"Up", 0, 0}};
    for (const Press& press : presses) {
      keys(press.key);
      EXPECT_EQ(list.selected, press.selected) << press.key;
      EXPECT_EQ(list.first_row, press.first_row) << press.key;
    }
    // "m" again and again goes from browser to browser whose name starts
    // with it, round past the end.
    for (const char* name :
         {"Microsoft Edge", "Microsoft Edge Legacy", "Mozilla Firefox", "Microsoft Edge"}) {
      type("m");
      ASSERT_TRUE(list.selected);
      EXPECT_EQ(browsers[*list.selected].name, name);
    }
    EXPECT_GT(list.first_row, 0U) << "the list scrolled to the typed browser";
    ASSERT_EQ(access_nodes(k_options_name, winui::AccessRole::scrollbar).size(), 1U)
        << "twelve browsers in four rows have a scroll bar";
    const auto row = access_node(k_options_name, winui::AccessRole::option, "Microsoft Edge");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->selected, true);
    keep(k_options_name, fmt::format("options_general_browsers_typed_{}", look.name));
    // Space after a pause: a space typed right after "m" would go on the
    // search.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    keys("space");
    EXPECT_FALSE(browsers[6].captured) << "Space switches the selected browser";
    keys("Delete");
    EXPECT_EQ(browsers.size(), 12U) << "Delete removes nothing";
    // Enter is the window's: OK keeps the switched browser.
    keys("Return");
    ASSERT_TRUE(closed(k_options_name));
    ASSERT_EQ(app_->settings.browsers.size(), 12U);
    EXPECT_FALSE(app_->settings.browsers[6].captured);
    EXPECT_TRUE(app_->settings.browsers[7].captured);
  }
}

// A space typed within a search is part of it, though it comes in a frame
// of its own, and switches no browser; a space typed first still does.
TEST_F(OptionsLists, TypingInAListKeepsTheSpacesOfTheSearch) {
  install(k_looks[0]);
  app_->settings.browsers = settings::defaults().browsers;
  open_at(PageId::general);
  const std::vector<settings::BrowserEntry>& browsers = state()->working.browsers;
  const options::RowListState& list = state()->general_list;
  click_page(150, 246 + 8);
  ASSERT_EQ(list.selected, 0U);
  const auto captured = [&] {
    std::vector<bool> out;
    for (const settings::BrowserEntry& browser : browsers)
      out.push_back(browser.captured);
    return out;
  };
  const std::vector<bool> before = captured();
  for (const char* typed : {"microsoft", " ", "edge l"})
    type(typed);
  ASSERT_TRUE(list.selected);
  EXPECT_EQ(browsers[*list.selected].name, "Microsoft Edge Legacy");
  EXPECT_EQ(captured(), before) << "the space of the search switched a browser";
  keep(k_options_name, "options_general_browsers_typed_with_space");
  // After a pause, Space is the list's key again.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  keys("space");
  EXPECT_NE(captured(), before) << "Space no longer switches the selected browser";
  cancel();
}

TEST_F(OptionsLists, TheSoundsListTakesTheListKeysAndEnterChoosesAFile) {
  install(k_looks[0]);
  const std::filesystem::path wav = dir_.path() / "queue.wav";
  auto pickers = std::make_shared<test::FakeDialogs>(wav);
  app_->file_dialogs = pickers;
  open_at(PageId::sounds);
  const options::RowListState& list = state()->sounds_list;
  click_page(100, 139 + 8); // "Download complete"
  ASSERT_EQ(list.selected, 0U);
  keys("Page_Down");
  EXPECT_EQ(list.selected, 3U) << "the last of the four rows";
  keys("Home");
  EXPECT_EQ(list.selected, 0U);
  type("q");
  EXPECT_EQ(list.selected, 2U) << "Queue processing started";
  type("q");
  EXPECT_EQ(list.selected, 3U) << "Queue processing stopped/finished";
  EXPECT_TRUE(access_node(k_options_name, winui::AccessRole::option, "Queue processing stopped/finished"));
  EXPECT_TRUE(access_nodes(k_options_name, winui::AccessRole::scrollbar).empty())
      << "four events fit: no scroll bar";
  // Enter on the selected event asks for its file; the one chosen is its
  // sound, switched on.
  keys("Return");
  ASSERT_TRUE(steps_until([&] { return state()->working.sounds[3].path == wav.string(); }));
  EXPECT_TRUE(state()->working.sounds[3].on);
  ASSERT_EQ(pickers->shown().size(), 1U);
  EXPECT_EQ(pickers->shown()[0].title, "Queue processing stopped/finished");
  EXPECT_TRUE(state()) << "Enter was the list's, not OK";
  keep(k_options_name, "options_sounds_enter_chose");
  cancel();
  EXPECT_TRUE(app_->settings.sounds[3].path.empty());
}

// The pages' two-way choices take the arrow keys as radio buttons do: the
// dates page's own way and the video cookies' browser. A click on the
// first way gives it the keyboard; Down and Up then move the choice.
TEST_F(OptionsLists, TheTwoWayRadiosAnswerTheArrowKeys) {
  install(k_looks[0]);
  struct Case {
    PageId page;
    float first_y; // the first radio button's top, page points
    const char* shot;
  };
  const Case cases[] = {{PageId::regional, 112, "options_regional_arrows"},
                        {PageId::logins, 288, "options_logins_cookie_arrows"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    open_at(c.page);
    state()->cookie_browsers = {"firefox", "chrome"};
    state()->cookie_browser = 1;
    // Which of the two ways the page shows chosen.
    const auto second = [&] {
      return c.page == PageId::regional ? state()->working.regional.custom
                                        : !state()->working.video_cookies.empty();
    };
    click_page(36, c.first_y + 6);
    ASSERT_FALSE(second());
    keys("Down");
    EXPECT_TRUE(second()) << "Down moves to the second way";
    if (c.page == PageId::logins) {
      EXPECT_EQ(state()->working.video_cookies, "chrome") << "the browser shown in the list";
    }
    // The pointer leaves the buttons, so that their hover text stays away
    // from the picture.
    xvfb_.xdotool("mousemove 0 0");
    keep(k_options_name, c.shot);
    keys("Up");
    EXPECT_FALSE(second()) << "Up moves back to the first";
    keys("Up");
    EXPECT_TRUE(second()) << "and round past the first";
    cancel();
  }
  EXPECT_TRUE(app_->settings.video_cookies.empty());
  EXPECT_FALSE(app_->settings.regional.custom);
}

// The Save to page's "New" opens the category editor; what it makes is the
// category the page shows then, with its folder.
TEST_F(OptionsLists, ACategoryMadeInTheEditorIsTheOneTheSaveToPageShows) {
  install(k_looks[0]);
  open_at(PageId::save_to);
  const float new_x = 392 - 30; // inside "New", whatever its width
  click_page(new_x, 115);
  shown("options-category-edit");
  type("Ebooks");
  keys("Tab");
  type("EPUB MOBI");
  keys("Tab");
  type("/srv/ebooks");
  keep("options-category-edit", "options_saveto_new_category");
  keys("Return");
  ASSERT_TRUE(closed("options-category-edit"));
  ASSERT_EQ(state()->working.custom_categories.size(), 1U);
  const model::Category made = model::Category::custom(state()->working.custom_categories[0].id);
  const auto all = model::all_categories();
  ASSERT_LT(state()->save_to_category, all.size());
  EXPECT_EQ(all[state()->save_to_category], made) << "the new category is the one shown";
  EXPECT_EQ(state()->folder_text, "/srv/ebooks/");
  shown(k_options_name);
  keep(k_options_name, "options_saveto_new_category_shown");
  // The folder shown is stored for it as the page goes on.
  for (int i = 0; i < 3; ++i)
    step();
  EXPECT_EQ(state()->working.custom_categories[0].folder, std::filesystem::path("/srv/ebooks/"));
  cancel();
  EXPECT_TRUE(app_->settings.custom_categories.empty());
  settings::publish_category_tables(app_->settings);
}

// The Proxy page in both looks: its last line, "Use FTP in PASV mode", lies
// above the window's buttons, not under them.
TEST_F(OptionsLists, TheProxyPagesLastLineStaysAboveTheButtons) {
  for (const Look& look : k_looks) {
    SCOPED_TRACE(look.name);
    install(look);
    open_at(PageId::proxy);
    keep(k_options_name, fmt::format("options_proxy_whole_{}", look.name));
    const auto passive = access_node(k_options_name, winui::AccessRole::checkbox, "Use FTP in PASV mode");
    const auto ok = access_node(k_options_name, winui::AccessRole::button, "OK");
    ASSERT_TRUE(passive);
    ASSERT_TRUE(ok);
    EXPECT_LE(passive->rect.bottom, ok->rect.top - (theme::is_oressa() ? 10 : 9));
    cancel();
  }
}

} // namespace
} // namespace tov::app
