// `tolvane --headless` as a whole program: its banner, its stop on a signal
// with the list saved, the window's settings it leaves alone, one instance
// per data folder, its start-up refusals, the version it names, and the
// crash reporting it leaves to the window.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include <boost/asio/ip/tcp.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include "app/core/health/crash_link.hpp"
#include "app/store/list_file.hpp"
#include "base/version.hpp"
#include "ipc/client.hpp"
#include "ipc/envelope.hpp"
#include "support/https_client.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::ProgramRun;

// Runs the built program as a child process on a temporary data folder and judges it from outside,
// by exit code or signal, both output streams, the log and the files it leaves. The usual path is
// start, a wait for the banner, a signal and wait_for, whose result holds the complete output.
// Tests that need a past, such as a damaged list or an old crash report, write it into the folder
// before the start. Those about pairing or the channel talk to the program between the banner and
// its end.
const fs::path k_headless_main_program = fs::path(TOV_BIN_DIR) / "tolvane";
// With the remote control off this is all the program prints until it stops, and several tests
// compare the whole output with it, newline included.
constexpr std::string_view k_banner = "The remote control is off (TOV_REMOTE=off).\n";

// The data folder is only named here, not created: a test that plants files in it has to make it
// first.
class HeadlessProgram : public testing::Test {
protected:
  fs::path data() const { return dir_.path() / "data"; }
  // The remote control is off unless `env` says otherwise: a test's
  // program never listens on the computer's network, only on 127.0.0.1.
  tov::test::RunningProgram start(std::vector<std::string> extra = {},
                                  std::vector<std::pair<std::string, std::string>> env = {
                                      {"TOV_REMOTE", "off"}}) {
    // `env` replaces the default pair and does not add to it: a test that passes other variables
    // and wants the remote control off has to name TOV_REMOTE again.
    std::vector<std::string> argv{k_headless_main_program.string(), "--headless", "--data", data().string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return tov::test::start_program(argv, tov::test::with_env(std::move(env)));
  }
  // Gives false after 10 seconds instead of failing, so the calling test can assert and add the
  // program's error output.
  static bool banner_shown(const tov::test::RunningProgram& program) {
    return tov::test::wait_until([&] { return program.out_so_far().find(k_banner) != std::string::npos; },
                                 10s);
  }

  tov::test::TempDir dir_;
};

// A session's end, Ctrl+C and a closed terminal alike.
TEST_F(HeadlessProgram, StopsOnEitherSignalWithTheListSaved) {
  // The passes share one data folder, so the second and third also start from the list the pass
  // before saved.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    auto program = start();
    // Signals wait for the banner: one that came earlier could meet a program that does not handle
    // it yet and would end it without a save.
    ASSERT_TRUE(banner_shown(program)) << program.err_so_far();
    ::kill(program.pid(), signal);
    auto run = program.wait_for(10s);
    ASSERT_TRUE(run);
    // An exit code of 0 shows that the signal was handled and the program left by its normal way
    // out.
    EXPECT_EQ(run->code, 0) << run->err;
    EXPECT_EQ(run->out, std::string(k_banner) + "Stopping: the list is saved.\n");
    EXPECT_TRUE(tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json")));
    const std::string log = tov::test::read_file(data() / "logs" / "tov.log");
    // A dot does not match a line break in RE2, so level, logger name and message have to stand on
    // one log line.
    EXPECT_TRUE(RE2::PartialMatch(log, R"(INFO.*tolvane::headless.*stopping: the list is saved\n)")) << log;
  }
}

TEST_F(HeadlessProgram, KeepsTheWindowsOwnSettingsForTheNextWindowStart) {
  // Saved by a window run: both windows on, beside a setting of its own.
  fs::create_directories(data());
  tov::test::write_file(
      data() / "downloads.json",
      R"({"version": 2, "next_id": 1, "items": [], "settings": {"show_start_dialog": true, )"
      R"("show_complete": true, "speed_limit_kb": 77}})");
  // The second run reads what the first one saved, so a setting the headless run switched off for
  // itself and then wrote out would show.
  for (int run_number = 0; run_number < 2; ++run_number) {
    SCOPED_TRACE(run_number);
    auto program = start();
    ASSERT_TRUE(banner_shown(program)) << program.err_so_far();
    ::kill(program.pid(), SIGTERM);
    auto run = program.wait_for(10s);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->code, 0) << run->err;
    auto saved = nlohmann::json::parse(tov::test::read_file(data() / "downloads.json"), nullptr, false);
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved["settings"]["show_start_dialog"], true);
    EXPECT_EQ(saved["settings"]["show_complete"], true);
    // An ordinary setting, to show that the rest of the section is carried through as well.
    EXPECT_EQ(saved["settings"]["speed_limit_kb"], 77);
  }
}

