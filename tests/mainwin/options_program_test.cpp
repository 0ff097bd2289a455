// The options window in the real program on a private X server: a site
// login typed into its login window reaches the server only for the
// addresses under its path, and the list file never holds the password in
// the clear. The pictures are kept as test output.
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/chrome/title_bar.hpp"
#include "app/core/desktop/desktop_entry.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "mainwin/main_window_program.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view k_options_title = "Kestrun Download Manager Configuration";

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OptionsProgram : public tov::test::MainWindowProgram {
protected:
  void SetUp() override {
    MainWindowProgram::SetUp();
    if (IsSkipped())
      return;
    std::ofstream(nginx_.root() / "x.bin", std::ios::binary) << std::string(4096, 'x');
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
  }
  // An empty list in the classic look that opens no start or completion
  // window, and the downloads folder.
  void write_empty_list() const {
    tov::store::ListFile list = fixture_list({"classic_light", "classic", false, false});
    list.items.clear();
    list.next_id = 1;
    list.settings.show_start_dialog = false;
    list.settings.show_complete = false;
    write_list(list);
    fs::create_directories(downloads());
  }
  std::string address(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", nginx_.port(), path);
  }
  std::string access_log() const { return read_all(dir_.path() / "nginx" / "logs" / "auth.log"); }
  // A second start of the program handing over `args`.
  void hand_over(std::vector<std::string> args) const {
    args.insert(args.begin(), tov::test::k_main_program.string());
    auto run = tov::test::run_program(args, tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                                 {"TOV_DATA_DIR", data().string()},
                                                                 {"ASAN_OPTIONS", "detect_leaks=0"}}));
    EXPECT_EQ(run.code, 0) << run.out << run.err;
  }
  fs::path downloads() const { return dir_.path() / "downloads"; }

  // The requests nginx saw, each with the Authorization header it came with.
  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    log_format auth '$uri "$http_authorization"';
    limit_conn_zone $binary_remote_addr zone=few:1m;
    server {
      listen 127.0.0.1:{port};
      root {root};
      access_log {root}/../logs/auth.log auth;
      location /files/ { alias {root}/; }
      location /other/ { alias {root}/; }
      # Three connections at a time, each answer paced from its first byte.
      location /few/ { alias {root}/; limit_conn few 3; limit_conn_status 503; limit_rate 1m; sendfile off; }
    })"};
};

TEST_F(OptionsProgram, ASiteLoginTypedInTheWindowIsSentUnderItsPathOnly) {
  write_empty_list();
  auto program = start({{"XDG_DOWNLOAD_DIR", downloads().string()}});
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();

  hand_over({"--show", "options:logins"});
  auto options = wait_window(k_options_title);
  ASSERT_TRUE(options) << log();
  keep(settled(*options), "options_program_logins");
  // "New" under the logins list, in the classic look's page.
  tov::theme::install_theme(*tov::theme::builtin_theme("classic"));
  const int bar = tov::chrome::own_title_bar() ? 32 : 0;
  click(*options, 31 + 30, 241 + 10 + bar);
  auto login = wait_window("New login");
  ASSERT_TRUE(login) << log();
  (void)settled(*login);
  type(*login, " 127.0.0.1/files ");
  keys(*login, "Tab");
  type(*login, "ann");
  keys(*login, "Tab");
  type(*login, "s3cret-pass");
  keep(settled(*login), "options_program_new_login");
  keys(*login, "Return");
  ASSERT_TRUE(gone("New login"));
  keep(settled(*options), "options_program_login_listed");
  // OK (the focus is on "New", which would take Enter for itself).
  click(*options, 269 + 36, 477 + 10 + bar);
  ASSERT_TRUE(gone(k_options_title));

  hand_over({"/d", address("/files/x.bin")});
  hand_over({"/d", address("/other/x.bin")});
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        const std::string seen = access_log();
        return seen.find("/files/x.bin") != std::string::npos &&
               seen.find("/other/x.bin") != std::string::npos;
      },
      30s))
      << access_log() << log();
  const std::string seen = access_log();
  // "ann:s3cret-pass" in Base64.
  EXPECT_NE(seen.find("/files/x.bin \"Basic YW5uOnMzY3JldC1wYXNz\""), std::string::npos) << seen;
  EXPECT_EQ(seen.find("/other/x.bin \"Basic"), std::string::npos) << seen;
  EXPECT_NE(seen.find("/other/x.bin \"-\""), std::string::npos) << seen;

  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->settings.site_logins.size(), 1U);
  EXPECT_EQ(saved->settings.site_logins[0].site, "127.0.0.1/files");
  const std::string file = read_all(data() / "downloads.json");
  EXPECT_NE(file.find("127.0.0.1/files"), std::string::npos);
  EXPECT_EQ(file.find("s3cret-pass"), std::string::npos) << "the password is in the list file in the clear";
}

