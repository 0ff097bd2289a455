// The helper runner: command lines, scripted helpers that fail, hang or
// print sign-ins, the private files of helper runs, and cookies.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <list>
#include <optional>
#include <ranges>
#include <thread>

#include "base/white_space.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "tools/cookies.hpp"
#include "tools/netsetup.hpp"
#include "tools/playlist.hpp"
#include "tools/proc.hpp"
#include "tools/temp_file.hpp"
#include "tools/video_info.hpp"

namespace tov::tools {
namespace {

using namespace std::chrono_literals;

// A shell script standing in for a helper.
std::filesystem::path runner_script(const tov::test::TempDir& dir, const std::string& name,
                                    const std::string& body) {
  std::filesystem::path path = dir / name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

bool process_gone(pid_t pid) {
  auto until = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < until) {
    if (::kill(pid, 0) != 0 && errno == ESRCH)
      return true;
    std::string stat = tov::test::read_file(fmt::format("/proc/{}/stat", pid));
    if (auto close = stat.rfind(')');
        close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z')
      return true; // ended; only its parent's bookkeeping is left
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(Runner, ArgumentsWithLineBreaksOrNulAreRefused) {
  for (std::string_view bad :
       {std::string_view("a\nb"), std::string_view("a\rb"), std::string_view("a\0b", 3)}) {
    auto checked = proc::check_argument(bad);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), "an argument contains a line break or NUL");
  }
  EXPECT_EQ(proc::check_argument("plain text").value(), "plain text");
  auto command = proc::ytdlp_command("/nonexistent/yt-dlp", {"-J"}, "https://a.example/\nx");
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error().kind, proc::RunError::Kind::BadArgument);
}

TEST(Runner, YtdlpCommandOrder) {
  tov::test::TempDir dir;
  auto ytdlp = runner_script(dir, "yt-dlp", "echo 2023.03.04");
  set_network_adapter({});
  set_proxy_choice(proxy::Direct{});
  auto command = proc::ytdlp_command(ytdlp, {"-J", "--no-warnings"}, "https://a.example/v");
  ASSERT_TRUE(command) << command.error().message();
  std::vector<std::string> expected{
      "-J", "--no-warnings",      "--ignore-config", "--no-exec", "--no-update", "--encoding", "utf-8",
      "--", "https://a.example/v"};
  EXPECT_EQ(command->args, expected) << "an old yt-dlp gets no JavaScript runtime option it would refuse";
  EXPECT_EQ(command->env.front(),
            (std::pair<std::string, std::optional<std::string>>{"PYTHONIOENCODING", "utf-8"}));
}

TEST(Runner, GalleryCommandAsksForNoInputFromVersion1271) {
  const std::pair<const char*, bool> cases[] = {
      {"1.27.0", false}, {"1.27.1", true}, {"1.30", true}, {"", true}, {"x", true}};
  for (auto [version, no_input] : cases) {
    auto command =
        proc::command(Installed{version, "/usr/bin/gallery-dl"}, {"--extractor-info"}, "https://a.example/g");
    ASSERT_TRUE(command);
    bool has = std::find(command->args.begin(), command->args.end(), "--no-input") != command->args.end();
    EXPECT_EQ(has, no_input) << version;
    EXPECT_EQ(command->args.back(), "https://a.example/g");
    EXPECT_EQ(command->args[command->args.size() - 2], "--");
  }
}

TEST(Runner, Versions) {
  const std::pair<const char*, std::optional<VersionTriple>> triples[] = {
      {"1.27", VersionTriple{1, 27, 0}},
      {"v1.24.0", VersionTriple{1, 24, 0}},
      {"2024.08.06", VersionTriple{2024, 8, 6}},
      {"127", std::nullopt},
      {"a.b", std::nullopt}};
  for (const auto& [text, triple] : triples)
    EXPECT_EQ(version_triple(text), triple) << text;
  auto flags = [](const char* v) {
    auto f = proc::supports_no_input(v);
    return std::pair{f.no_input, f.user_agent_option};
  };
  EXPECT_EQ(flags("1.25.2"), (std::pair{false, true}));
  EXPECT_EQ(flags("1.23.9"), (std::pair{false, false}));
  EXPECT_EQ(flags(""), (std::pair{true, true}));
  EXPECT_TRUE(version_newer("2024.10.07", "2024.08.06"));
  EXPECT_FALSE(version_newer("2024.08.06", "2024.08.06"));
  EXPECT_TRUE(version_newer("1.2.1", "1.2"));
  EXPECT_FALSE(version_newer("1.2", "1.2.0"));
}

TEST(Runner, FailureMessagesComeFromStandardError) {
  tov::test::TempDir dir;
  struct Case {
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {"echo 'ERROR: the page is gone  ' >&2; exit 1", "yt-dlp failed: the page is gone"},
      {"echo 'ERROR: first' >&2; echo 'later words' >&2; exit 1", "yt-dlp failed: first"},
      {"echo 'one' >&2; echo 'two' >&2; exit 1", "yt-dlp failed: two"},
      {"exit 2", "yt-dlp failed: it stopped without saying why"},
      {"echo 'WARNING: could not read the cookie database' >&2; echo 'ERROR: sign in first' >&2; exit 1",
       "yt-dlp failed: sign in first (could not read the cookie database)"},
      {"echo 'ERROR: failed to decrypt with DPAPI' >&2; exit 1",
       "yt-dlp failed: failed to decrypt with DPAPI"},
      {"for i in $(seq 1 25); do echo \"ERROR: line $i\" >&2; done; for i in $(seq 1 4); do echo ordinary "
       ">&2; done; exit 1",
       "yt-dlp failed: line 25"},
  };
  for (const Case& c : cases) {
    auto helper = runner_script(dir, "helper", c.body);
    auto result = proc::run_capture(proc::python_command(helper), "yt-dlp", 60);
    ASSERT_FALSE(result) << c.body;
    EXPECT_EQ(result.error().message(), c.message) << c.body;
  }
  auto ok = proc::run_capture(
      proc::python_command(runner_script(dir, "helper", "printf 'out\\n'; echo noise >&2")), "yt-dlp", 60);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "out\n");
}

TEST(Runner, OnlyTheLastTwentyLinesAndFiftyWarningsAreKept) {
  tov::test::TempDir dir;
  auto helper = runner_script(
      dir, "helper",
      "for i in $(seq 1 60); do echo \"WARNING: w$i\" >&2; done; for i in $(seq 1 25); do echo \"l$i\" >&2; "
      "done; sleep 30");
  auto child = proc::spawn(proc::python_command(helper), "yt-dlp");
  ASSERT_TRUE(child);
  auto log = child->log();
  auto until = std::chrono::steady_clock::now() + 30s;
  // The wait sleeps without the lock: the reader could never take it back
  // from a loop that let go of it only between two sleeps.
  while (std::chrono::steady_clock::now() < until) {
    {
      std::lock_guard lock(log->lines_mutex);
      if (!log->lines.empty() && log->lines.back() == "l25")
        break;
    }
    std::this_thread::sleep_for(10ms);
  }
  {
    std::lock_guard lock(log->lines_mutex);
    ASSERT_EQ(log->lines.size(), 20u);
    EXPECT_EQ(log->lines.front(), "l6");
  }
  std::lock_guard lock(log->warnings_mutex);
  ASSERT_EQ(log->warnings.size(), 50u);
  EXPECT_EQ(log->warnings.back(), "w50");
}

TEST(Runner, TimeLimitEndsTheWholeProcessGroup) {
  tov::test::TempDir dir;
  auto pid_file = dir / "grandchild.pid";
  auto helper =
      runner_script(dir, "helper", fmt::format("sleep 300 & echo $! > '{}'; wait", pid_file.string()));
  auto result = proc::run_capture(proc::python_command(helper), "gallery-dl", 1);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "gallery-dl took too long and was stopped");
  std::string text = tov::test::read_file(pid_file);
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(process_gone(static_cast<pid_t>(std::stol(text)))) << "the helper's own child outlived it";
}