TEST_F(HeadlessProgram, ASecondInstanceOnTheSameFolderFails) {
  auto first = start();
  ASSERT_TRUE(banner_shown(first)) << first.err_so_far();
  // No wait for a banner here: the second program is expected to end by itself while the first
  // still holds the folder.
  auto second = start().wait_for(10s);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->code, 1);
  EXPECT_EQ(second->err,
            fmt::format("Another Kestrun Download Manager uses the data folder {}.\n", data().string()));
  ::kill(first.pid(), SIGTERM);
  auto run = first.wait_for(10s);
  ASSERT_TRUE(run);
  // The first instance is not disturbed by the refused one and still stops normally.
  EXPECT_EQ(run->code, 0) << run->err;
}

TEST_F(HeadlessProgram, RefusesABadStart) {
  fs::create_directories(dir_.path());
  // A plain file where a parent folder is needed: making "sub" below it fails with "Not a
  // directory", whatever the user's rights.
  std::ofstream(dir_.path() / "file") << "x";
  struct Case {
    std::vector<std::string> extra;
    std::string err;
  };
  // The message repeats the value untrimmed, hence the two blanks before the 0. 70000 is above
  // 65535, and "12a" must not be read as 12.
  const Case cases[] = {
      {{"--port", " 0"}, "Not a port:  0\n"},
      {{"--port=70000"}, "Not a port: 70000\n"},
      {{"--port", "12a"}, "Not a port: 12a\n"},
      {{"--downloads", (dir_.path() / "file" / "sub").string()},
       fmt::format("The downloads folder {} can't be used: Not a directory\n",
                   (dir_.path() / "file" / "sub").string())},
  };
  for (const Case& c : cases) {
    auto run = start(c.extra).wait_for(10s);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->code, 1);
    EXPECT_EQ(run->err, c.err);
    // The refusal comes before any banner, so standard output stays empty.
    EXPECT_EQ(run->out, "");
  }
}

