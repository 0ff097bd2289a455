// The rules of the information windows without a window: the About
// window's link flow and growth, the shared message's mail address, the
// browser extension rows' store pages and buttons, the shortcuts table,
// and the browsers found on the PATH.
#include "app/dialogs/about/model.hpp"

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/dialogs/extension/browsers_found.hpp"
#include "app/dialogs/extension/model.hpp"
#include "app/dialogs/language/language_flags.hpp"
#include "app/dialogs/shortcuts/model.hpp"
#include "app/dialogs/tell_friend/model.hpp"
#include "i18n/language_info.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tov::dialogs::info {
namespace {

namespace fs = std::filesystem;

TEST(InfoRules, AboutLinksFlowOntoNewLinesAndTheWindowGrows) {
  struct Case {
    const char* what;
    std::vector<float> widths;
    float top;
    std::vector<LinkPlace> places;
  } cases[] = {
      {"one line", {60, 70, 100}, 112, {{80, 112}, {158, 112}, {246, 112}}},
      {"the third wraps", {60, 70, 180}, 112, {{80, 112}, {158, 112}, {80, 128}}},
      {"a first link never wraps", {400, 50}, 100, {{80, 100}, {80, 116}}},
      {"ending at 404 fits", {306}, 100, {{80, 100}}},
      {"two wrap", {300, 300, 20}, 100, {{80, 100}, {80, 116}, {80, 132}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(flow_links(c.widths, c.top), c.places) << c.what;
  EXPECT_EQ(about_extra_height(150), 0);
  EXPECT_EQ(about_extra_height(182), 0);
  EXPECT_EQ(about_extra_height(182.5F), 1);
  EXPECT_EQ(about_extra_height(211), 29);
}

TEST(InfoRules, TheMailAddressCarriesTheMessageAsFormData) {
  EXPECT_EQ(form_encode("a+b c*-._~/\u00e9"), "a%2Bb%20c*-._%7E%2F%C3%A9");
  EXPECT_EQ(mail_address("Kestrun Download Manager", "1 + 1: https://tolvane.org"),
            "mailto:?subject=Kestrun%20Download%20Manager&body=1%20%2B%201%3A%20https%3A%2F%2Ftolvane.org");
  EXPECT_EQ(message_to_share(),
            "I download with Kestrun Download Manager: fast, free, and easy to find your way "
            "around. https://tolvane.org");
}

TEST(InfoRules, EachBrowserRowItsPageAndButton) {
  const std::string chrome = "https://chromewebstore.google.com/detail/" + std::string(extension_id());
  struct Case {
    const char* browser;
    std::optional<std::string> store;
    RowAction action;
  } cases[] = {
      {"Google Chrome", chrome, RowAction::store_page},
      {"Chromium", chrome, RowAction::store_page},
      {"", chrome, RowAction::store_page},
      {"Mozilla Firefox", std::string(k_firefox_store), RowAction::store_page},
      {"LibreWolf", std::string(k_firefox_store), RowAction::store_page},
      {"Waterfox", std::string(k_firefox_store), RowAction::store_page},
      {"Apple Safari", chrome, RowAction::safari_steps},
  };
  for (const Case& c : cases) {
    const auto store = store_address(c.browser, extension_id());
    EXPECT_EQ(store, c.store) << c.browser;
    EXPECT_EQ(row_action(c.browser, store.has_value()), c.action) << c.browser;
  }
  // An identifier that is not 32 letters a to p gives no Chromium page:
  // those rows show the way by hand, Firefox's keep their page.
  for (const char* bad : {"", "kfmgdbgljhlbkicghhmgpdkajkeocgp", "kfmgdbgljhlbkicghhmgpdkajkeocgpz",
                          "zfmgdbgljhlbkicghhmgpdkajkeocgpa", "EDGE-ADDONS-ID-NOT-YET-ASSIGNED"}) {
    EXPECT_EQ(chromium_store_address(bad), std::nullopt) << bad;
    EXPECT_EQ(row_action("Google Chrome", store_address("Google Chrome", bad).has_value()),
              RowAction::help_page);
    EXPECT_TRUE(store_address("Mozilla Firefox", bad));
  }
  EXPECT_EQ(row_button_label(RowAction::safari_steps), "How to Add");
  EXPECT_EQ(row_button_label(RowAction::store_page), "Add the extension");
  EXPECT_EQ(row_button_label(RowAction::help_page), "Show me how");
}

TEST(InfoRules, ConnectedBrowsersCountTheirRelatives) {
  const std::vector<std::string> seen{"Brave Browser", "Google Chrome"};
  EXPECT_TRUE(is_connected("Brave", seen));
  EXPECT_TRUE(is_connected("Vivaldi", seen));
  EXPECT_TRUE(is_connected("Chromium", seen));
  EXPECT_FALSE(is_connected("Mozilla Firefox", seen));
  EXPECT_FALSE(is_connected("Brave", {}));
  EXPECT_TRUE(is_connected("Arc", std::vector<std::string>{"Chromium"}));
}

TEST(InfoRules, TheShortcutsTableHas25Rows) {
  const auto table = shortcuts();
  ASSERT_EQ(table.size(), 25u);
  EXPECT_EQ(table.front().keys, "Ctrl+N");
  EXPECT_EQ(table[4].what, "Properties of the selected download");
  EXPECT_EQ(table.back().keys, "Ctrl+0");
}

void program(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), 0755);
}

TEST(InfoRules, BrowsersFoundOnThePath) {
  tov::test::TempDir dir;
  const fs::path a = dir.path() / "a", b = dir.path() / "b";
  program(a / "firefox-esr");
  program(b / "firefox");
  program(b / "chromium");
  program(b / "brave-browser");
  fs::create_directories(b);
  std::ofstream(b / "vivaldi") << "not a program"; // not executable
  const auto found = browsers_on_path(a.string() + "::" + b.string());
  EXPECT_EQ(found, (std::vector<BannerBrowser>{{"Chromium", b / "chromium"},
                                               {"Mozilla Firefox", b / "firefox"},
                                               {"Brave", b / "brave-browser"}}));
  // None found: one unnamed row.
  EXPECT_EQ(browsers_on_path((dir.path() / "none").string()), std::vector<BannerBrowser>{BannerBrowser{}});
}

void entry(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "[Desktop Entry]\nType=Application\n" << body;
}

// The desktop's application entries of web browsers come first, each
// program once, in the known browsers' order with unknown ones after them.
TEST(InfoRules, BrowsersTheDesktopListsJoinThoseOnThePath) {
  tov::test::TempDir dir;
  const fs::path bin = dir.path() / "bin", opt = dir.path() / "opt";
  const fs::path user = dir.path() / "user" / "applications", system = dir.path() / "system" / "applications";
  program(bin / "firefox");
  program(bin / "chromium");
  program(opt / "surf" / "surf");
  program(opt / "SURF" / "surf");
  program(opt / "odd" / "odd-browser");
  program(opt / "mail" / "mailer");
  // Unknown to the table: listed under its entry's Name, after the known ones.
  entry(user / "a-surf.desktop", "Name=Surf Browser\nExec=" + (opt / "surf" / "surf").string() +
                                     " %u\nCategories=Network;WebBrowser;\n");
  // A known program named by the desktop with arguments after it: once only,
  // though the path lists it too, and under the table's name.
  entry(user / "b-firefox.desktop",
        "Name=Firefox Web\nExec=firefox --new-window %u\nCategories=WebBrowser;\n");
  // The same program listed again by the computer's entries (other case).
  entry(system / "surf.desktop",
        "Name=Surf Again\nExec=" + (opt / "SURF" / "surf").string() + "\nCategories=WebBrowser;\n");
  // No Name worth showing: the file's name stands for it.
  entry(system / "odd.desktop",
        "Name= \nExec=" + (opt / "odd" / "odd-browser").string() + "\nCategories=WebBrowser;\n");
  // Not browsers, or not there.
  entry(system / "mail.desktop",
        "Name=Mail\nExec=" + (opt / "mail" / "mailer").string() + "\nCategories=Network;Email;\n");
  entry(system / "gone.desktop", "Name=Gone\nExec=/nonexistent/gone\nCategories=WebBrowser;\n");
  entry(system / "hidden.desktop", "Name=Hidden\nExec=" + (opt / "mail" / "mailer").string() +
                                       "\nCategories=WebBrowser;\nHidden=true\n");
  const auto found = browsers_found({user, system, dir.path() / "none"}, bin.string());
  EXPECT_EQ(found, (std::vector<BannerBrowser>{{"Chromium", bin / "chromium"},
                                               {"Mozilla Firefox", bin / "firefox"},
                                               {"Surf Browser", opt / "surf" / "surf"},
                                               {"odd", opt / "odd" / "odd-browser"}}));
}

// Browsers that their packages start under other names than the window's
// own list knows (Brave's, Vivaldi's and Edge's launchers): listed once,
// under the table's name, so that their extension's connection shows.
TEST(InfoRules, BrowsersStartedByTheirPackagesNamesKeepTheTablesName) {
  tov::test::TempDir dir;
  const fs::path bin = dir.path() / "bin", opt = dir.path() / "opt";
  const fs::path user = dir.path() / "user" / "applications";
  program(bin / "brave-browser-stable");
  program(bin / "brave-browser");
  program(bin / "microsoft-edge-stable");
  program(opt / "vivaldi" / "vivaldi-bin");
  entry(user / "brave.desktop", "Name=Brave Web Browser\nExec=" + (bin / "brave-browser-stable").string() +
                                    " %U\nCategories=Network;WebBrowser;\n");
  entry(user / "edge.desktop",
        "Name=Microsoft Edge (stable)\nExec=" + (bin / "microsoft-edge-stable").string() +
            " %U\nCategories=WebBrowser;\n");
  entry(user / "vivaldi.desktop",
        "Name=Vivaldi (desktop)\nExec=" + (opt / "vivaldi" / "vivaldi-bin").string() +
            " %U\nCategories=WebBrowser;\n");
  const auto found = browsers_found({user}, bin.string());
  EXPECT_EQ(found, (std::vector<BannerBrowser>{{"Microsoft Edge", bin / "microsoft-edge-stable"},
                                               {"Brave", bin / "brave-browser-stable"},
                                               {"Vivaldi", opt / "vivaldi" / "vivaldi-bin"}}));
  const std::vector<std::string> seen{"Brave Browser"};
  ASSERT_EQ(found.size(), 3U);
  EXPECT_TRUE(is_connected(found[1].name, seen));
}

// The user's entries first, then the shared folders' in their order; a
// relative shared folder is not looked in.
TEST(InfoRules, ApplicationFoldersAreTheUsersThenTheAbsoluteSharedOnes) {
  const struct {
    const char* name;
    std::optional<std::string> data_dirs;
    std::vector<fs::path> expected;
  } cases[] = {
      {"unset",
       std::nullopt,
       {"/u/data/applications", "/usr/local/share/applications", "/usr/share/applications"}},
      {"empty", "", {"/u/data/applications", "/usr/local/share/applications", "/usr/share/applications"}},
      {"relative dropped",
       "rel/share:/b/share::/a/share",
       {"/u/data/applications", "/b/share/applications", "/a/share/applications"}},
  };
  const tov::test::EnvGuard home("XDG_DATA_HOME", "/u/data");
  for (const auto& c : cases) {
    const tov::test::EnvGuard dirs("XDG_DATA_DIRS", c.data_dirs);
    EXPECT_EQ(application_folders(), c.expected) << c.name;
  }
}

TEST(InfoRules, EveryLanguageHasAFlag) {
  for (const i18n::LanguageInfo& language : i18n::language_infos())
    EXPECT_TRUE(language_flag(language.code)) << language.code;
  EXPECT_EQ(language_flag("pt-br"), "BR");
  EXPECT_EQ(language_flag("fa"), "IR");
  EXPECT_EQ(language_flag("xx"), std::nullopt);
}

} // namespace
} // namespace tov::dialogs::info