TEST(Runner, DroppingAStartedHelperEndsItsGroup) {
  tov::test::TempDir dir;
  auto pid_file = dir / "grandchild.pid";
  auto helper =
      runner_script(dir, "helper", fmt::format("sleep 300 & echo $! > '{}'; wait", pid_file.string()));
  pid_t leader;
  {
    auto child = proc::spawn(proc::python_command(helper), "yt-dlp");
    ASSERT_TRUE(child);
    leader = child->pid();
    auto until = std::chrono::steady_clock::now() + 30s;
    while (tov::test::read_file(pid_file).empty() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(::getpgid(leader), leader) << "the helper leads a process group of its own";
  }
  EXPECT_TRUE(process_gone(leader));
  EXPECT_TRUE(process_gone(static_cast<pid_t>(std::stol(tov::test::read_file(pid_file)))));
}

TEST(Runner, AMissingProgramIsAStartError) {
  auto result = proc::run_capture(proc::python_command("/nonexistent/yt-dlp"), "yt-dlp", 20);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "could not start yt-dlp: No such file or directory");
}

TEST(Runner, ProxySignInsNeverReachAMessage) {
  tov::test::TempDir dir;
  set_network_adapter({});
  proxy::Manual manual{"http://127.0.0.1:9", proxy::Credentials{"user", "s3cr3t-pass"}, true, true};
  set_proxy_choice(manual);
  auto helper =
      runner_script(dir, "helper", "echo \"ERROR: Unable to connect to proxy $HTTPS_PROXY\" >&2; exit 1");
  auto command = proc::ytdlp_command(helper, {"-J"}, "https://a.example/v");
  set_proxy_choice(proxy::Direct{});
  ASSERT_TRUE(command);
  for (const std::string& arg : command->args)
    EXPECT_EQ(arg.find("s3cr3t-pass"), std::string::npos) << "a sign-in on the command line: " << arg;
  bool in_environment = false;
  for (const auto& [name, value] : command->env)
    if (name == "HTTPS_PROXY" && value && value->find("s3cr3t-pass") != std::string::npos)
      in_environment = true;
  EXPECT_TRUE(in_environment);
  auto result = proc::run_capture(*command, "yt-dlp", 60);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message().find("s3cr3t-pass"), std::string::npos) << result.error().message();
  EXPECT_NE(result.error().message().find("Unable to connect to proxy"), std::string::npos)
      << result.error().message();
}