TEST_F(HeadlessProgram, BannerShowsWhereThePhoneGoesAndTheCodeThatPairsIt) {
  // Chosen before the start because the expected banner and the phone's connection both need the
  // number.
  const std::uint16_t port = tov::test::free_port();
  // The blanks around the address and the URL must be trimmed, and the capitals in Phone.Example
  // must not matter to the lower-case name the phone uses later. TOV_REMOTE is not set here, so
  // the remote control runs.
  auto program =
      start({"--listen", " 127.0.0.1 ", "--port", std::to_string(port), "--hosts", "Phone.Example"},
            {{"TOV_REMOTE_URL", " https://dl.example.org/ "}});
  // The end of the last text line before the QR code; once it is out, all that the pattern below
  // needs has been printed.
  const std::string pairing_line = "shows a new one):\n";
  ASSERT_TRUE(tov::test::wait_until(
      [&] { return program.out_so_far().find(pairing_line) != std::string::npos; }, 15s))
      << program.out_so_far() << program.err_so_far();
  std::string out = program.out_so_far();
  std::string code_head;
  std::string code_tail;
  // Doubled braces are fmt's escape for single ones. The fingerprint is 31 pairs with a colon and
  // one without, the 32 bytes of a SHA-256. The pattern is anchored at the start only, since rows
  // of the QR code may follow already.
  ASSERT_TRUE(RE2::PartialMatch(
      out,
      fmt::format(
          "^The remote control listens at: https://dl\\.example\\.org/  https://127\\.0\\.0\\.1:{}/\n"
          "Its certificate's SHA-256 fingerprint: (?:[0-9A-F]{{2}}:){{31}}[0-9A-F]{{2}}\n"
          "No device is paired yet\\. Open the address \\(or scan this\\) and enter the code "
          "([0-9]{{4}}) ([0-9]{{4}}) \\(it works for 10 minutes; `tolvane-cli pair` shows a new one\\):\n",
          port),
      &code_head, &code_tail))
      << out;

  // The printed code pairs a phone that names the computer by a --hosts name.
  tov::test::HttpsClient phone({boost::asio::ip::make_address("127.0.0.1"), port});
  auto paired = phone.send(tov::test::http::verb::post, "/api/pair", fmt::format("phone.example:{}", port),
                           R"({"code":")" + code_head + code_tail + R"(","name":"Phone"})",
                           {{"content-type", "application/json"}});
  EXPECT_EQ(paired.result_int(), 200U) << paired.body();

  ::kill(program.pid(), SIGTERM);
  auto run = program.wait_for(10s);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->code, 0) << run->err;
  // The QR code's rows, an empty line, then the stop.
  EXPECT_TRUE(run->out.ends_with("\n\nStopping: the list is saved.\n")) << run->out;
  // The listening socket must be gone together with the program.
  EXPECT_FALSE(tov::test::loopback_accepts(port));
}

TEST_F(HeadlessProgram, BannerSaysWhyNothingListens) {
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port. The acceptor listens from here to the end of the
  // test, which keeps that port taken for the first case.
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::uint16_t busy = taken.local_endpoint().port();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::string banner;
  };
  // The empty environments leave TOV_REMOTE unset, so those two cases really try to listen. The
  // last one spells the value OFF in capitals and expects the same banner as for "off".
  const Case cases[] = {
      {{"--listen", "127.0.0.1", "--port", std::to_string(busy)},
       {},
       fmt::format("The port {} is used by another program: choose another with --port.\n", busy)},
      // An address no adapter of the computer has.
      {{"--listen", "192.0.2.1"},
       {},
       "The remote control has no local network address to listen on yet; it starts when one comes "
       "(--listen chooses one).\n"},
      {{"--listen", "127.0.0.1"}, {{"TOV_REMOTE", "OFF"}}, std::string(k_banner)},
  };
  for (const Case& c : cases) {
    auto program = start(c.args, c.env);
    // Compares all of the output instead of searching in it, so an extra line beside the expected
    // banner fails the test.
    ASSERT_TRUE(tov::test::wait_until([&] { return program.out_so_far() == c.banner; }, 10s))
        << program.out_so_far() << program.err_so_far();
    ::kill(program.pid(), SIGTERM);
    auto run = program.wait_for(10s);
    ASSERT_TRUE(run);
    // Having nothing to listen on is no start-up failure: the program keeps running and stops as
    // usual.
    EXPECT_EQ(run->out, c.banner + "Stopping: the list is saved.\n");
  }
}

