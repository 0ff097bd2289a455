#include "launcher/launcher.hpp"

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/latch.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::launcher::ReportForm;
using tov::test::ProgramOptions;
using tov::test::ProgramRun;
using tov::test::read_file;
using tov::test::run_program;
using tov::test::start_program;
using tov::test::TempDir;
using tov::test::with_env;

const fs::path k_launcher = fs::path(TOV_BIN_DIR) / "tolvane-cli";
const fs::path k_main_program = fs::path(TOV_BIN_DIR) / "tolvane";
const std::string k_not_beside = "the app's program (tolvane) isn't next to tolvane-cli";

// A stand-in main program: records its arguments (each ended by a NUL), its
// folder and one variable of its environment beside itself, says it is ready
// with a file "ready", then exits as the environment asks. When it is to wait,
// the waiting process itself writes "ready": a Ctrl+C that the shell took
// before its child existed would wait for that child's end.
constexpr const char* k_stand_in = R"(#!/bin/sh
here=$(dirname "$0")
printf '%s\0' "$@" > "$here/args"
pwd > "$here/folder"
printf '%s' "$TOV_STANDIN_VAR" > "$here/variable"
printf '%s' "${GNUTLS_NO_IMPLICIT_INIT-unset}" > "$here/gnutls"
if [ -n "$TOV_STANDIN_TRAP" ]; then trap "exit $TOV_STANDIN_TRAP" INT QUIT; fi
if [ -n "$TOV_STANDIN_SLEEP" ]; then
  perl -e 'open(my $f, ">", $ARGV[0]) or die; close $f; sleep $ARGV[1]' "$here/ready" "$TOV_STANDIN_SLEEP"
else
  : > "$here/ready"
fi
if [ -n "$TOV_STANDIN_SIGNAL" ]; then kill -"$TOV_STANDIN_SIGNAL" $$; fi
exit "${TOV_STANDIN_EXIT:-0}"
)";

fs::path copy_launcher(const fs::path& folder) {
  fs::path copy = folder / "tolvane-cli";
  fs::copy_file(k_launcher, copy);
  return copy;
}

void write_stand_in(const fs::path& folder, const char* name = "tolvane") {
  tov::test::write_file(folder / name, k_stand_in);
  ::chmod((folder / name).c_str(), 0755);
}

// A copy of the launcher with the stand-in main program beside it.
struct LauncherWithStandIn {
  TempDir dir;
  fs::path launcher = copy_launcher(dir.path());
  LauncherWithStandIn() { write_stand_in(dir.path()); }
};