// A proxy's sign-in, however the user gave it, reaches the helpers through
// their environment alone: every local user can read a command line.
TEST(Runner, ProxySignInsReachEveryHelperThroughItsEnvironmentAlone) {
  tov::test::TempDir dir;
  auto helper = runner_script(dir, "helper", "echo 2023.03.04");
  set_network_adapter({});
  struct Case {
    const char* label;
    proxy::Manual choice;
    std::string password;
  } cases[] = {
      {"the sign-in fields",
       {"http://127.0.0.1:3128", proxy::Credentials{"keeper", "field-pass42"}, true, true},
       "field-pass42"},
      {"a sign-in in the address",
       {"http://keeper:address-pass42@127.0.0.1:3128", std::nullopt, true, true},
       "address-pass42"},
  };
  for (const Case& c : cases) {
    set_proxy_choice(c.choice);
    const std::string& password = c.password;
    auto ytdlp = proc::ytdlp_command(helper, {"-J"}, "https://a.example/v");
    auto gallery = proc::command(Installed{"1.30.0", helper}, {}, "https://a.example/g");
    ASSERT_TRUE(ytdlp) << c.label;
    ASSERT_TRUE(gallery) << c.label;
    for (const proc::Command* command : {&*ytdlp, &*gallery}) {
      for (const std::string& arg : command->args)
        EXPECT_EQ(arg.find(password), std::string::npos)
            << c.label << ": a sign-in on the command line: " << arg;
      bool in_environment = false;
      for (const auto& [name, value] : command->env)
        if (name == "HTTPS_PROXY" && value && value->find(password) != std::string::npos)
          in_environment = true;
      EXPECT_TRUE(in_environment) << c.label;
      EXPECT_NE(std::ranges::find(command->secrets, password), command->secrets.end())
          << c.label << ": the password is kept out of the helper's messages";
    }
  }
  set_proxy_choice(proxy::Direct{});
}