TEST_F(HeadlessProgram, ADamagedListIsToldOnStandardErrorAndTheLeftoversOfCutSavesGo) {
  fs::create_directories(data());
  // Cut off in the middle of an item, as an interrupted write would leave it.
  const std::string damaged = R"({"version": 2, "next_id": 4, "items": [{"id": 1, "url": )";
  tov::test::write_file(data() / "downloads.json", damaged);
  // Two leftovers that differ only in the file they were meant for: the one of downloads.json has
  // to go, the one of session.json has to stay.
  const fs::path leftover = data() / ".downloads.json.999999-1.wicker_tmp";
  const fs::path other = data() / ".session.json.999999-1.wicker_tmp";
  tov::test::write_file(leftover, "{ half a list");
  tov::test::write_file(other, "not ours");

  auto program = start();
  ASSERT_TRUE(banner_shown(program)) << program.err_so_far();
  ::kill(program.pid(), SIGTERM);
  auto run = program.wait_for(10s);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->code, 0) << run->err;
  std::string aside;
  // (?m) lets the caret match at any line of the error output, and QuoteMeta keeps the dots in the
  // path literal. The group captures where the damaged list went.
  ASSERT_TRUE(RE2::PartialMatch(
      run->err,
      "(?m)^The download list " + RE2::QuoteMeta((data() / "downloads.json").string()) +
          R"( could not be read \([^\n]*\); it was set aside as (\S*downloads\.json\.corrupt-[0-9]+\.bak)\. )"
          R"(The program starts with an empty download list\.\n)",
      &aside))
      << run->err;
  // The file set aside must hold the damaged text byte for byte, so nothing in it is lost.
  EXPECT_EQ(tov::test::read_file(aside), damaged);
  EXPECT_EQ(run->out, std::string(k_banner) + "Stopping: the list is saved.\n");
  // A new, readable list now stands in the old place, saved at the stop.
  EXPECT_TRUE(tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json")));
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(other));
}

// A program killed right after an add, before the list that holds the new
// download was saved, leaves the download's part and state files with no
// download naming them: the next start tells them, with their address, and
// keeps them.
TEST_F(HeadlessProgram, FilesOfADownloadTheListNeverHeldAreToldAtTheNextStart) {
  tov::test::Nginx nginx(dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      location / { limit_rate 64k; }
    })");
  // 8 MiB at 64 KiB a second would take 128 seconds over one connection, so the download is still
  // under way when the program is killed.
  tov::test::write_file(nginx.root() / "big.bin", std::string(8 << 20, 'b'));
  ASSERT_TRUE(nginx.start()) << nginx.error_log();
  const fs::path downloads = dir_.path() / "dl";
  const fs::path target = downloads / "big.bin";
  const std::string url = fmt::format("http://127.0.0.1:{}/big.bin", nginx.port());
  bool left_unlisted = false;
  // The save comes within about a second of the add: a run that saved it
  // first is tried again.
  for (int attempt = 0; attempt < 3 && !left_unlisted; ++attempt) {
    // Each attempt starts without list and files, or the state file of the last one would end the
    // wait below at once.
    fs::remove_all(data());
    fs::remove_all(downloads);
    auto program = start({"--downloads", downloads.string()});
    ASSERT_TRUE(banner_shown(program)) << program.err_so_far();
    tov::ipc::Envelope add;
    add.url = url;
    ASSERT_TRUE(tov::ipc::send_request(data() / "ipc.json", add));
    // += appends to the file name without a slash, giving big.bin.tov.json, and it works on a copy
    // so that target stays unchanged. The file's appearance shows that the download has begun.
    ASSERT_TRUE(tov::test::wait_until([&] { return fs::exists(fs::path(target) += ".tov.json"); }, 10s))
        << program.err_so_far();
    ::kill(program.pid(), SIGKILL);
    ASSERT_TRUE(program.wait_for(10s));
    // Either no list was written at all or it does not name the file yet. The existence check
    // comes first, so a missing list is not read.
    left_unlisted = !fs::exists(data() / "downloads.json") ||
                    tov::test::read_file(data() / "downloads.json").find("big.bin") == std::string::npos;
  }
  ASSERT_TRUE(left_unlisted) << "every run saved the list before it was killed";
  // The next start is to find both files, so the part file has to be there as well as the state
  // file.
  ASSERT_TRUE(fs::exists(fs::path(target) += ".tov.part"));

  // Same data folder and downloads folder as the killed run, this time ended by a signal that lets
  // it stop normally.
  auto again = start({"--downloads", downloads.string()});
  ASSERT_TRUE(banner_shown(again)) << again.err_so_far();
  ::kill(again.pid(), SIGTERM);
  auto run = again.wait_for(10s);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->code, 0) << run->err;
  EXPECT_NE(run->err.find("Downloads that are not in the list left their files behind"), std::string::npos)
      << run->err;
  // The line break in front requires the file and its address to begin a line of their own.
  EXPECT_NE(run->err.find(fmt::format("\n{} ({})", target.string(), url)), std::string::npos) << run->err;
  const std::string log = tov::test::read_file(data() / "logs" / "tov.log");
  EXPECT_NE(log.find(fmt::format("{} ({}) is in no download of the list: its files are kept", target.string(),
                                 url)),
            std::string::npos)
      << log;
  EXPECT_TRUE(fs::exists(fs::path(target) += ".tov.part"));
  EXPECT_TRUE(fs::exists(fs::path(target) += ".tov.json"));
}

