// The browsers offered for video cookies: those on this computer, by their
// program on the PATH or by the profile folder yt-dlp reads, in the table's
// order; Safari never.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "tools/cookies.hpp"

namespace tov::tools {
namespace {

namespace fs = std::filesystem;

// Keeps the home, configuration and PATH folders under one temporary folder, so the browsers
// installed on the machine that runs the tests cannot change a result.
class CookieBrowsers : public testing::Test {
protected:
  CookieBrowsers() {
    places_.home = dir_.path() / "home";
    places_.config = dir_.path() / "config";
    places_.program_folders = {dir_.path() / "bin", dir_.path() / "usr-bin"};
    for (const fs::path& folder :
         {places_.home, places_.config, places_.program_folders[0], places_.program_folders[1]})
      fs::create_directories(folder);
  }
  // The mode is set with chmod because a file made through a stream gets no execute permission,
  // and because chmod, unlike file creation, is not cut down by the umask.
  void program(const fs::path& folder, const std::string& name, mode_t mode = 0755) {
    std::ofstream(folder / name) << "#!/bin/sh\n";
    ::chmod((folder / name).c_str(), mode);
  }

  test::TempDir dir_;
  BrowserPlaces places_;
};

// Each row leaves at most one sign of a browser, so a match can come from nothing else. Different
// signs give the same name: the program firefox-esr and a Snap's profile folder are both reported
// as firefox.
TEST_F(CookieBrowsers, EachBrowserIsOfferedByItsProgramOrItsProfileFolder) {
  struct Case {
    const char* name;
    std::string program;       // in the second PATH folder
    std::string config_folder; // under the configuration folder
    std::string home_folder;   // under the home folder
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {"nothing installed", "", "", "", {}},
      {"Firefox's program", "firefox", "", "", {"firefox"}},
      {"Firefox ESR's program", "firefox-esr", "", "", {"firefox"}},
      {"Firefox's profiles", "", "", ".mozilla/firefox", {"firefox"}},
      {"Firefox as a Snap", "", "", "snap/firefox/common/.mozilla/firefox", {"firefox"}},
      {"Firefox as a Flatpak", "", "", ".var/app/org.mozilla.firefox/.mozilla/firefox", {"firefox"}},
      {"Chrome's program", "google-chrome-stable", "", "", {"chrome"}},
      {"Chrome's profile", "", "google-chrome", "", {"chrome"}},
      {"Edge's program", "microsoft-edge", "", "", {"edge"}},
      {"Edge's profile", "", "microsoft-edge", "", {"edge"}},
      {"Brave's program", "brave-browser", "", "", {"brave"}},
      {"Brave's profile", "", "BraveSoftware/Brave-Browser", "", {"brave"}},
      {"Opera's program", "opera", "", "", {"opera"}},
      {"Vivaldi's program", "vivaldi-stable", "", "", {"vivaldi"}},
      {"Vivaldi's profile", "", "vivaldi", "", {"vivaldi"}},
      {"Chromium's program", "chromium", "", "", {"chromium"}},
      {"Chromium's profile", "", "chromium", "", {"chromium"}},
      {"Chromium as a Snap", "", "", "snap/chromium/common/chromium", {"chromium"}},
      {"Whale's program", "naver-whale", "", "", {"whale"}},
      {"Whale's profile", "", "naver-whale", "", {"whale"}},
      {"a program named safari is not Apple's", "safari", "", "", {}},
      {"another browser's folder", "", "epiphany", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties what the previous row made, or its browser would be offered again in this one. The
    // first program folder is left out because this test puts nothing there.
    for (const fs::path& folder : {places_.home, places_.config, places_.program_folders[1]}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    if (!c.program.empty())
      program(places_.program_folders[1], c.program);
    if (!c.config_folder.empty())
      fs::create_directories(places_.config / c.config_folder);
    if (!c.home_folder.empty())
      fs::create_directories(places_.home / c.home_folder);
    EXPECT_EQ(cookie_browsers_present(places_), c.offered);
  }
}

// The programs are made in exactly the reverse of the expected order, so a result that followed
// creation would fail. They sit in the first PATH folder, where the table test uses the second,
// and some have other names, such as brave instead of brave-browser.
TEST_F(CookieBrowsers, AllOfThemInTheTablesOrder) {
  for (const char* name :
       {"naver-whale", "chromium", "vivaldi", "opera", "brave", "microsoft-edge", "google-chrome", "firefox"})
    program(places_.program_folders[0], name);
  EXPECT_EQ(cookie_browsers_present(places_),
            (std::vector<std::string>{"firefox", "chrome", "edge", "brave", "opera", "vivaldi", "chromium",
                                      "whale"}));
}

// Each item has a name that would count and the wrong kind. The folder matters because folders
// normally carry execute permission, so a test of that permission alone would take it for a
// program.
TEST_F(CookieBrowsers, WhatIsNotAProgramIsNoSign) {
  program(places_.program_folders[0], "firefox", 0644);                       // not executable
  fs::create_directories(places_.program_folders[0] / "chromium");            // a folder
  std::ofstream(places_.config / "google-chrome") << "a file, not a profile"; // a file
  EXPECT_EQ(cookie_browsers_present(places_), std::vector<std::string>{});
}

TEST_F(CookieBrowsers, ThePlacesComeFromTheEnvironment) {
  const fs::path home = dir_.path() / "home";
  struct Case {
    const char* name;
    std::optional<std::string> config, path;
    fs::path expected_config;
    std::vector<fs::path> expected_programs;
  };
  // The rows tell a missing value from an empty one, though both lead to .config under the home
  // folder, as does the relative "cfg". Splitting "::/a::" at the colons gives four empty entries
  // around /a, and only /a is kept.
  const Case cases[] = {
      {"the configuration folder named", "/cfg", "/a:/b", "/cfg", {"/a", "/b"}},
      {"unnamed: under the home folder", std::nullopt, "/a", home / ".config", {"/a"}},
      {"a relative one is not used", "cfg", "", home / ".config", {}},
      {"empty PATH entries are skipped", "", "::/a::", home / ".config", {"/a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The guards live for one row, and browser_places() has to run while they do, as it reads the
    // variables they set.
    const test::EnvGuard home_guard("HOME", home.string());
    const test::EnvGuard config_guard("XDG_CONFIG_HOME", c.config);
    const test::EnvGuard path_guard("PATH", c.path);
    BrowserPlaces places = browser_places();
    EXPECT_EQ(places.home, home);
    EXPECT_EQ(places.config, c.expected_config);
    EXPECT_EQ(places.program_folders, c.expected_programs);
  }
}

} // namespace
} // namespace tov::tools