TEST(Runner, ProxyChoicesOnTheCommandLine) {
  tov::test::TempDir dir;
  set_network_adapter({});
  set_proxy_choice(proxy::Manual{"http://127.0.0.1:3128", std::nullopt, false, true});
  proc::Command http_page, https_page, no_page;
  auto a = proc::network_setup(http_page, Helper::ytdlp, "http://a.example/");
  auto b = proc::network_setup(https_page, Helper::ytdlp, "https://a.example/");
  auto c = proc::network_setup(no_page, Helper::ytdlp, std::nullopt);
  set_proxy_choice(proxy::Direct{});
  EXPECT_EQ(a.value(), std::vector<std::string>{});
  EXPECT_EQ(b.value(), (std::vector<std::string>{"--proxy", "http://127.0.0.1:3128"}));
  EXPECT_EQ(c.value(), (std::vector<std::string>{"--proxy", "http://127.0.0.1:3128"}));
  set_network_adapter(net::AdapterBinding{net::AdapterBinding::Missing{"wg7"}});
  auto missing = proc::network_setup(no_page, Helper::ytdlp, std::nullopt);
  set_network_adapter({});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "the network adapter wg7 is not connected");
}

// A proxy auto-config script decides by its first entry for the page; a
// download (no page) and a script that fails follow the system's proxy.
TEST(Runner, AutoConfigScriptsDecideForThePageByTheirFirstEntry) {
  set_network_adapter({});
  set_pac_runner(pac::AutoConfigRunner({}, TOV_PAC_RUNNER));
  const std::string runner_script = R"(function FindProxyForURL(url, host) {
    if (host == "direct.example") return "DIRECT; PROXY 127.0.0.1:3128";
    if (host == "proxied.example") return "PROXY 127.0.0.1:3128; DIRECT";
    throw "no answer for " + host;
  })";
  set_proxy_choice(proxy::Pac{std::make_shared<const std::string>(runner_script)});
  std::optional<tov::test::EnvGuard> https_proxy(std::in_place, "https_proxy", "http://127.0.0.1:8118");
  struct Case {
    const char* label;
    std::optional<std::string_view> page;
    std::vector<std::string> args;
  } cases[] = {
      {"direct first", "https://direct.example/watch", {}},
      {"a proxy first", "https://proxied.example/watch", {"--proxy", "http://127.0.0.1:3128"}},
      {"the script fails", "https://other.example/watch", {"--proxy", "http://127.0.0.1:8118"}},
      {"no page", std::nullopt, {"--proxy", "http://127.0.0.1:8118"}},
  };
  for (const Case& c : cases) {
    proc::Command command;
    auto args = proc::network_setup(command, Helper::ytdlp, c.page);
    ASSERT_TRUE(args) << c.label;
    EXPECT_EQ(*args, c.args) << c.label;
    EXPECT_TRUE(command.env.empty()) << c.label << ": the environment is the program's own";
  }
  https_proxy.reset();
  set_proxy_choice(proxy::Direct{});
}

