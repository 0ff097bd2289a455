// The program's desktop entries: starting with the session and handling
// magnet links and .torrent files, written the freedesktop way into a
// private home, and read back by the desktop's own tools (GLib's key file
// reader, xdg-mime, xdg-open without a desktop environment, gio).
#include <gtest/gtest.h>

#include <fstream>

#include <glib.h>

#include <fmt/format.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "app/core/desktop/desktop_entry.hpp"
#include "app/core/desktop/session_entries.hpp"
#include "base/log.hpp"
#include "platform/folders.hpp"
#include "support/command_output.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using tov::test::EnvGuard;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// What GLib makes of an entry's text: how many Exec keys its key file
// reader finds in "[Desktop Entry]", and the arguments of the Exec value as
// its launcher splits and reads them (empty when the file or the value is
// refused).
struct GlibExec {
  int keys = 0;
  std::vector<std::string> arguments;
};

GlibExec glib_exec(const std::string& text) {
  GlibExec out;
  GKeyFile* file = g_key_file_new();
  if (g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
    gchar** keys = g_key_file_get_keys(file, "Desktop Entry", nullptr, nullptr);
    for (gchar** key = keys; key && *key; ++key)
      out.keys += std::string_view(*key) == "Exec" ? 1 : 0;
    g_strfreev(keys);
    gchar* value = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    gchar** argv = nullptr;
    if (value && g_shell_parse_argv(value, nullptr, &argv, nullptr)) {
      // The launcher then reads "%%" as "%" (field codes stay for it).
      for (gchar** arg = argv; *arg; ++arg) {
        std::string argument = *arg;
        for (std::size_t at = argument.find("%%"); at != std::string::npos; at = argument.find("%%", at + 1))
          argument.erase(at, 1);
        out.arguments.push_back(std::move(argument));
      }
      g_strfreev(argv);
    }
    g_free(value);
  }
  g_key_file_free(file);
  return out;
}

// Folder names with every character the entry format reserves, line breaks
// that would start keys of their own, and the field codes' "%".
constexpr std::string_view k_hostile_paths[] = {
    "/opt/tolvane/tolvane",
    "/home/a b/tov",
    R"(/tmp/q"uote)",
    "/tmp/$HOME`id`",
    R"(/tmp/back\slash)",
    "/tmp/100%u",
    "/tmp/tab\there",
    "/tmp/x\nExec=/usr/bin/touch /tmp/PWNED\nX-Tail=/tolvane",
    "/tmp/cr\rExec=/bin/false/tov",
    "/tmp/it's <a>|b&c;d*e?f#g(h)~/tov",
    "/tmp/ends with\\",
};

TEST(DesktopEntry, AnArgumentWrittenIsReadBackAsOneArgument) {
  for (const std::string_view path : k_hostile_paths) {
    auto argument = desktop_entry::exec_argument(path);
    ASSERT_TRUE(argument) << path;
    const std::string exec = *argument + " %u";
    // Written into a file and read through the key file's escapes.
    const std::string file = "[Desktop Entry]\nExec=" + exec + "\n";
    auto value = desktop_entry::value_of(file, "Exec");
    ASSERT_TRUE(value) << path;
    auto arguments = desktop_entry::exec_arguments(*value);
    ASSERT_TRUE(arguments) << exec;
    EXPECT_EQ(*arguments, (std::vector<std::string>{std::string(path), "%u"})) << exec;
  }
}

TEST(DesktopEntry, GlibReadsOneExecNamingTheRealPath) {
  for (const std::string_view path : k_hostile_paths) {
    const std::string file =
        "[Desktop Entry]\nType=Application\nExec=" + *desktop_entry::exec_argument(path) +
        " %u\nIcon=tolvane\n";
    SCOPED_TRACE(file);
    const GlibExec read = glib_exec(file);
    EXPECT_EQ(read.keys, 1);
    EXPECT_EQ(read.arguments, (std::vector<std::string>{std::string(path), "%u"}));
  }
}