TEST_F(HeadlessProgram, AListThatCannotBeSavedIsNotCalledSaved) {
  // A folder stands where the list belongs: it is left alone, and no save
  // may replace it.
  fs::create_directories(data() / "downloads.json");
  auto program = start();
  ASSERT_TRUE(banner_shown(program)) << program.err_so_far();
  ::kill(program.pid(), SIGTERM);
  auto run = program.wait_for(10s);
  ASSERT_TRUE(run);
  // The failed save shows in the exit code too, so a script that started the program can tell.
  EXPECT_EQ(run->code, 1);
  // The stopping line is missing here because in this case it goes to standard error.
  EXPECT_EQ(run->out, std::string(k_banner));
  EXPECT_NE(run->err.find(fmt::format("The download list {} cannot be used (it is a folder)",
                                      (data() / "downloads.json").string())),
            std::string::npos)
      << run->err;
  EXPECT_TRUE(run->err.ends_with(
      "Stopping: the list was not saved: the download list could not be read at start; not overwriting it\n"))
      << run->err;
  // The folder must still be there after the stop: neither start nor save may remove it.
  EXPECT_TRUE(fs::is_directory(data() / "downloads.json"));
}

// The start line of the log, `tolvane-cli --version` and the session record
// that crash reports quote all name the project's version.
TEST_F(HeadlessProgram, NamesTheSameVersionAsTheOtherProgramsAndTheCrashRecord) {
  auto program = start({}, {{"TOV_REMOTE", "off"}, {"TOV_CRASH_MONITOR", "off"}});
  ASSERT_TRUE(banner_shown(program)) << program.err_so_far();
  ::kill(program.pid(), SIGTERM);
  auto run = program.wait_for(10s);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->code, 0) << run->err;
  const std::string log = tov::test::read_file(data() / "logs" / "tov.log");
  std::string named, commit;
  // Takes version and commit from the program's own log line; the checks below hold the other
  // sources against them.
  ASSERT_TRUE(RE2::PartialMatch(log, R"(Kestrun Download Manager (\S+) \((\S+)\) starting without a window)",
                                &named, &commit))
      << log;
  EXPECT_EQ(named, tov::version::k_number);
  EXPECT_EQ(commit, tov::version::k_commit) << "the start line names the revision the build was made from";
  auto cli = tov::test::run_program({(fs::path(TOV_BIN_DIR) / "tolvane-cli").string(), "--version"});
  EXPECT_EQ(cli.code, 0) << cli.err;
  EXPECT_EQ(cli.out, "tov-cli " + named + "\n");
  // Called in the test's own process, not in the program, which writes no such record for this
  // check.
  const auto session = nlohmann::json::parse(tov::app::crash_link::session_record({}, 1, "tolvane", 0));
  EXPECT_EQ(session["version"], named);
}