// The system's proxy is the one the program's own requests take for the same
// address: an address its no_proxy list names goes direct, for every helper
// run that goes to a page (look-up, listing, gallery); a download, which has
// no page, takes the proxy named for https.
TEST(Runner, TheSystemProxyKeepsTheProgramsOwnExemptions) {
  tov::test::TempDir dir;
  const std::filesystem::path asked = dir / "asked";
  auto helper = runner_script(dir, "helper",
                              "if [ \"$1\" = --version ]; then echo 2025.12.01; exit 0; fi\n"
                              "printf '%s\\n' \"$*\" >> '" +
                                  asked.string() + "'\necho '{\"title\": \"t\"}'");
  set_network_adapter({});
  set_proxy_choice(proxy::System{});
  std::list<tov::test::EnvGuard> environment;
  for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "NO_PROXY"})
    environment.emplace_back(name, std::nullopt);
  environment.emplace_back("http_proxy", "http://127.0.0.1:8118");
  environment.emplace_back("https_proxy", "http://127.0.0.1:8118");
  environment.emplace_back("no_proxy", "127.0.0.1, .inside.example");
  const std::string proxied = "--proxy http://127.0.0.1:8118";
  struct Case {
    std::string_view page;
    bool through_proxy;
  } cases[] = {
      {"http://127.0.0.1:42210/clip", false},  {"https://video.inside.example/watch?v=1", false},
      {"https://inside.example/watch", false}, {"https://outside.example/watch", true},
      {"http://outside.example/watch", true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(asked);
    EXPECT_TRUE(std::holds_alternative<video::VideoInfo>(video::video_info(helper, c.page, {}))) << c.page;
    auto listing = playlist::list_playlist(helper, c.page, {}, 1, std::nullopt);
    ASSERT_TRUE(listing) << c.page;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!listing->summary().finished && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(20ms);
    std::string runs = tov::test::read_file(asked);
    std::vector<std::string> lines;
    for (auto line : std::views::split(runs, '\n'))
      if (!line.empty())
        lines.emplace_back(line.begin(), line.end());
    ASSERT_EQ(lines.size(), 2U) << runs;
    for (const std::string& line : lines)
      EXPECT_EQ(line.find(proxied) != std::string::npos, c.through_proxy) << c.page << ": " << line;
    auto gallery = proc::command(Installed{"1.30.0", helper}, {}, c.page);
    ASSERT_TRUE(gallery);
    EXPECT_EQ(std::ranges::count(gallery->args, std::string("--proxy")), c.through_proxy ? 1 : 0) << c.page;
  }
  proc::Command download;
  EXPECT_EQ(proc::network_setup(download, Helper::ytdlp, std::nullopt).value(),
            (std::vector<std::string>{"--proxy", "http://127.0.0.1:8118"}));
  set_proxy_choice(proxy::Direct{});
}

// yt-dlp is told of Node.js or Bun only when Deno, which it finds itself,
// is not there; Node.js under nvm counts, the newest version first.
TEST(Runner, JavaScriptRuntimeForYtdlp) {
  tov::test::TempDir dir;
  auto program = [&](const std::string& path) {
    std::filesystem::create_directories((dir / path).parent_path());
    tov::test::write_file(dir / path, "#!/bin/sh\n");
    return (dir / path).string();
  };
  program("deno-bin/deno");
  program("home/.nvm/versions/node/v18.0.0/bin/node");
  const std::string node = program("node-bin/node"), bun = program("bun-bin/bun");
  const std::string nvm_new = program("home/.nvm/versions/node/v20.1.0/bin/node");
  std::filesystem::create_directories(dir / "home-without/.nvm/versions/node/v9/bin/node"); // a folder
  std::filesystem::create_directories(dir / "empty");
  const std::filesystem::path home = dir / "home", bare = dir / "home-without";
  struct Case {
    const char* label;
    std::vector<std::filesystem::path> folders;
    std::optional<std::filesystem::path> home;
    std::vector<std::string> args;
  } cases[] = {
      {"Deno and Node.js", {dir / "node-bin", dir / "deno-bin"}, home, {}},
      {"Node.js alone",
       {dir / "empty", dir / "node-bin", dir / "bun-bin"},
       home,
       {"--js-runtimes", "node:" + node}},
      {"Node.js under nvm", {dir / "bun-bin"}, home, {"--js-runtimes", "node:" + nvm_new}},
      {"Bun", {dir / "bun-bin"}, bare, {"--js-runtimes", "bun:" + bun}},
      {"nothing", {dir / "empty"}, std::nullopt, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(proc::js_runtime_args_in(c.folders, c.home), c.args) << c.label;
}

// A yt-dlp that counts its version questions in `asked`, fails the first
// `fail_first` of them, then answers 2025.11.12; every look-up it is given
// is written to `runs` and fails.
std::filesystem::path counting_ytdlp(const tov::test::TempDir& dir, int fail_first) {
  std::string folder = dir.path().string();
  return runner_script(dir, "yt-dlp",
                       fmt::format("if [ \"$1\" = --version ]; then\n"
                                   "  n=$(cat '{0}/asked' 2>/dev/null || echo 0)\n"
                                   "  echo $((n + 1)) > '{0}/asked'\n"
                                   "  [ \"$n\" -ge {1} ] || exit 1\n"
                                   "  echo 2025.11.12; exit 0\n"
                                   "fi\n"
                                   "echo \"$*\" >> '{0}/runs'\n"
                                   "echo 'ERROR: no video here' >&2; exit 1",
                                   folder, fail_first));
}

// The version question runs yt-dlp only when a JavaScript runtime is there
// to tell it of (Node.js, which the project's set-up installs).
bool javascript_runtime_on_path() {
  return !proc::js_runtime_args().empty();
}

TEST(Runner, AVideoLookUpOfAnAddressWithALineBreakStartsNoProcess) {
  if (!javascript_runtime_on_path())
    GTEST_SKIP() << "no JavaScript runtime on PATH";
  tov::test::TempDir dir;
  auto ytdlp = counting_ytdlp(dir, 0);
  set_network_adapter({});
  set_proxy_choice(proxy::Direct{});
  for (std::string_view address :
       {std::string_view("https://a.example/v\nx"), std::string_view("https://a.example/v\rx"),
        std::string_view("https://a.example/v\0x", 21)}) {
    video::VideoLookup lookup = video::video_info(ytdlp, address, {});
    auto* error = std::get_if<proc::RunError>(&lookup);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message(), "an argument contains a line break or NUL");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "asked")) << "yt-dlp was asked for its version";
  EXPECT_FALSE(std::filesystem::exists(dir / "runs"));
}

