// The program's desktop entries: starting with the session and handling
// magnet links and .torrent files, written the freedesktop way into a
// private home, and read back by the desktop's own tool (xdg-mime).
#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "app/core/desktop/desktop_entry.hpp"
#include "app/core/desktop/session_entries.hpp"
#include "platform/folders.hpp"
#include "support/command_output.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using test::EnvGuard;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(DesktopEntry, AnArgumentWrittenIsReadBackAsOneArgument) {
  const std::string_view paths[] = {
      "/opt/tolvane/tolvane", "/home/a b/tov", R"(/tmp/q"uote)", "/tmp/$HOME`id`", R"(/tmp/back\slash)",
      "/tmp/100%u", "/tmp/tab\there",
  };
  for (const std::string_view path : paths) {
    const std::string exec = desktop_entry::exec_argument(path) + " %u";
    // Written into a file and read through the key file's escapes.
    const std::string file = "[Desktop Entry]\nExec=" + exec + "\n";
    auto value = desktop_entry::value_of(file, "Exec");
    ASSERT_TRUE(value) << path;
    auto arguments = desktop_entry::exec_arguments(*value);
    ASSERT_TRUE(arguments) << exec;
    EXPECT_EQ(*arguments, (std::vector<std::string>{std::string(path), "%u"})) << exec;
  }
}

