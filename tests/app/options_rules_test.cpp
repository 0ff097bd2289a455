// The options window's rules without a window: number texts read back at
// OK, the limits they meet, the sub-windows' edits of the working copy,
// the navigation and the classic tab row.
#include <gtest/gtest.h>

#include "app/model/category_folder.hpp"
#include "app/model/category_lookup.hpp"
#include "app/options/connection_rules.hpp"
#include "app/options/model.hpp"
#include "app/options/nav_layout.hpp"
#include "app/options/pages.hpp"
#include "app/options/row_list.hpp"
#include "app/options/save_to_rules.hpp"
#include "app/options/sub_window_rules.hpp"
#include "app/options/widgets.hpp"
#include "app/options/window.hpp"
#include "app/settings/merge.hpp"
#include "app/settings/net_config.hpp"
#include "app/winui/list_keys.hpp"

namespace tov::options {
namespace {

TEST(OptionsNumbers, TextsReadBackAsTheFieldsPromise) {
  struct Case {
    std::string_view text;
    bool many;
    std::uint32_t connections;
  };
  const Case cases[] = {
      {"500", false, 32}, {"500", true, 128}, {"abc", false, 8}, {"0", false, 1},          {"+5", false, 5},
      {"+", false, 8},    {"", false, 8},     {"-3", false, 8},  {"4294967296", false, 8}, {"32", false, 32},
      {"33", false, 32},  {"12a", true, 8},   {" 5", false, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(connections_from_text(c.text, c.many), c.connections) << c.text << " many " << c.many;

  struct Other {
    std::string_view text;
    std::uint32_t mb, hours;
    std::uint64_t min_kb;
  };
  const Other others[] = {
      {"", 200, 5, 0},
      {"0", 1, 1, 0},
      {"7", 7, 7, 7},
      {"x", 200, 5, 0},
      {"+12", 12, 12, 12},
      {"18446744073709551615", 200, 5, 18446744073709551615ULL},
      {"18446744073709551616", 200, 5, 0},
  };
  for (const Other& c : others) {
    EXPECT_EQ(limits_mb_from_text(c.text), c.mb) << c.text;
    EXPECT_EQ(limits_hours_from_text(c.text), c.hours) << c.text;
    EXPECT_EQ(capture_min_kb_from_text(c.text), c.min_kb) << c.text;
  }
}

TEST(OptionsNumbers, OpeningShowsTheStoredValuesWithinTheirLimits) {
  settings::Settings s = settings::defaults();
  s.max_connections = 0;
  EXPECT_EQ(new_state(s, "/downloads", {}).connections_text, "1");
  s.max_connections = 100;
  EXPECT_EQ(new_state(s, "/downloads", {}).connections_text, "32");
  s.many_connections = true;
  EXPECT_EQ(new_state(s, "/downloads", {}).connections_text, "100");
  const OptionsState state = new_state(s, "/downloads", {});
  EXPECT_EQ(state.page, PageId::general);
  EXPECT_EQ(state.folder_text.back(), '/');
  EXPECT_EQ(state.working, state.snapshot);

  OptionsState typed = new_state(settings::defaults(), "/downloads", {});
  typed.connections_text = "500";
  typed.limits_hours_text = "";
  typed.capture_min_kb_text = "";
  typed.limits_mb_text = "0";
  const settings::Settings edited = edited_settings(typed);
  EXPECT_EQ(edited.max_connections, 32U);
  EXPECT_EQ(edited.limits_hours, 5U);
  EXPECT_EQ(edited.capture_min_kb, 0U);
  EXPECT_EQ(edited.limits_mb, 1U);
  EXPECT_EQ(folder_text(""), "/");
  EXPECT_EQ(folder_text("/"), "/");
  EXPECT_EQ(folder_text("/home/ann/Downloads"), "/home/ann/Downloads/");
}

TEST(OptionsMergeAtOk, OnlyWhatTheWindowChangedReachesTheSettings) {
  const settings::Settings current0 = settings::defaults();
  OptionsState state = new_state(current0, "/downloads", {});
  settings::Settings current = settings::settings_clone(current0);
  current.theme = "classic";           // chosen from the main window meanwhile
  current.url_history = {"http://a/"}; // typed elsewhere meanwhile
  state.working.show_complete = !current0.show_complete;
  state.connections_text = "12";
  const auto merged = settings::merge_edits_checked(current, state.snapshot, edited_settings(state));
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->theme, "classic");
  EXPECT_EQ(merged->url_history, current.url_history);
  EXPECT_EQ(merged->show_complete, !current0.show_complete);
  EXPECT_EQ(merged->max_connections, 12U);
}

TEST(OptionsMergeAtOk, SettingsThatDoNotReadBackAreNotMergedOver) {
  settings::Settings current = settings::defaults();
  const settings::Settings at_opening = settings::settings_clone(current);
  settings::Settings edited = settings::settings_clone(current);
  edited.show_complete = !current.show_complete;
  current.theme = "classic";                   // changed elsewhere meanwhile
  current.url_history = {"http://a/\xff\xfe"}; // a text the settings' form cannot hold
  EXPECT_FALSE(settings::merge_edits_checked(current, at_opening, edited));
  // The lenient merge takes the window's copy whole, losing the theme.
  EXPECT_EQ(settings::merge_edits(current, at_opening, edited).theme, at_opening.theme);
}

// The cookies page opens at the stored browser, else at the first browser
// the extension reported that the computer has, else at the first offered.
TEST(OptionsCookieBrowser, TheStoredChoiceThenTheExtensionsBrowsersThenTheFirst) {
  const std::vector<std::string> offered{"firefox", "chrome", "edge", "safari"};
  struct Case {
    const char* chosen;
    std::vector<std::string> reported;
    std::size_t shown;
  };
  const Case cases[] = {
      {"edge", {"Google Chrome"}, 2},
      {"", {"Google Chrome", "Mozilla Firefox"}, 1},
      {"", {"Chromium", "Opera", "Microsoft Edge"}, 2}, // not offered or unknown: passed over
      {"", {"Apple Safari"}, 3},
      {"vivaldi", {"Brave Browser"}, 0},
      {"", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    EXPECT_EQ(first_cookie_browser(offered, c.chosen, c.reported), c.shown);
  }
  EXPECT_EQ(first_cookie_browser({}, "", std::vector<std::string>{"Google Chrome"}), 0u);
}

TEST(OptionsSubWindows, RowsAreReplacedWhileTheyExistAndAddedOtherwise) {
  settings::Settings w = settings::defaults();
  w.site_logins = {{"a", "ann", "1"}, {"b", "bob", "2"}};
  apply_login(w, {.index = 1, .site = "  c.example  ", .user = " carl ", .password = " p w "});
  ASSERT_EQ(w.site_logins.size(), 2U);
  EXPECT_EQ(w.site_logins[1], (settings::SiteLogin{"c.example", " carl ", " p w "}));
  apply_login(w, {.index = std::nullopt, .site = "d", .user = "dan", .password = "x"});
  ASSERT_EQ(w.site_logins.size(), 3U);
  EXPECT_EQ(w.site_logins[2].site, "d");
  // The row the window edited was removed on the page meanwhile.
  w.site_logins.resize(1);
  apply_login(w, {.index = 2, .site = "e", .user = "eve", .password = "y"});
  ASSERT_EQ(w.site_logins.size(), 2U);
  EXPECT_EQ(w.site_logins[0].site, "a");
  EXPECT_EQ(w.site_logins[1].site, "e");

  struct Case {
    std::string_view connections;
    bool many;
    std::uint32_t stored;
    bool ok_enabled;
  };
  const Case cases[] = {{"0", false, 1, false},   {"40", false, 32, false}, {"40", true, 40, true},
                        {"", false, 1, false},    {"abc", false, 1, false}, {"16", false, 16, true},
                        {"200", true, 128, false}};
  for (const Case& c : cases) {
    settings::Settings s = settings::defaults();
    s.many_connections = c.many;
    const ExceptionWindow window{.index = 5, .site = " host ", .connections = std::string(c.connections)};
    EXPECT_EQ(exception_ok_enabled(window, c.many), c.ok_enabled) << c.connections;
    apply_exception(s, window);
    ASSERT_EQ(s.conn_exceptions.size(), 1U);
    EXPECT_EQ(s.conn_exceptions[0], (settings::ConnException{"host", c.stored})) << c.connections;
  }
  EXPECT_FALSE(exception_ok_enabled({.site = "  ", .connections = "4"}, false));

  EXPECT_EQ(tidy_sites("  youtube.com\n\nvimeo.com \t dai.ly  "), "youtube.com vimeo.com dai.ly");
  EXPECT_EQ(address_lines(" a.example \r\n\r\n  \nb.example\n"),
            (std::vector<std::string>{"a.example", "b.example"}));
}

TEST(OptionsNavigation, PagesMoveInTheirOrderAndAnswersFollowTheKeys) {
  EXPECT_EQ(next_page(PageId::archives, 1), PageId::general);
  EXPECT_EQ(next_page(PageId::general, -1), PageId::archives);
  EXPECT_EQ(next_page(PageId::connection, 1), PageId::remote);
  EXPECT_EQ(next_page(PageId::remote, 1), PageId::proxy);
  EXPECT_EQ(page_of(static_cast<PageId>(40)).id, PageId::regional);
  for (const Page& page : k_pages)
    EXPECT_EQ(page_of(page.id).id, page.id);
  const std::pair<std::string_view, PageId> names[] = {
      {"types", PageId::file_types}, {"saveto", PageId::save_to},   {"connection", PageId::connection},
      {"pair", PageId::remote},      {"remote", PageId::remote},    {"archives", PageId::archives},
      {"", PageId::general},         {"nonsense", PageId::general}, {"logins", PageId::logins}};
  for (auto [name, page] : names)
    EXPECT_EQ(page_from_name(name), page) << name;
  EXPECT_TRUE(in_first_row(PageId::remote));
  EXPECT_FALSE(in_first_row(PageId::proxy));
  EXPECT_EQ(chosen_page(PageId::general, PageId::sounds, PageId::file_types), PageId::sounds);
  EXPECT_EQ(chosen_page(PageId::general, std::nullopt, PageId::file_types), PageId::file_types);

  using A = dialogs::DialogAnswer;
  struct Case {
    bool sub, ok, enter, escape;
    A answer;
  };
  const Case cases[] = {{false, false, false, false, A::none}, {false, true, false, false, A::done},
                        {false, false, true, false, A::done},  {false, true, false, true, A::dismissed},
                        {true, true, true, false, A::none},    {true, false, false, true, A::none}};
  for (const Case& c : cases)
    EXPECT_EQ(nav_answer(c.sub, c.ok, c.enter, c.escape), c.answer);

  struct Pair {
    bool enabled, ok, cancel, enter, escape;
    OkCancel answer;
  };
  const Pair pairs[] = {{false, false, false, true, false, OkCancel::none},
                        {false, false, false, false, true, OkCancel::cancel},
                        {true, false, false, true, false, OkCancel::ok},
                        {true, true, false, false, true, OkCancel::cancel},
                        {true, false, true, false, false, OkCancel::cancel}};
  for (const Pair& p : pairs)
    EXPECT_EQ(ok_cancel_answer(p.enabled, p.ok, p.cancel, p.enter, p.escape), p.answer);
}

TEST(OptionsNavigation, ClassicTabsShareTheRowAndEndAtItsRightEdge) {
  const float fits[] = {40, 50, 60, 50, 60, 40};
  const auto places = layout_tab_row(fits, 8, 419);
  ASSERT_EQ(places.size(), 6U);
  EXPECT_EQ(places.front().left, 8);
  EXPECT_EQ(places.back().right, 419);
  // 411 points for 396 natural: 2 more each.
  EXPECT_EQ(places[0].right - places[0].left, 58);
  EXPECT_EQ(places[1].left, places[0].right);

  const float wide[] = {20, 200, 30, 200, 20, 20};
  const auto capped = layout_tab_row(wide, 8, 419);
  EXPECT_EQ(capped[0].right - capped[0].left, 36);
  const float cap = capped[1].right - capped[1].left;
  EXPECT_EQ(cap, capped[3].right - capped[3].left);
  EXPECT_LE(capped[4].right, 419);
  EXPECT_EQ(capped.back().right, 419);
  EXPECT_LT(cap, 216);
}

TEST(OptionsPages, TheConnectionPageListsExceptionsThenLearnedNumbers) {
  const std::vector<settings::ConnException> exceptions{{"Files.Example", 4}, {"*.cdn.example", 2}};
  const std::vector<RecentHost> recent{{"files.example", 3}, {"cdn.example", 6}, {"other.example", 1}};
  const std::vector<Row> rows = exception_rows(exceptions, recent);
  const std::vector<Row> expected{{"Files.Example", "4"},
                                  {"*.cdn.example", "2"},
                                  {"cdn.example", "6 (auto)"},
                                  {"other.example", "1 (auto)"}};
  EXPECT_EQ(rows, expected);

  std::string text = "100";
  std::vector<settings::ConnException> many{{"a", 64}, {"b", 12}, {"c", 32}};
  many_connections_off(text, many);
  EXPECT_EQ(text, "32");
  EXPECT_EQ(many[0].connections, 32U);
  EXPECT_EQ(many[1].connections, 12U);
  std::string letters = "abc";
  many_connections_off(letters, many);
  EXPECT_EQ(letters, "abc");

  struct Dns {
    std::uint8_t mode;
    std::size_t item;
    std::uint8_t after;
    std::string provider;
    bool opens;
  };
  const Dns choices[] = {{1, 5, 3, "nextdns", true},
                         {1, 3, 1, "quad9", true},
                         {0, 1, 3, "cloudflare", true},
                         {2, 6, 2, "custom", true},
                         {3, 0, 0, "cloudflare", false}};
  for (const Dns& c : choices) {
    settings::Settings s = settings::defaults();
    s.dns_mode = c.mode;
    EXPECT_EQ(choose_dns_item(s, c.item), c.opens) << c.item;
    EXPECT_EQ(s.dns_mode, c.after) << c.item;
    EXPECT_EQ(s.dns_provider, c.provider) << c.item;
    if (c.item != 0) {
      EXPECT_EQ(dns_item(s), c.item);
    }
  }
}

TEST(OptionsPages, PasswordsShowAFixedRowOfStars) {
  EXPECT_EQ(password_mask(""), "");
  EXPECT_EQ(password_mask("a"), password_mask("a much longer password than eight"));
  EXPECT_EQ(password_mask("12345678"), "********");
}

TEST(OptionsPages, TheSaveToFolderIsStoredOnlyWhenItDiffers) {
  settings::publish_category_tables(settings::defaults());
  OptionsState state = new_state(settings::defaults(), "/dl", {});
  const auto categories = model::all_categories();
  const auto music = std::ranges::find(categories, model::Category{model::CategoryKind::music});
  ASSERT_NE(music, categories.end());
  const std::string fallback = folder_text(model::category_default_folder(*music, "/dl"));
  pick_category(state, std::size_t(music - categories.begin()), "/dl");
  EXPECT_EQ(state.folder_text, fallback);
  state.folder_text = " /srv/music ";
  commit_category_folder(state, "/dl");
  ASSERT_EQ(state.working.category_dirs.size(), 1U);
  EXPECT_EQ(state.working.category_dirs[0].second, "/srv/music");
  // The default again, with or without its slash: no entry.
  for (std::string typed : {fallback, fallback.substr(0, fallback.size() - 1), std::string("   ")}) {
    state.folder_text = typed;
    commit_category_folder(state, "/dl");
    EXPECT_TRUE(state.working.category_dirs.empty()) << typed;
  }
  // A folder typed, then another category picked: the typed folder stays.
  state.folder_text = "/srv/music";
  pick_category(state, 0, "/dl");
  EXPECT_EQ(state.working.category_dirs.size(), 1U);
  EXPECT_EQ(state.save_to_category, 0U);

  state.working.category_dirs.push_back(
      {model::category_key(model::Category{model::CategoryKind::general}), "/g"});
  restore_builtin_categories(state, "/dl");
  ASSERT_EQ(state.working.category_dirs.size(), 1U) << "General is never restored";
  EXPECT_EQ(state.working.category_dirs[0].second, "/g");
  const OptionsQuestion asked = restore_question();
  EXPECT_NE(asked.text.find("Compressed, Documents, Music, Programs, Video"), std::string::npos)
      << asked.text;
  EXPECT_EQ(asked.text.find("General,"), std::string::npos);
  settings::publish_category_tables(settings::defaults());
}

TEST(OptionsRowList, KeysMoveTheSelectionAndTypingFindsARow) {
  using K = winui::ListKey;
  struct Case {
    K key;
    std::optional<std::uint64_t> selected;
    std::uint64_t first, target;
  };
  // 20 rows, 5 shown.
  const Case cases[] = {{K::down, std::nullopt, 0, 0},
                        {K::up, std::nullopt, 0, 0},
                        {K::page_down, std::nullopt, 0, 4},
                        {K::page_up, std::nullopt, 0, 0},
                        {K::page_down, 1, 0, 4},
                        {K::page_down, 4, 0, 9},
                        {K::page_up, 9, 5, 5},
                        {K::page_up, 5, 5, 0},
                        {K::end, 2, 0, 19},
                        {K::down, 19, 15, 19},
                        {K::home, 7, 5, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(winui::list_key_target(c.key, c.selected, c.first, 5, 20), c.target)
        << int(c.key) << " from " << c.selected.value_or(99);
  EXPECT_EQ(winui::reveal_row(9, 0, 5), 5U);
  EXPECT_EQ(winui::reveal_row(2, 4, 5), 2U);
  EXPECT_EQ(winui::reveal_row(6, 4, 5), 4U);
  EXPECT_EQ(visible_rows(10), 1U);
  EXPECT_EQ(visible_rows(29 + 17 * 3 + 5), 3U);

  const std::vector<Row> rows{{"alpha"}, {"Beta"}, {"bravo"}, {}, {"box"}, {"bolt"}};
  EXPECT_EQ(type_ahead(rows, std::nullopt, "b"), 1U);
  EXPECT_EQ(type_ahead(rows, 1, "bb"), 2U);
  EXPECT_EQ(type_ahead(rows, 5, "b"), 1U) << "goes on at row 0 after the last";
  EXPECT_EQ(type_ahead(rows, 1, "bo"), 4U);
  EXPECT_EQ(type_ahead(rows, 0, "zz"), std::nullopt);
  EXPECT_EQ(type_ahead({}, std::nullopt, "a"), std::nullopt);
}

// Assistive technology reads a window of at most 300 rows around the rows
// shown, kept within the list; without it only the rows shown have nodes.
TEST(OptionsRowList, RowsWithAccessibilityNodes) {
  struct Case {
    std::uint64_t count, first, visible;
    bool assistive;
    std::uint64_t from, to;
  } cases[] = {
      {1000, 500, 6, false, 500, 506}, {1000, 500, 6, true, 353, 653}, {1000, 0, 6, true, 0, 300},
      {1000, 994, 6, true, 700, 1000}, {250, 100, 6, true, 0, 250},    {1000, 10, 400, true, 10, 310},
      {3, 0, 6, false, 0, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(access_rows(c.count, c.first, c.visible, c.assistive), std::pair(c.from, c.to))
        << c.count << " rows from " << c.first << (c.assistive ? " read" : "");
  EXPECT_EQ(access_row_label({"example.com", "", "anna", "extra past the columns"}),
            "example.com, anna, extra past the columns");
}

} // namespace
} // namespace tov::options