TEST(Runner, AFailedVersionQuestionIsAskedAgainAtTheNextLookUp) {
  if (!javascript_runtime_on_path())
    GTEST_SKIP() << "no JavaScript runtime on PATH";
  tov::test::TempDir dir;
  auto ytdlp = counting_ytdlp(dir, 1);
  set_network_adapter({});
  set_proxy_choice(proxy::Direct{});
  for (int run = 0; run < 3; ++run)
    EXPECT_TRUE(std::holds_alternative<proc::RunError>(video::video_info(ytdlp, "https://a.example/v", {})));
  std::string runs = tov::test::read_file(dir / "runs");
  std::vector<std::string> lines;
  for (auto line : std::views::split(runs, '\n'))
    if (!line.empty())
      lines.emplace_back(line.begin(), line.end());
  ASSERT_EQ(lines.size(), 3U) << runs;
  EXPECT_EQ(lines[0].find("--js-runtimes"), std::string::npos) << "asked once, the question failed";
  EXPECT_NE(lines[1].find("--js-runtimes"), std::string::npos) << "asked again, it answered";
  EXPECT_NE(lines[2].find("--js-runtimes"), std::string::npos);
  EXPECT_EQ(text::trim(tov::test::read_file(dir / "asked")), "2") << "an answer is kept";
}