TEST(DesktopEntry, ValuesComeFromTheirGroupAndQuotesMustClose) {
  const std::string_view file = "# a comment\n"
                                "[Other]\nExec=wrong\n"
                                "[Desktop Entry]\n"
                                "Name = Kestrun\\sDownload Manager\r\n"
                                "Exec=tov /startup\n"
                                "[Desktop Action x]\nHidden=true\n";
  EXPECT_EQ(desktop_entry::value_of(file, "Exec"), "tov /startup");
  EXPECT_EQ(desktop_entry::value_of(file, "Name"), "Kestrun Download Manager");
  EXPECT_EQ(desktop_entry::value_of(file, "Hidden"), std::nullopt);
  EXPECT_EQ(desktop_entry::exec_arguments(R"("/a b/tov /startup)"), std::nullopt);
  EXPECT_EQ(desktop_entry::exec_arguments("  tov   %%u  "), (std::vector<std::string>{"tov", "%u"}));
}

TEST(StartupEntry, RewrittenOnlyWhenItStartsThisProgramWithoutTheSwitch) {
  const fs::path program = "/opt/to v/tolvane";
  struct Case {
    std::string_view exec;
    bool rewrite;
  };
  const Case cases[] = {
      {R"("/opt/to v/tolvane")", true},
      {R"("/opt/to v/tolvane" /STARTUP)", false},
      {R"("/opt/to v/tolvane" --show main /startup)", false},
      {R"("/opt/to v/tolvane" startup)", true},
      {R"("/usr/bin/other")", false},
      {"/opt/to v/tolvane", false}, // unquoted: it names "/opt/to"
      {R"("/opt/to v/tolvane)", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(startup_entry_needs_rewrite(c.exec, program), c.rewrite) << c.exec;
}

TEST(MimeDefaults, OnlyThisEntryLeavesOnlyTheTorrentTypes) {
  struct Case {
    std::string_view before;
    std::string_view after;
  };
  const Case cases[] = {
      {"[Default Applications]\nx-scheme-handler/magnet=tov.desktop;\ntext/html=firefox.desktop\n",
       "[Default Applications]\ntext/html=firefox.desktop\n"},
      {"[Default Applications]\napplication/x-bittorrent=other.desktop;tov.desktop;\n",
       "[Default Applications]\napplication/x-bittorrent=other.desktop;\n"},
      // Another program's default, and this entry listed elsewhere, stay.
      {"[Default Applications]\nx-scheme-handler/magnet=other.desktop\n[Added Associations]\n"
       "x-scheme-handler/magnet=tov.desktop;\n",
       "[Default Applications]\nx-scheme-handler/magnet=other.desktop;\n[Added Associations]\n"
       "x-scheme-handler/magnet=tov.desktop;\n"},
      {"", ""},
      {"[Default Applications]\ntext/plain=tov.desktop", "[Default Applications]\ntext/plain=tov.desktop"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(without_default(c.before, "tov.desktop"), c.after) << c.before;
}

TEST(RunValueName, TestOverrideOnlyInOffScreenRuns) {
  struct Case {
    const char* offscreen;
    const char* override_value;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {nullptr, "TolvaneTest1", "Tolvane"},
      {"1", "TolvaneTest1", "TolvaneTest1"},
      {"1", "Other", std::nullopt},
      {"1", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    EnvGuard offscreen("TOV_OFFSCREEN", c.offscreen);
    EnvGuard value("TOV_TEST_RUN_VALUE", c.override_value);
    EXPECT_EQ(run_value_name(), c.name);
  }
}

// A private home: the user's folders, a test run's own entry name, and the
// desktop's tool in its plain (no desktop session) form.
class SessionEntries : public testing::Test {
protected:
  test::TempDir home_;
  EnvGuard home_env{"HOME", home_.path().string()};
  EnvGuard config_env{"XDG_CONFIG_HOME", (home_.path() / "config").string()};
  EnvGuard data_env{"XDG_DATA_HOME", (home_.path() / "data").string()};
  EnvGuard data_dirs_env{"XDG_DATA_DIRS", (home_.path() / "system").string()};
  EnvGuard desktop_env{"XDG_CURRENT_DESKTOP", nullptr};
  EnvGuard session_env{"DESKTOP_SESSION", nullptr};
  EnvGuard offscreen{"TOV_OFFSCREEN", "1"};
  EnvGuard name{"TOV_TEST_RUN_VALUE", "TolvaneTestEntries"};
  const fs::path program = *platform::executable_path();
  const fs::path autostart = home_.path() / "config" / "autostart" / "tolvanetestentries.desktop";

  std::vector<std::string> exec_of(const fs::path& entry) const {
    auto value = desktop_entry::value_of(read_text(entry), "Exec");
    if (!value)
      return {};
    return desktop_entry::exec_arguments(*value).value_or(std::vector<std::string>{});
  }
  static std::string default_for(std::string_view type) {
    std::string out = test::output_of(fmt::format("xdg-mime query default {} 2>/dev/null", type));
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
      out.pop_back();
    return out;
  }
};

TEST_F(SessionEntries, StartingWithTheSessionWritesAndRemovesTheEntry) {
  EXPECT_EQ(autostart_entry_path(), autostart);
  EXPECT_FALSE(read_autostart(true));
  set_autostart(true);
  set_autostart(true);
  EXPECT_EQ(exec_of(autostart), (std::vector<std::string>{program.string(), "/startup"}));
  EXPECT_TRUE(read_autostart(true));
  set_autostart(false);
  EXPECT_FALSE(fs::exists(autostart));
  set_autostart(false); // nothing there: silent
  EXPECT_FALSE(read_autostart(true));
}

TEST_F(SessionEntries, AnEntryWithoutTheSwitchIsRepairedAndOthersAreLeftAlone) {
  // This program without "/startup": written again, when repairs are allowed.
  const std::string own = "[Desktop Entry]\nType=Application\nExec=" +
                          desktop_entry::exec_argument(program.string()) + "\n";
  write_text(autostart, own);
  EXPECT_TRUE(read_autostart(false));
  EXPECT_EQ(read_text(autostart), own);
  EXPECT_TRUE(read_autostart(true));
  EXPECT_EQ(exec_of(autostart), (std::vector<std::string>{program.string(), "/startup"}));
  // Another program's entry under the name counts, and stays as it is.
  const std::string other = "[Desktop Entry]\nExec=/usr/bin/other --x\n";
  write_text(autostart, other);
  EXPECT_TRUE(read_autostart(true));
  EXPECT_EQ(read_text(autostart), other);
  // An entry the desktop turned off does not start the program.
  write_text(autostart, other + "Hidden=true\n");
  EXPECT_FALSE(read_autostart(true));
}

TEST_F(SessionEntries, TheAssociationIsTheDesktopsDefaultUntilTurnedOff) {
  const fs::path entry = home_.path() / "data" / "applications" / "tolvanetestentries.desktop";
  // Another program's defaults for other types are kept throughout.
  write_text(home_.path() / "config" / "mimeapps.list", "[Default Applications]\ntext/html=web.desktop\n");
  write_text(home_.path() / "data" / "applications" / "web.desktop",
             "[Desktop Entry]\nType=Application\nExec=web %u\nMimeType=text/html;\n");
  register_torrent_association(true);
  ASSERT_TRUE(fs::exists(entry));
  EXPECT_EQ(exec_of(entry), (std::vector<std::string>{program.string(), "%u"}));
  EXPECT_EQ(desktop_entry::value_of(read_text(entry), "MimeType"),
            "x-scheme-handler/magnet;application/x-bittorrent;");
  EXPECT_EQ(default_for("x-scheme-handler/magnet"), "tolvanetestentries.desktop");
  EXPECT_EQ(default_for("application/x-bittorrent"), "tolvanetestentries.desktop");
  EXPECT_EQ(default_for("text/html"), "web.desktop");

  register_torrent_association(false);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(default_for("x-scheme-handler/magnet"), "");
  EXPECT_EQ(read_text(home_.path() / "config" / "mimeapps.list").find("tolvanetestentries"), std::string::npos);
  EXPECT_EQ(default_for("text/html"), "web.desktop");
}

TEST_F(SessionEntries, TurningOffLeavesAnotherProgramsHandlerEntry) {
  const fs::path entry = home_.path() / "data" / "applications" / "tolvanetestentries.desktop";
  write_text(entry, "[Desktop Entry]\nExec=/usr/bin/other %u\n");
  register_torrent_association(false);
  EXPECT_TRUE(fs::exists(entry));
}

} // namespace
} // namespace tov::app