// A server that takes three connections at a time and turns the others away:
// once a download has met it, the Connection page lists it under the
// exceptions with the number it allows, marked "(auto)".
TEST_F(OptionsProgram, AServerThatTurnedConnectionsAwayIsListedOnTheConnectionPage) {
  write_empty_list();
  std::ofstream(nginx_.root() / "few.bin", std::ios::binary) << std::string(3 * 1024 * 1024, 'f');
  auto program = start({{"XDG_DOWNLOAD_DIR", downloads().string()}});
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  // Away from every window, so that no picture shows a control under it.
  xdotool("mousemove 0 0");

  hand_over({"--show", "options:connection"});
  auto options = wait_window(k_options_title);
  ASSERT_TRUE(options) << log();
  const tov::text::RgbaImage before = settled(*options);
  keep(before, "options_program_connection_page");
  keys(*options, "Escape");
  ASSERT_TRUE(gone(k_options_title));

  hand_over({"/d", address("/few/few.bin")});
  auto saved_whole = [&] {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(downloads(), error))
      if (entry.path().filename() == "few.bin" && fs::file_size(entry.path(), error) == 3 * 1024 * 1024 &&
          !fs::exists(entry.path().string() + ".tov.part"))
        return true;
    return false;
  };
  ASSERT_TRUE(tov::test::wait_until(saved_whole, 60s)) << log();

  hand_over({"--show", "options:connection"});
  options = wait_window(k_options_title);
  ASSERT_TRUE(options) << log();
  const tov::text::RgbaImage after = settled(*options);
  keep(after, "options_program_connection_page_learned");
  ASSERT_EQ(after.width, before.width);
  ASSERT_EQ(after.height, before.height);
  // The one change between the two pictures is the row of the exceptions
  // list: "127.0.0.1" and "3 (auto)".
  std::size_t changed = 0;
  for (std::size_t i = 0; i < after.pixels.size(); ++i)
    changed += after.pixels[i] == before.pixels[i] ? 0 : 1;
  EXPECT_GT(changed, 100U) << "the exceptions list shows no server the download learned about";
  keys(*options, "Escape");
  ASSERT_TRUE(gone(k_options_title));
  ASSERT_TRUE(close(program, *main));
}