// The processes that run as a crash monitor of `pid`, whichever program it
// is: both take "--crash-monitor SOCKET ... --parent PID".
std::vector<std::string> monitors_of(pid_t pid) {
  // Reads the command lines in /proc, so it sees a monitor whichever process started it, and
  // returns the process ids as text.
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::string line = tov::test::read_file(entry.path() / "cmdline");
    std::vector<std::string> args;
    // Arguments in cmdline are separated by NUL bytes. "a\0b\0" gives a and b: after the last NUL
    // `at` equals the size, so no empty argument is added. Without a closing NUL, min turns npos
    // into the end of the text.
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t end = std::min(line.find('\0', at), line.size());
      args.push_back(line.substr(at, end - at));
      at = end + 1;
    }
    const auto monitor = std::ranges::find(args, "--crash-monitor");
    const auto parent = std::ranges::find(args, "--parent");
    // The check of parent + 1 must come before it is read, as --parent may be the last argument.
    // The whole value is compared, so 12 does not match 123.
    if (monitor != args.end() && parent != args.end() && parent + 1 != args.end() &&
        *(parent + 1) == std::to_string(pid))
      found.push_back(entry.path().filename().string());
  }
  return found;
}

// Linux lists each thread of a process as a folder under task, with its name in comm.
std::vector<std::string> thread_names(pid_t pid) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
    std::string name = tov::test::read_file(task.path() / "comm");
    // The kernel ends the name with a line break, which would spoil the exact comparison in the
    // test.
    if (name.ends_with('\n'))
      name.pop_back();
    names.push_back(std::move(name));
  }
  return names;
}

// Crash reports belong to the window: a headless run starts no crash
// monitor, watches no frame for freezes and hooks no crash path, so a crash
// leaves no dump, and a report an earlier window run left stays for the
// next window start to tell of.
TEST_F(HeadlessProgram, StartsNoCrashMonitorAndLeavesTheLastWindowRunsReportUntold) {
  const fs::path crashes = data() / "crashes";
  fs::create_directories(crashes);
  // Stands for what an earlier window run left; the folder must hold this file and nothing else at
  // the end.
  const fs::path report = crashes / "2026-01-01_10-00-00-crash.txt";
  tov::test::write_file(report, "---- Tolvane crash report ----\nSignature: crash in tov::app\n");
  auto program = start({}, {{"TOV_REMOTE", "off"},
                            {"TOV_CRASH_TEST", "1"},
                            // The signal reaches the program, not the sanitizer.
                            {"ASAN_OPTIONS", "handle_segv=0:detect_leaks=0"}});
  ASSERT_TRUE(banner_shown(program)) << program.err_so_far();
  // Has to be asked while the program runs, since the search goes by its process id.
  EXPECT_EQ(monitors_of(program.pid()), std::vector<std::string>{});
  const auto threads = thread_names(program.pid());
  // With an empty list the next check would pass without proving anything.
  ASSERT_FALSE(threads.empty());
  // The name is 15 characters long, the most Linux keeps of a thread's name, so it would appear
  // here uncut.
  EXPECT_EQ(std::ranges::find(threads, "freeze watchdog"), threads.end());
  EXPECT_EQ(program.out_so_far().find("Last time"), std::string::npos) << program.out_so_far();

  tov::ipc::Envelope request;
  request.show = "crash-test:crash";
  // The program ends before it answers.
  (void)tov::ipc::send_request(data() / "ipc.json", request);
  auto run = program.wait_for(30s);
  ASSERT_TRUE(run);
  // The program must die of the signal itself: a crash handler that caught it and exited would
  // leave no signal here.
  EXPECT_EQ(run->signal, SIGSEGV) << run->err;
  // No stopping line follows the banner, as the crash skips the normal stop.
  EXPECT_EQ(run->out, std::string(k_banner));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(crashes))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{report.filename().string()}) << "no dump, no note, nothing told";
  const std::string log = tov::test::read_file(data() / "logs" / "tov.log");
  // The log must not mention crash handling either, neither at the start nor around the crash.
  for (std::string_view said : {"crash monitor", "crash reports", "Last time"})
    EXPECT_EQ(log.find(said), std::string::npos) << said << "\n" << log;
}

} // namespace