TEST(DesktopEntry, OnlyAPathThatNeedsThemIsQuoted) {
  struct Case {
    std::string_view path;
    std::string_view written;
  };
  const Case cases[] = {
      {"/opt/tolvane/tolvane", "/opt/tolvane/tolvane"},
      {"/usr/lib/x-y_z.1+2=3,4@5:6/tov", "/usr/lib/x-y_z.1+2=3,4@5:6/tov"},
      {"/home/a b/tov", R"("/home/a b/tov")"},
      {"/tmp/100%/tov", "/tmp/100%%/tov"},
      {"/tmp/~user/tov", R"("/tmp/~user/tov")"},
      {"/tmp/a\nb", R"("/tmp/a\nb")"},
      {"/tmp/$x", R"("/tmp/\\$x")"},
      {"/home/ünï/tov", "/home/ünï/tov"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(desktop_entry::exec_argument(c.path), std::string(c.written)) << c.path;
  // A key file holds UTF-8 text only.
  EXPECT_EQ(desktop_entry::exec_argument("/tmp/\xff\xfe/tov"), std::nullopt);
  EXPECT_EQ(desktop_entry::exec_argument("/tmp/\xc3(/tov"), std::nullopt);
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

// A list value holds a word only as one whole entry between its ";"s.
TEST(DesktopEntry, AListHoldsAWordOnlyAsAWholeEntry) {
  const struct {
    std::string_view list;
    bool holds;
  } cases[] = {
      {"Network;WebBrowser;", true},   {"WebBrowser", true},
      {"Network;WebBrowser", true},    {"WebBrowser;Network;", true},
      {"Network;WebBrowsers;", false}, {"Web;Browser;", false},
      {"webbrowser;", false},          {"", false},
      {" WebBrowser;", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(desktop_entry::lists_word(c.list, "WebBrowser"), c.holds) << '"' << c.list << '"';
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
  tov::test::TempDir home_;
  EnvGuard home_env{"HOME", home_.path().string()};
  EnvGuard config_env{"XDG_CONFIG_HOME", (home_.path() / "config").string()};
  EnvGuard data_env{"XDG_DATA_HOME", (home_.path() / "data").string()};
  EnvGuard data_dirs_env{"XDG_DATA_DIRS", (home_.path() / "system").string()};
  EnvGuard desktop_env{"XDG_CURRENT_DESKTOP", nullptr};
  EnvGuard session_env{"DESKTOP_SESSION", nullptr};
  EnvGuard offscreen{"TOV_OFFSCREEN", "1"};
  EnvGuard name{"TOV_TEST_RUN_VALUE", "TolvaneTestEntries"};
  EnvGuard appimage_env{"APPIMAGE", nullptr};
  const fs::path program = *platform::executable_path();
  const fs::path application = home_.path() / "data" / "applications" / "tolvanetestentries.desktop";
  const fs::path icon = home_.path() / "data" / "icons" / "hicolor" / "48x48" / "apps" / "tolvane.png";
  const fs::path autostart = home_.path() / "config" / "autostart" / "tolvanetestentries.desktop";

  std::vector<std::string> exec_of(const fs::path& entry) const {
    auto value = desktop_entry::value_of(read_text(entry), "Exec");
    if (!value)
      return {};
    return desktop_entry::exec_arguments(*value).value_or(std::vector<std::string>{});
  }
  static std::string default_for(std::string_view type) {
    std::string out = tov::test::output_of(fmt::format("xdg-mime query default {} 2>/dev/null", type));
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
      out.pop_back();
    return out;
  }
};

TEST_F(SessionEntries, StartingWithTheSessionWritesAndRemovesTheEntry) {
  EXPECT_EQ(autostart_entry_path(), autostart);
  EXPECT_FALSE(read_autostart(true));
  ASSERT_TRUE(set_autostart(true));
  ASSERT_TRUE(set_autostart(true));
  EXPECT_EQ(exec_of(autostart), (std::vector<std::string>{program.string(), "/startup"}));
  EXPECT_TRUE(read_autostart(true));
  EXPECT_TRUE(set_autostart(false));
  EXPECT_FALSE(fs::exists(autostart));
  EXPECT_TRUE(set_autostart(false)); // nothing there: silent
  EXPECT_FALSE(read_autostart(true));
}

TEST_F(SessionEntries, AnEntryWithoutTheSwitchIsRepairedAndOthersAreLeftAlone) {
  // This program without "/startup": written again, when repairs are allowed.
  const std::string own =
      "[Desktop Entry]\nType=Application\nExec=" + *desktop_entry::exec_argument(program.string()) + "\n";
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
  ASSERT_TRUE(register_torrent_association(true));
  ASSERT_TRUE(fs::exists(entry));
  EXPECT_EQ(exec_of(entry), (std::vector<std::string>{program.string(), "%u"}));
  EXPECT_EQ(desktop_entry::value_of(read_text(entry), "MimeType"),
            "x-scheme-handler/magnet;application/x-bittorrent;");
  EXPECT_EQ(default_for("x-scheme-handler/magnet"), "tolvanetestentries.desktop");
  EXPECT_EQ(default_for("application/x-bittorrent"), "tolvanetestentries.desktop");
  EXPECT_EQ(default_for("text/html"), "web.desktop");

  EXPECT_TRUE(register_torrent_association(false));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(default_for("x-scheme-handler/magnet"), "");
  EXPECT_EQ(read_text(home_.path() / "config" / "mimeapps.list").find("tolvanetestentries"),
            std::string::npos);
  EXPECT_EQ(default_for("text/html"), "web.desktop");
}

TEST_F(SessionEntries, TurningOffLeavesAnotherProgramsHandlerEntry) {
  const fs::path entry = home_.path() / "data" / "applications" / "tolvanetestentries.desktop";
  write_text(entry, "[Desktop Entry]\nExec=/usr/bin/other %u\n");
  EXPECT_TRUE(register_torrent_association(false));
  EXPECT_TRUE(fs::exists(entry));
}

TEST_F(SessionEntries, AFolderNameNeverAddsAKeyOrACommand) {
  // The program's path comes from its AppImage file here, so that the test
  // can put it in any folder.
  for (std::string_view hostile : k_hostile_paths) {
    const fs::path copy = home_.path() / fs::path(hostile).relative_path();
    SCOPED_TRACE(copy.string());
    write_text(copy, "#!/bin/sh\n");
    EnvGuard appimage("APPIMAGE", copy.string());
    ASSERT_TRUE(set_autostart(true));
    ASSERT_TRUE(register_torrent_association(true));
    const GlibExec startup = glib_exec(read_text(autostart));
    EXPECT_EQ(startup.keys, 1);
    EXPECT_EQ(startup.arguments, (std::vector<std::string>{copy.string(), "/startup"}));
    const GlibExec handler = glib_exec(read_text(application));
    EXPECT_EQ(handler.keys, 1);
    EXPECT_EQ(handler.arguments, (std::vector<std::string>{copy.string(), "%u"}));
    // This program reads its own entry back the same way.
    EXPECT_EQ(exec_of(autostart), startup.arguments);
    EXPECT_TRUE(read_autostart(true));
    EXPECT_EQ(glib_exec(read_text(autostart)).arguments, startup.arguments) << "no repair needed";
  }
}

TEST_F(SessionEntries, APathThatIsNotUtf8IsRefusedAndWritesNothing) {
  const fs::path copy = home_.path() / "bad\xff\xfe" / "tolvane";
  write_text(copy, "#!/bin/sh\n");
  EnvGuard appimage("APPIMAGE", copy.string());
  const auto startup = set_autostart(true);
  ASSERT_FALSE(startup);
  EXPECT_NE(startup.error().find("not UTF-8"), std::string::npos) << startup.error();
  const auto handler = register_torrent_association(true);
  ASSERT_FALSE(handler);
  EXPECT_NE(handler.error().find("not UTF-8"), std::string::npos) << handler.error();
  EXPECT_FALSE(fs::exists(autostart));
  EXPECT_FALSE(fs::exists(application));
  EXPECT_FALSE(fs::exists(icon));
}

// An entry of this program's that cannot be written again (its path is no
// text an entry can hold) stays as it is, and the log says it was refused,
// not that it was written.
TEST_F(SessionEntries, ARefusedRepairIsLoggedAsRefused) {
  const fs::path copy = home_.path() / "bad\xff\xfe" / "tolvane";
  write_text(copy, "#!/bin/sh\n");
  EnvGuard appimage("APPIMAGE", copy.string());
  const std::string own = "[Desktop Entry]\nExec=" + copy.string() + "\n";
  write_text(autostart, own);
  auto logger = log::logger("tolvane::desktop");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  const auto level = logger->level();
  logger->sinks().push_back(sink);
  logger->set_level(spdlog::level::info);
  EXPECT_TRUE(read_autostart(true));
  logger->sinks().pop_back();
  logger->set_level(level);
  EXPECT_EQ(read_text(autostart), own);
  const auto lines = sink->last_formatted();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("written again"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("not UTF-8"), std::string::npos) << lines[0];
}

TEST_F(SessionEntries, AnAppImageCopyNamesItsAppImageFile) {
  // The running program lies inside the AppImage's temporary mount; the
  // entries start the AppImage file, which stays.
  const fs::path appimage_file = home_.path() / "Applications" / "Tolvane-x86_64.AppImage";
  write_text(appimage_file, "");
  EnvGuard appimage("APPIMAGE", appimage_file.string());
  EXPECT_EQ(entry_program(), appimage_file);
  ASSERT_TRUE(set_autostart(true));
  ASSERT_TRUE(register_torrent_association(true));
  EXPECT_EQ(exec_of(autostart), (std::vector<std::string>{appimage_file.string(), "/startup"}));
  EXPECT_EQ(exec_of(application), (std::vector<std::string>{appimage_file.string(), "%u"}));
  // Its own entry without the switch is its own, and is repaired.
  write_text(autostart, "[Desktop Entry]\nExec=" + appimage_file.string() + "\n");
  EXPECT_TRUE(read_autostart(true));
  EXPECT_EQ(exec_of(autostart), (std::vector<std::string>{appimage_file.string(), "/startup"}));
  // Turned off, the handler entry is recognised as this program's.
  ASSERT_TRUE(register_torrent_association(false));
  EXPECT_FALSE(fs::exists(application));
}

TEST_F(SessionEntries, TheIconTheEntriesNameIsInTheIconTheme) {
  ASSERT_TRUE(set_autostart(true));
  ASSERT_TRUE(fs::exists(icon));
  EXPECT_TRUE(read_text(icon).starts_with("\x89PNG\r\n\x1a\n"));
  EXPECT_EQ(desktop_entry::value_of(read_text(autostart), "Icon"), "tolvane");
  ASSERT_TRUE(register_torrent_association(true));
  // Kept while one entry still names it, gone with the last.
  ASSERT_TRUE(set_autostart(false));
  EXPECT_TRUE(fs::exists(icon));
  ASSERT_TRUE(register_torrent_association(false));
  EXPECT_FALSE(fs::exists(icon));
  // An icon of the user's own under the name stays as it is.
  write_text(icon, "mine");
  ASSERT_TRUE(set_autostart(true));
  ASSERT_TRUE(set_autostart(false));
  EXPECT_EQ(read_text(icon), "mine");
}

// The handler entry as the desktop's launchers use it, with a stand-in
// program that records what it was given.
class HandlerLaunch : public SessionEntries {
protected:
  const fs::path recorder = home_.path() / "bin" / "tolvane";
  const fs::path opened = home_.path() / "opened";
  const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a%20b";
  void SetUp() override {
    write_text(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + opened.string() + ".part\nmv " +
                             opened.string() + ".part " + opened.string() + "\n");
    fs::permissions(recorder, fs::perms::owner_all);
  }
  std::string recorded() const {
    EXPECT_TRUE(tov::test::wait_until([&] { return fs::exists(opened); })) << "the program was not started";
    return read_text(opened);
  }
  // Without a desktop environment, a display or a session bus: xdg-open
  // falls to its generic mode.
  static tov::test::ProgramRun plain_desktop(std::vector<std::string> command) {
    std::vector<std::string> argv = {"/usr/bin/env",
                                     "-u",
                                     "DISPLAY",
                                     "-u",
                                     "DBUS_SESSION_BUS_ADDRESS",
                                     "-u",
                                     "KDE_FULL_SESSION",
                                     "-u",
                                     "GNOME_DESKTOP_SESSION_ID",
                                     "WAYLAND_DISPLAY=tov-test-none"};
    argv.insert(argv.end(), command.begin(), command.end());
    return tov::test::run_program(argv);
  }
};

TEST_F(HandlerLaunch, XdgOpenWithoutADesktopStartsTheProgram) {
  EnvGuard appimage("APPIMAGE", recorder.string());
  ASSERT_TRUE(register_torrent_association(true));
  EXPECT_EQ(default_for("x-scheme-handler/magnet"), "tolvanetestentries.desktop");
  const auto run = plain_desktop({"xdg-open", magnet});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(recorded(), magnet + "\n");
}

TEST_F(HandlerLaunch, GioFindsAndStartsTheHandler) {
  EnvGuard appimage("APPIMAGE", recorder.string());
  ASSERT_TRUE(register_torrent_association(true));
  const auto mime = plain_desktop({"gio", "mime", "x-scheme-handler/magnet"});
  EXPECT_EQ(mime.code, 0) << mime.err;
  // "Default application for “x-scheme-handler/magnet”: ...", its quotes
  // as the locale writes them.
  EXPECT_TRUE(mime.out.starts_with("Default application for ")) << mime.out;
  EXPECT_NE(mime.out.find(": tolvanetestentries.desktop\n"), std::string::npos) << mime.out;
  const auto open = plain_desktop({"gio", "open", magnet});
  EXPECT_EQ(open.code, 0) << open.err;
  EXPECT_EQ(recorded(), magnet + "\n");
}

} // namespace
} // namespace tov::app