// The two desktop entries, turned on where a user turns them on: the
// options' start with the computer and the torrent settings' handler of
// magnet links. The desktop's own tool names the program's entry, and the
// entry's command hands a magnet link to the running program.
TEST_F(OptionsProgram, TheDesktopStartsTheProgramAndOpensMagnetLinksWithItOnceTurnedOn) {
  tov::store::ListFile list = fixture_list({"classic_light", "classic", false, false});
  list.items.clear();
  list.next_id = 1;
  write_list(list);
  const fs::path home = dir_.path() / "home";
  const std::vector<std::pair<std::string, std::string>> desktop{
      {"HOME", home.string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_DATA_DIRS", (home / "system").string()},
      {"XDG_CURRENT_DESKTOP", ""},
      {"DESKTOP_SESSION", ""}};
  auto program = start(desktop);
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  tov::theme::install_theme(*tov::theme::builtin_theme("classic"));
  const int bar = tov::chrome::own_title_bar() ? 32 : 0;

  hand_over({"--show", "options"});
  auto options = wait_window(k_options_title);
  ASSERT_TRUE(options) << log();
  click(*options, 30 + 6, 94 + 7 + bar); // Launch Kestrun Download Manager on startup
  keep(settled(*options), "options_program_start_with_the_computer");
  click(*options, 269 + 36, 477 + 10 + bar); // OK
  ASSERT_TRUE(gone(k_options_title));
  const fs::path autostart = home / "config" / "autostart" / "tolvane.desktop";
  ASSERT_TRUE(tov::test::wait_until([&] { return fs::exists(autostart); }, 20s)) << log();
  auto exec = tov::app::desktop_entry::value_of(read_all(autostart), "Exec");
  ASSERT_TRUE(exec);
  EXPECT_EQ(tov::app::desktop_entry::exec_arguments(*exec),
            (std::vector<std::string>{fs::canonical(tov::test::k_main_program).string(), "/startup"}));

  hand_over({"--show", "torrent-settings"});
  auto settings = wait_window("Torrent settings");
  ASSERT_TRUE(settings) << log();
  click(*settings, 14 + 6, 108 + 7 + bar); // Open magnet links and .torrent files with...
  keep(settled(*settings), "torrent_settings_program_associations");
  keys(*settings, "Return");
  ASSERT_TRUE(gone("Torrent settings"));
  const fs::path entry = home / "data" / "applications" / "tolvane.desktop";
  const std::string query = fmt::format("env HOME={} XDG_CONFIG_HOME={}/config XDG_DATA_HOME={}/data "
                                        "XDG_DATA_DIRS={}/system XDG_CURRENT_DESKTOP= DESKTOP_SESSION= "
                                        "xdg-mime query default x-scheme-handler/magnet",
                                        home.string(), home.string(), home.string(), home.string());
  ASSERT_TRUE(
      tov::test::wait_until([&] { return tov::test::output_of(query).starts_with("tolvane.desktop"); }, 20s))
      << tov::test::output_of(query) << log();

  // What the desktop runs for a magnet link: the entry's command, its
  // address put in for %u.
  auto handler = tov::app::desktop_entry::value_of(read_all(entry), "Exec");
  ASSERT_TRUE(handler);
  auto arguments = tov::app::desktop_entry::exec_arguments(*handler);
  ASSERT_TRUE(arguments && arguments->size() == 2 && (*arguments)[1] == "%u") << *handler;
  (*arguments)[1] = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=album";
  auto run = tov::test::run_program(*arguments, tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                                     {"TOV_DATA_DIR", data().string()},
                                                                     {"ASAN_OPTIONS", "detect_leaks=0"}}));
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  auto torrent = wait_window("Add torrent");
  ASSERT_TRUE(torrent) << run.out << run.err << log();
  keep(settled(*torrent), "add_torrent_from_the_desktop_entry");
  keys(*torrent, "Escape");
  EXPECT_TRUE(gone("Add torrent"));

  // Turned off again: the entry goes; the start entry stays as it was.
  hand_over({"--show", "torrent-settings"});
  settings = wait_window("Torrent settings");
  ASSERT_TRUE(settings) << log();
  click(*settings, 14 + 6, 108 + 7 + bar);
  keys(*settings, "Return");
  ASSERT_TRUE(gone("Torrent settings"));
  EXPECT_TRUE(tov::test::wait_until([&] { return !fs::exists(entry); }, 20s)) << log();
  EXPECT_TRUE(fs::exists(autostart));
  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->settings.launch_on_startup);
  EXPECT_FALSE(saved->settings.torrent_associations);
}

} // namespace