TEST(PrivateFiles, MadeNewInAFolderOnlyThisUserReads) {
  auto folder = private_temp_dir();
  ASSERT_TRUE(folder);
  EXPECT_EQ(tov::test::mode_of(*folder) & 0777, 0700u);
  std::string name = fmt::format("runner-test-{}.txt", ::getpid());
  std::filesystem::path path;
  {
    auto file = write_private_file(name, "secret");
    ASSERT_TRUE(file);
    path = file->path();
    EXPECT_EQ(tov::test::mode_of(path) & 0777, 0600u);
    EXPECT_EQ(tov::test::read_file(path), "secret");
    EXPECT_FALSE(write_private_file(name, "again")) << "an existing file is never reused";
    EXPECT_EQ(tov::test::read_file(path), "secret");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  // A link planted under the name is not followed.
  tov::test::TempDir elsewhere;
  std::filesystem::create_symlink(elsewhere / "target", *folder / name);
  EXPECT_FALSE(write_private_file(name, "x"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "target"));
  std::filesystem::remove(*folder / name);
}

TEST(Cookies, FileFromTheCookieJar) {
  BrowserContext context;
  context.cookies = std::vector<ipc::BrowserCookie>{
      {"sid", "abc", ".site.example", false, "", true, 1700000000.7},
      {"host", "v", "www.site.example", true, "/p", false, std::nullopt},
      {"half", "v", "site.example", false, "/", false, 0.5},
      {"tabbed", "a\tb", "site.example", false, "/", false, std::nullopt},
      {"", "v", "site.example", false, "/", false, std::nullopt},
      {"slash", "v", "site.example/x", false, "/", false, std::nullopt},
  };
  EXPECT_EQ(cookie_file_text(context, "https://site.example/"),
            "# Netscape HTTP Cookie File\n"
            ".site.example\tTRUE\t/\tTRUE\t1700000000\tsid\tabc\n"
            "www.site.example\tFALSE\t/p\tFALSE\t0\thost\tv\n"
            ".site.example\tTRUE\t/\tFALSE\t0\thalf\tv\n");
  BrowserContext header;
  header.cookie_header = "a=1; b=2; novalue; c=x=y";
  EXPECT_EQ(cookie_file_text(header, "https://m.site.example/watch"),
            "# Netscape HTTP Cookie File\n"
            ".site.example\tTRUE\t/\tFALSE\t0\ta\t1\n"
            ".site.example\tTRUE\t/\tFALSE\t0\tb\t2\n"
            ".site.example\tTRUE\t/\tFALSE\t0\tc\tx=y\n");
  EXPECT_EQ(cookie_file_text(BrowserContext{}, "https://site.example/"), std::nullopt);
}

TEST(Cookies, WrittenPrivatelyAndRemovedWithTheGuard) {
  BrowserContext context;
  context.referrer = " https://ref.example/ ";
  context.user_agent = "Agent/1";
  context.cookie_header = "a=1";
  auto setup = proc::write_cookie_file(context, "https://site.example/", "yt-dlp");
  ASSERT_TRUE(setup);
  ASSERT_EQ(setup->args.size(), 6u);
  EXPECT_EQ(setup->args[1], "https://ref.example/");
  EXPECT_EQ(setup->args[3], "Agent/1");
  std::filesystem::path file = setup->args[5];
  EXPECT_NE(file.filename().string().find("tov-cookies-"), std::string::npos);
  EXPECT_EQ(tov::test::mode_of(file) & 0777, 0600u);
  EXPECT_EQ(tov::test::mode_of(file.parent_path()) & 0777, 0700u);
  setup->file.reset();
  EXPECT_FALSE(std::filesystem::exists(file));
  context.referrer = "a\nb";
  EXPECT_FALSE(proc::write_cookie_file(context, "https://site.example/", "yt-dlp"));
}

TEST(Cookies, BrowserCookiesForYtdlp) {
  set_cookie_source("Chrome ", "");
  proc::Command plain;
  ASSERT_TRUE(cookie_args(plain, {"-J", "--no-warnings"}));
  EXPECT_EQ(plain.args, (std::vector<std::string>{"-J", "--cookies-from-browser", "chrome"}));
  set_cookie_source("firefox", " Default ");
  proc::Command profile;
  ASSERT_TRUE(cookie_args(profile, {}));
  EXPECT_EQ(profile.args, (std::vector<std::string>{"--cookies-from-browser", "firefox:Default"}));
  proc::Command off;
  ASSERT_TRUE(cookie_args(off, {"--no-cookies-from-browser", "--no-warnings"}));
  EXPECT_EQ(off.args, (std::vector<std::string>{"--no-cookies-from-browser", "--no-warnings"}));
  set_cookie_source("chorme", "");
  EXPECT_EQ(cookie_source(), std::nullopt);
  proc::Command none;
  ASSERT_TRUE(cookie_args(none, {"--no-warnings"}));
  EXPECT_EQ(none.args, (std::vector<std::string>{"--no-warnings"}));
  EXPECT_TRUE(is_cookie_error("Failed to DECRYPT the cookies"));
  EXPECT_FALSE(is_cookie_error("Connection refused"));
}

} // namespace
} // namespace tov::tools