std::vector<std::string> recorded_args(const fs::path& folder) {
  std::string all = read_file(folder / "args");
  std::vector<std::string> args;
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// Waits until the stand-in has written all it records and is about to wait.
bool stand_in_ready(const fs::path& folder) {
  return tov::test::wait_until([&] { return fs::exists(folder / "ready"); });
}

std::string json_line(const std::string& message) {
  return tov::launcher::json_error_line(message);
}

TEST(LauncherReport, JsonOnlyForAnExactJsonArgument) {
  struct Case {
    std::vector<std::string> args;
    ReportForm expected;
  };
  const Case cases[] = {
      {{}, ReportForm::text},
      {{"--json"}, ReportForm::json},
      {{"status", "--json"}, ReportForm::json},
      {{"get", "--json", "http://x"}, ReportForm::json},
      {{"--JSON"}, ReportForm::text},
      {{"--json=1"}, ReportForm::text},
      {{"--jso"}, ReportForm::text},
      {{" --json"}, ReportForm::text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(tov::launcher::report_form(c.args), c.expected);
  }
}

TEST(LauncherReport, EscapesByItsOwnRule) {
  struct Case {
    std::string message;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", R"({"error":"plain"})"
                "\n"},
      {R"(say "hi")", R"({"error":"say \"hi\""})"
                      "\n"},
      {R"(C:\Program Files\tolvane.exe)", R"({"error":"C:\\Program Files\\tolvane.exe"})"
                                          "\n"},
      {"a\nb\tc\x01\x1f", R"({"error":"a\u000ab\u0009c\u0001\u001f"})"
                          "\n"},
      // DEL, non-ASCII and even bytes that are not UTF-8 stay as they are.
      {"\x7f caf\xc3\xa9 \xff", "{\"error\":\"\x7f caf\xc3\xa9 \xff\"}\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(json_line(c.message), c.expected);
}

// The launcher's two failures, each in text and in JSON.
TEST(LauncherFailures, ReportedInTextOrJson) {
  TempDir alone;
  fs::path lone = copy_launcher(alone.path());

  TempDir beside_folder;
  fs::path with_folder = copy_launcher(beside_folder.path());
  fs::create_directory(beside_folder / "tolvane");

  TempDir beside_dangling;
  fs::path with_dangling = copy_launcher(beside_dangling.path());
  fs::create_symlink(beside_dangling / "nowhere", beside_dangling / "tolvane");

  TempDir beside_plain_file;
  fs::path with_plain_file = copy_launcher(beside_plain_file.path());
  tov::test::write_file(beside_plain_file / "tolvane", "not a program");
  ::chmod((beside_plain_file / "tolvane").c_str(), 0644);
  std::string cannot_start = fmt::format("can't start {} (Permission denied (os error 13))",
                                         (beside_plain_file / "tolvane").string());

  struct Case {
    const char* what;
    fs::path launcher;
    std::string message;
  };
  const Case cases[] = {
      {"alone", lone, k_not_beside},
      {"a folder named tolvane", with_folder, k_not_beside},
      {"a dangling link named tolvane", with_dangling, k_not_beside},
      {"a tolvane that cannot start", with_plain_file, cannot_start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun text = run_program({c.launcher.string(), "status", "--JSON"});
    EXPECT_EQ(text.code, 1);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "Error: " + c.message + "\n");

    ProgramRun json = run_program({c.launcher.string(), "status", "--json"});
    EXPECT_EQ(json.code, 1);
    EXPECT_EQ(json.out, json_line(c.message));
    EXPECT_EQ(json.err, "");
  }
}

TEST(LauncherRun, PassesArgumentsFolderAndEnvironmentUnchanged) {
  LauncherWithStandIn beside;
  const TempDir& dir = beside.dir;
  const fs::path& launcher = beside.launcher;
  TempDir elsewhere;

  const std::vector<std::vector<std::string>> cases = {
      {},
      {"get", "http://127.0.0.1/a b", "", "tab\there", "quote\"d", "trail\\", "\\\\\"", "new\nline"},
      {"\xff\xfe\x80 not UTF-8", "caf\xc3\xa9", "*", "$HOME", "`true`", "; rm -rf x", "--json", "--cli=5"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string> argv{launcher.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramOptions options = with_env({{"TOV_STANDIN_VAR", "kept \xff"}});
    options.folder = elsewhere.path();
    auto running = start_program(argv, options);
    pid_t launcher_pid = running.pid();
    auto run = running.wait_for(30s);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->code, 0) << run->err;

    std::vector<std::string> expected{fmt::format("--cli={}", launcher_pid)};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(recorded_args(dir.path()), expected);
    EXPECT_EQ(read_file(dir / "folder"), fs::canonical(elsewhere.path()).string() + "\n");
    EXPECT_EQ(read_file(dir / "variable"), "kept \xff");
  }
}

TEST(LauncherRun, PassesTheExitCodeThrough) {
  LauncherWithStandIn beside;
  const fs::path& launcher = beside.launcher;
  struct Case {
    const char* variable;
    const char* value;
    int expected;
  };
  const Case cases[] = {
      {"TOV_STANDIN_EXIT", "0", 0},        {"TOV_STANDIN_EXIT", "2", 2},
      {"TOV_STANDIN_EXIT", "77", 77},      {"TOV_STANDIN_EXIT", "255", 255},
      {"TOV_STANDIN_SIGNAL", "KILL", 137}, {"TOV_STANDIN_SIGNAL", "TERM", 143},
      {"TOV_STANDIN_SIGNAL", "SEGV", 139},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}={}", c.variable, c.value));
    ProgramRun run = run_program({launcher.string(), "--json"}, with_env({{c.variable, c.value}}));
    EXPECT_EQ(run.signal, 0) << "the launcher itself was ended by a signal";
    EXPECT_EQ(run.code, c.expected);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
}

// Through a link in another folder: the folder the launcher was called from
// comes first, the folder of the resolved file second.
TEST(LauncherRun, FindsTheMainProgramAsCalledThenResolved) {
  LauncherWithStandIn beside;
  const TempDir& real = beside.dir;
  const fs::path& launcher = beside.launcher;

  TempDir empty_link_folder;
  fs::create_symlink(launcher, empty_link_folder / "tolvane-cli");
  ProgramRun through_link = run_program({(empty_link_folder / "tolvane-cli").string(), "one"});
  EXPECT_EQ(through_link.code, 0) << through_link.err;
  EXPECT_EQ(recorded_args(real.path()).back(), "one");

  TempDir link_folder;
  fs::create_symlink(launcher, link_folder / "tolvane-cli");
  write_stand_in(link_folder.path());
  ProgramRun beside_link = run_program({(link_folder / "tolvane-cli").string(), "two"});
  EXPECT_EQ(beside_link.code, 0) << beside_link.err;
  EXPECT_EQ(recorded_args(link_folder.path()).back(), "two");
  EXPECT_EQ(recorded_args(real.path()).back(), "one");

  // Called by its bare name, found on PATH as a shell finds it.
  const char* path = std::getenv("PATH");
  ProgramRun on_path = run_program(
      {"tolvane-cli", "three"}, with_env({{"PATH", link_folder.path().string() + ":" + (path ? path : "")}}));
  EXPECT_EQ(on_path.code, 0) << on_path.err;
  EXPECT_EQ(recorded_args(link_folder.path()).back(), "three");

  // A made-up argv[0] naming another program's folder is not believed.
  TempDir decoy;
  write_stand_in(decoy.path());
  tov::test::write_file(decoy / "tolvane-cli", "");
  ProgramOptions spoofing;
  spoofing.argv0 = (decoy / "tolvane-cli").string();
  ProgramRun spoofed = run_program({launcher.string(), "four"}, spoofing);
  EXPECT_EQ(spoofed.code, 0) << spoofed.err;
  EXPECT_FALSE(fs::exists(decoy / "args"));
  EXPECT_EQ(recorded_args(real.path()).back(), "four");
}

// The command line alone is started when it stands beside the launcher; the
// main program otherwise.
TEST(LauncherRun, PrefersTheConsoleProgramBesideIt) {
  LauncherWithStandIn beside;
  TempDir console_folder;
  fs::path launcher = copy_launcher(console_folder.path());
  write_stand_in(console_folder.path(), "tolvane-console");
  ProgramRun run = run_program({launcher.string(), "get"});
  EXPECT_EQ(run.code, 0) << run.err;
  const auto args = recorded_args(console_folder.path());
  ASSERT_EQ(args.size(), 2u);
  EXPECT_TRUE(args[0].starts_with("--cli=")) << args[0];
  EXPECT_EQ(args[1], "get");

  ProgramRun main_only = run_program({beside.launcher.string(), "get"});
  EXPECT_EQ(main_only.code, 0) << main_only.err;
  EXPECT_EQ(recorded_args(beside.dir.path()).back(), "get");
}

// The console alone is asked to start GnuTLS only when it is used; a value
// the user set reaches either program unchanged.
TEST(LauncherRun, AsksOnlyTheConsoleToStartGnutlsLate) {
  LauncherWithStandIn beside;
  TempDir console_folder;
  fs::path console_launcher = copy_launcher(console_folder.path());
  write_stand_in(console_folder.path(), "tolvane-console");
  struct Case {
    std::optional<std::string> set; // the user's own value; none: unset
    std::string console;
    std::string main;
  };
  const Case cases[] = {
      {std::nullopt, "1 (tolvane-cli)", "unset"},
      {"0", "0", "0"},
      {"1", "1", "1"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set.value_or("(unset)"));
    ProgramOptions options;
    if (c.set)
      options = with_env({{"GNUTLS_NO_IMPLICIT_INIT", *c.set}});
    ProgramRun console = run_program({console_launcher.string(), "get"}, options);
    EXPECT_EQ(console.code, 0) << console.err;
    EXPECT_EQ(read_file(console_folder / "gnutls"), c.console);
    ProgramRun main = run_program({beside.launcher.string(), "get"}, options);
    EXPECT_EQ(main.code, 0) << main.err;
    EXPECT_EQ(read_file(beside.dir / "gnutls"), c.main);
  }
}

TEST(LauncherRun, OutlivesCtrlCAndEndsWithTheMainProgramsCode) {
  LauncherWithStandIn beside;
  const TempDir& dir = beside.dir;
  const fs::path& launcher = beside.launcher;

  // Only the launcher is signalled (`kill -INT` of its pid): the main program
  // is told as well and decides (the stand-in traps it and exits 7); the
  // launcher survives and ends with that code.
  for (int signal : {SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove(dir / "ready");
    auto alone = start_program(
        {launcher.string()},
        with_env({{"TOV_STANDIN_SLEEP", "1"}, {"TOV_STANDIN_TRAP", "7"}, {"TOV_STANDIN_EXIT", "5"}}));
    ASSERT_TRUE(stand_in_ready(dir.path()));
    ::kill(alone.pid(), signal);
    auto run = alone.wait_for(10s);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->signal, 0);
    EXPECT_EQ(run->code, 7);
  }

  // Started with Ctrl+C ignored (a script's background job, nohup): the main
  // program starts with it ignored too, and a signal changes nothing.
  fs::remove(dir / "ready");
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &before);
  auto ignoring =
      start_program({launcher.string()}, with_env({{"TOV_STANDIN_SLEEP", "1"}, {"TOV_STANDIN_EXIT", "5"}}));
  ::sigaction(SIGINT, &before, nullptr);
  ASSERT_TRUE(stand_in_ready(dir.path()));
  ::kill(ignoring.pid(), SIGINT);
  auto run = ignoring.wait_for(10s);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->signal, 0);
  EXPECT_EQ(run->code, 5);

  fs::remove(dir / "ready");
  // A Ctrl+C at the terminal reaches the whole group: the child decides (a
  // shell script dies of it) and the launcher reports what the child chose.
  ProgramOptions as_a_job = with_env({{"TOV_STANDIN_SLEEP", "10"}});
  as_a_job.own_process_group = true;
  auto group = start_program({launcher.string()}, as_a_job);
  ASSERT_TRUE(stand_in_ready(dir.path()));
  ::kill(-group.pid(), SIGINT);
  run = group.wait_for(10s);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->signal, 0);
  EXPECT_EQ(run->code, 130);
}

// The real programs: the launcher (which starts the console program beside it)
// gives exactly what the main program gives when called directly in
// command-line mode.
TEST(LauncherRun, RunsTheRealMainProgram) {
  ASSERT_TRUE(fs::exists(fs::path(TOV_BIN_DIR) / "tolvane-console"));
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"--json"}, {"--help"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string> through{k_launcher.string()};
    through.insert(through.end(), args.begin(), args.end());
    std::vector<std::string> direct{k_main_program.string(), fmt::format("--cli={}", ::getpid())};
    direct.insert(direct.end(), args.begin(), args.end());
    ProgramRun launched = run_program(through);
    ProgramRun called = run_program(direct);
    EXPECT_EQ(launched.code, called.code);
    EXPECT_EQ(launched.out, called.out);
    EXPECT_EQ(launched.err, called.err);
  }
}

} // namespace
