// `get` and `resume` as a user runs them: the real program in command-line
// mode against a real nginx on 127.0.0.1, with Ctrl+C sent to the process
// group and the download continued from its state file.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "console.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/state.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/processes.hpp"
#include "support/program.hpp"
#include "support/recording_server.hpp"
#include "support/scripted_ftp_server.hpp"
#include "support/sha256.hpp"
#include "support/small_fs.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal.hpp"

namespace tov::cli {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using test::read_file;

using test::sha256_hex;

// Every speed a run's output shows, in bytes per second: the progress
// lines' "0.78 MB/s", or the JSON events' "speed".
std::vector<double> speeds_shown(const std::string& out, bool json) {
  std::vector<double> speeds;
  if (json) {
    for (std::size_t at = out.find("\"speed\":"); at != std::string::npos;
         at = out.find("\"speed\":", at + 1))
      speeds.push_back(std::stod(out.substr(at + 8)));
    return speeds;
  }
  // "... 30.00 MB / 32.00 MB  0.78 MB/s  conns 2 ..."
  for (std::size_t at = out.find(" MB/s"); at != std::string::npos; at = out.find(" MB/s", at + 1)) {
    const std::size_t from = out.rfind(' ', at - 1) + 1;
    speeds.push_back(std::stod(out.substr(from, at - from)) * 1024 * 1024);
  }
  return speeds;
}

class ConsoleGet : public ::testing::Test {
protected:
  void SetUp() override {
    std::mt19937 random(7);
    content_.resize(3 * 1024 * 1024);
    for (char& c : content_)
      c = static_cast<char>(random());
    std::filesystem::create_directories(nginx_.root());
    std::ofstream(nginx_.root() / "file.bin", std::ios::binary) << content_;
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
    std::filesystem::create_directories(downloads());
  }

  std::string url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", nginx_.port(), path);
  }
  std::filesystem::path downloads() const { return dir_.path() / "downloads"; }
  static test::ProgramOptions in(const std::filesystem::path& folder) {
    test::ProgramOptions options;
    options.folder = folder;
    return options;
  }
  void stopped(const std::filesystem::path& target, const std::filesystem::path& dest);
  // A download of `content` from `address` stopped after its first `done`
  // bytes, as an earlier run leaves it: the part file and its state file.
  static void left_at(const fs::path& target, const url::Url& address, const std::string& content,
                      std::uint64_t done) {
    fs::create_directories(target.parent_path());
    test::write_file(naming::part_path(target),
                     content.substr(0, done) + std::string(content.size() - done, '\0'));
    state::ResumeState stored{.url = address,
                              .final_url = address,
                              .dest = target,
                              .size = content.size(),
                              .validators = {},
                              .segments = {{0, done, content.size()}},
                              .content_type = std::nullopt,
                              .checksum = std::nullopt};
    ASSERT_TRUE(state::save_resume_state(stored, state::state_path(target)));
  }

  test::TempDir dir_;
  test::Nginx nginx_{dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      location /slow/ { alias {root}/; limit_rate 400k; }
    })"};
  std::string content_;
};

TEST_F(ConsoleGet, SavesTheFileWithItsHash) {
  Console get({"get", url("/file.bin"), "-o", downloads().string()});
  ASSERT_EQ(get.wait(), 0) << get.err();
  EXPECT_EQ(sha256_hex(read_file(downloads() / "file.bin")), sha256_hex(content_));
  EXPECT_NE(get.out().find("\nsaved " + (downloads() / "file.bin").string() + " (3.00 MB) in "),
            std::string::npos)
      << get.out();
}

// An output that names a folder not there yet (a trailing slash, as `cp`
// and `curl --create-dirs` read it) is made and saved into under the
// file's own name; one without names the file itself.
TEST_F(ConsoleGet, AnOutputEndingInASlashIsANewFolder) {
  const struct {
    const char* name;
    std::string output;
    fs::path saved;
  } cases[] = {
      {"new/", (downloads() / "new").string() + "/", downloads() / "new" / "file.bin"},
      {"new/.", (downloads() / "dot").string() + "/.", downloads() / "dot" / "file.bin"},
      {"two levels", (downloads() / "a" / "b").string() + "/", downloads() / "a" / "b" / "file.bin"},
      {"a file name", (downloads() / "named").string(), downloads() / "named"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Console get({"get", url("/file.bin"), "-o", c.output});
    ASSERT_EQ(get.wait(), 0) << get.err();
    EXPECT_EQ(sha256_hex(read_file(c.saved)), sha256_hex(content_));
  }
}

TEST_F(ConsoleGet, ChecksumRightAndWrong) {
  Console right({"get", url("/file.bin"), "-o", (downloads() / "right.bin").string(), "--checksum",
                 "sha256:" + sha256_hex(content_)});
  EXPECT_EQ(right.wait(), 0) << right.err();
  Console wrong({"get", url("/file.bin"), "-o", (downloads() / "wrong.bin").string(), "--checksum",
                 std::string(64, '0')});
  EXPECT_EQ(wrong.wait(), 1);
  EXPECT_TRUE(wrong.err().starts_with("Error: ")) << wrong.err();
  EXPECT_FALSE(std::filesystem::exists(downloads() / "wrong.bin"));
}

TEST_F(ConsoleGet, JsonLines) {
  Console get({"--json", "get", url("/file.bin"), "-o", downloads().string()});
  ASSERT_EQ(get.wait(), 0) << get.err();
  std::string out = get.out();
  EXPECT_TRUE(out.starts_with("{\"connections\":")) << out;
  EXPECT_NE(
      out.find("{\"event\":\"done\",\"path\":\"" + (downloads() / "file.bin").string() + "\",\"seconds\":"),
      std::string::npos)
      << out;
  Console missing({"--json", "get", url("/nothing.bin"), "-o", downloads().string()});
  EXPECT_EQ(missing.wait(), 1);
  EXPECT_TRUE(missing.out().ends_with("}\n"));
  EXPECT_NE(missing.out().rfind("\n{\"error\":"), std::string::npos) << missing.out();
}

// Paused in a folder given relative to where `get` ran, with a space in its
// name: the hint names the state file whole and quoted, and runs as printed
// from another folder. However Ctrl+C comes (typed at the terminal, sent to
// the job's process group, or a `kill -INT` of the launcher's pid alone),
// the download pauses; one Ctrl+C is one pausing line.
TEST_F(ConsoleGet, CtrlCPausesThenThePrintedHintResumesFromAnotherFolder) {
  enum class Way { terminal, group, launcher_alone };
  struct Case {
    const char* name;
    Way way;
  };
  for (const Case& c : {Case{"typed at the terminal", Way::terminal}, Case{"to the group", Way::group},
                        Case{"to the launcher alone", Way::launcher_alone}}) {
    SCOPED_TRACE(c.name);
    const fs::path work = dir_ / c.name / "work";
    const fs::path folder = work / "my downloads";
    fs::create_directories(folder);
    fs::create_directories(dir_ / c.name / "elsewhere");
    const fs::path state = folder / "file.bin.tov.json";
    test::Terminal terminal;
    test::ProgramOptions options = in(work);
    if (c.way == Way::terminal) {
      ASSERT_FALSE(terminal.slave().empty());
      options.terminal = terminal.slave();
    }
    Console get({"get", url("/slow/file.bin"), "-o", "my downloads", "-c", "2"}, options);
    // The state file is written before the first byte: the download is under
    // way; the first progress line says the watch (and its Ctrl+C) is up.
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(state) && !get.out().empty(); })) << get.err();
    switch (c.way) {
    case Way::terminal:
      ASSERT_TRUE(terminal.type("\x03"));
      break;
    case Way::group:
      get.interrupt();
      break;
    case Way::launcher_alone:
      ASSERT_EQ(::kill(get.pid(), SIGINT), 0);
      break;
    }
    ASSERT_EQ(get.wait(), 0) << get.err();
    const std::string hint = "tolvane-cli resume \"" + state.string() + "\"";
    const std::string out = get.out();
    const std::size_t pausing = out.find("pausing\u2026\n");
    ASSERT_NE(pausing, std::string::npos) << out;
    // A signal a program sends to the whole group may reach the main program
    // twice (the launcher passes on what a program sent it), which it takes
    // as two presses; the other two ways are one press each.
    if (c.way != Way::group) {
      EXPECT_EQ(out.find("pausing\u2026\n", pausing + 1), std::string::npos) << out;
    }
    ASSERT_TRUE(out.ends_with("paused. continue with:\n  " + hint + "\n")) << out;
    // The last line, drawn as it pauses a moment after the one before, shows
    // no speed the two connections could not carry.
    for (const double speed : speeds_shown(out, false))
      EXPECT_LE(speed, 2.0 * 1024 * 1024) << out;
    ASSERT_TRUE(fs::exists(state));
    EXPECT_TRUE(fs::exists(folder / "file.bin.tov.part"));

    // The hint's line as a user pastes it into a shell in another folder.
    test::ProgramOptions shell = in(dir_ / c.name / "elsewhere");
    shell.env.emplace_back("PATH", std::string(TOV_BIN_DIR) + ":/usr/bin:/bin");
    test::ProgramRun resumed = test::run_program({"/bin/sh", "-c", hint}, shell, 120s);
    ASSERT_EQ(resumed.code, 0) << resumed.err;
    EXPECT_EQ(sha256_hex(read_file(folder / "file.bin")), sha256_hex(content_));
    EXPECT_FALSE(fs::exists(state));
  }
}

// A download stopped halfway as `get` leaves it: the part file holds the
// first half, and the state file beside it names the target the way `get`
// was given it (`dest`).
void ConsoleGet::stopped(const fs::path& target, const fs::path& dest) {
  const std::uint64_t size = content_.size();
  const std::uint64_t half = size / 2;
  fs::create_directories(target.parent_path());
  fs::remove(target);
  test::write_file(naming::part_path(target), content_.substr(0, half) + std::string(size - half, '\0'));
  const url::Url address = *url::Url::parse(url("/file.bin"));
  state::ResumeState stored{.url = address,
                            .final_url = address,
                            .dest = dest,
                            .size = size,
                            .validators = {},
                            .segments = {{0, half, size}},
                            .content_type = std::nullopt,
                            .checksum = std::nullopt};
  ASSERT_TRUE(state::save_resume_state(stored, state::state_path(target)));
}

// The speed a resume shows is the speed of this run's bytes, not of what
// was on disk before: two connections held to 400 KB/s each never read as
// more than they carry, in the text line or in `--json`.
TEST_F(ConsoleGet, TheSpeedAfterAResumeIsThatOfTheBytesItReceives) {
  // 30 MB on disk, 2 MB to go: longer than nginx's first second's worth.
  constexpr std::uint64_t k_size = 32 * 1024 * 1024, k_done = 30 * 1024 * 1024;
  // Far above what two connections carry in a tick with nginx's first
  // burst, far below the bytes on disk counted as received in one.
  constexpr double k_most = 16.0 * 1024 * 1024;
  std::string content(k_size, '\0');
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>((i * 2654435761U) >> 13);
  std::ofstream(nginx_.root() / "big.bin", std::ios::binary) << content;
  const url::Url address = *url::Url::parse(url("/slow/big.bin"));
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "text");
    const fs::path target = downloads() / (json ? "json" : "text") / "big.bin";
    left_at(target, address, content, k_done);
    std::vector<std::string> args{"resume", state::state_path(target).string(), "-c", "2"};
    if (json)
      args.insert(args.begin(), "--json");
    Console resume(args);
    ASSERT_EQ(resume.wait(), 0) << resume.err();
    EXPECT_EQ(sha256_hex(read_file(target)), sha256_hex(content));
    const std::string out = resume.out();
    const std::vector<double> speeds = speeds_shown(out, json);
    ASSERT_FALSE(speeds.empty()) << out;
    for (const double speed : speeds)
      EXPECT_LE(speed, k_most) << out;
  }
}

// Every tick of a running download measures its own half second: a tick
// the timer wakes a hair late is no interval too short, so the speed is
// never the last tick's figure again, nor 0 while bytes come, whether the
// run starts afresh or resumes.
TEST_F(ConsoleGet, EachTickOfARunningDownloadShowsItsOwnSpeed) {
  const url::Url address = *url::Url::parse(url("/slow/file.bin"));
  const fs::path resumed = downloads() / "resumed" / "file.bin";
  left_at(resumed, address, content_, content_.size() / 2);
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"new", {"--json", "get", address.serialize(), "-c", "2", "-o", (downloads() / "new.bin").string()}},
      {"resumed", {"--json", "resume", state::state_path(resumed).string(), "-c", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Console run(c.args);
    ASSERT_EQ(run.wait(), 0) << run.err();
    std::vector<nlohmann::json> ticks;
    std::istringstream lines(run.out());
    for (std::string line; std::getline(lines, line);) {
      nlohmann::json event = nlohmann::json::parse(line);
      if (event["event"] == "progress")
        ticks.push_back(std::move(event));
    }
    ASSERT_GE(ticks.size(), 4u) << run.out();
    for (std::size_t i = 1; i < ticks.size(); ++i) {
      const nlohmann::json &before = ticks[i - 1], &now = ticks[i];
      // The last events, as the file completes and after the connections
      // ended, are measured when they happen: an interval too short to
      // measure keeps the figure it had.
      if (now["connections"] == 0 || now["downloaded"] <= before["downloaded"] ||
          now["downloaded"] == now["size"])
        continue;
      EXPECT_GT(now["speed"].get<std::uint64_t>(), 0u) << "tick " << i << ":\n" << run.out();
      if (before["connections"] != 0) {
        EXPECT_NE(now["speed"], before["speed"]) << "tick " << i << ":\n" << run.out();
      }
    }
  }
}

// Resumes of a download stopped in work/dl, where `get` ran in work.
class ConsoleResume : public ConsoleGet {
protected:
  void SetUp() override {
    ConsoleGet::SetUp();
    fs::create_directories(dl_);
    fs::create_directories(elsewhere_);
    fs::create_directory_symlink(dl_, work_ / "link");
  }

  struct Case {
    const char* name;
    fs::path dest; // as `get` stored it
    fs::path folder;
    std::string state;
    std::optional<fs::path> shell_folder = std::nullopt; // $PWD, as a shell that went through a link has it
  };
  // Each case's resume finishes the file beside the state file with the
  // right SHA-256 and leaves no side file.
  void resume_each(const std::vector<Case>& cases) {
    const std::string wanted = sha256_hex(content_);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      stopped(dl_ / "x.bin", c.dest);
      test::ProgramOptions options = in(c.folder);
      if (c.shell_folder)
        options.env.emplace_back("PWD", c.shell_folder->string());
      Console resume({"resume", c.state}, options);
      ASSERT_EQ(resume.wait(), 0) << resume.err();
      EXPECT_EQ(sha256_hex(read_file(dl_ / "x.bin")), wanted);
      EXPECT_FALSE(fs::exists(dl_ / "x.bin.tov.json"));
      EXPECT_FALSE(fs::exists(dl_ / "x.bin.tov.part"));
    }
  }

  const fs::path work_ = dir_ / "work";
  const fs::path dl_ = work_ / "dl";
  const fs::path elsewhere_ = dir_ / "elsewhere";
};

// The state file by any spelling from any folder, whatever folder `get` ran
// in and however it was given the target.
TEST_F(ConsoleResume, FromAnySpellingAndFolder) {
  const std::string absolute = (dl_ / "x.bin.tov.json").string();
  resume_each({
      {"the spelling get was given", "dl/x.bin", work_, "dl/x.bin.tov.json"},
      {"with ./", "dl/x.bin", work_, "./dl/x.bin.tov.json"},
      {"absolute", "dl/x.bin", work_, absolute},
      {"from the download folder", "dl/x.bin", dl_, "x.bin.tov.json"},
      {"from an unrelated folder", "dl/x.bin", elsewhere_, absolute},
      {"with .. from an unrelated folder", "dl/x.bin", elsewhere_, "../work/dl/x.bin.tov.json"},
      {"get into its default folder", "./x.bin", elsewhere_, absolute},
      {"get given ..", "../dl/x.bin", dl_, "x.bin.tov.json"},
  });
}

// A folder link on either side, and a target stored whole (as the window
// stores it).
TEST_F(ConsoleResume, ThroughLinksAndFromAWholeStoredPath) {
  resume_each({
      {"stored whole, named relative", dl_ / "x.bin", work_, "dl/x.bin.tov.json"},
      {"stored through a link, named by the real folder", "link/x.bin", elsewhere_,
       (dl_ / "x.bin.tov.json").string()},
      {"stored by the real folder, named through a link", "dl/x.bin", elsewhere_,
       (work_ / "link/x.bin.tov.json").string()},
      {"from inside a linked folder", "link/x.bin", work_ / "link", "x.bin.tov.json", work_ / "link"},
  });
}

// A state file that names another file is still refused, and nothing is
// touched.
TEST_F(ConsoleResume, RefusesAStateFileOfAnotherFile) {
  const fs::path& dl = dl_;
  struct Case {
    const char* name;
    fs::path dest;
  };
  const Case cases[] = {
      {"relative, another name", "dl/y.bin"},
      {"relative, another folder", "other/x.bin"},
      {"absolute, another folder", dir_ / "work" / "other" / "x.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stopped(dl / "x.bin", c.dest);
    const std::string before = read_file(dl / "x.bin.tov.json");
    Console resume({"resume", "x.bin.tov.json"}, in(dl));
    EXPECT_EQ(resume.wait(), 1);
    EXPECT_EQ(resume.err(), "Error: cannot resume: " + (dl / "x.bin.tov.json").string() +
                                ": does not belong to the file it names\n");
    EXPECT_EQ(read_file(dl / "x.bin.tov.json"), before);
    EXPECT_EQ(fs::file_size(dl / "x.bin.tov.part"), content_.size());
    EXPECT_FALSE(fs::exists(dl / "x.bin"));
  }
}

// A link planted at the name of the download's state file leads out of the
// folder: the file it leads to keeps its content and mode, the link stays,
// and the download takes the next free name.
TEST_F(ConsoleGet, ALinkAtTheStateFilesNameIsNotWrittenThrough) {
  const std::filesystem::path victim = dir_.path() / "victim";
  test::write_file(victim, "precious");
  ::chmod(victim.c_str(), 0640);
  std::filesystem::create_symlink(victim, downloads() / "file.bin.tov.json");

  Console get({"get", url("/file.bin"), "-o", downloads().string()});
  ASSERT_EQ(get.wait(), 0) << get.err();
  EXPECT_EQ(read_file(victim), "precious");
  struct stat st {};
  ASSERT_EQ(::stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(std::filesystem::is_symlink(downloads() / "file.bin.tov.json"));
  EXPECT_EQ(sha256_hex(read_file(downloads() / "file (1).bin")), sha256_hex(content_));
}

// Releases a latch when it goes, so that a server thread held on it ends
// before its server does, whatever the test's outcome.
struct ReleaseOnExit {
  test::Latch& latch;
  ~ReleaseOnExit() { latch.release(); }
};

// One process at a time works on a download. While a resume holds it (its
// server holds the answer), a second resume of the same state file, or a
// get to the same file, ends at once with a clear error and changes
// nothing; the first then finishes the file.
TEST_F(ConsoleGet, OneProcessAtATimeWorksOnADownload) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<std::vector<std::string>(const fs::path& state, const fs::path& target,
                                           const std::string& from)>
        second;
    std::size_t second_asks; // requests the second program sends before it gives up
  };
  const Case cases[] = {
      {"a second resume",
       [](const fs::path& state, const fs::path&, const std::string&) {
         return std::vector<std::string>{"resume", state.string(), "--direct"};
       },
       0},
      {"a get to the same file",
       [](const fs::path&, const fs::path& target, const std::string& from) {
         return std::vector<std::string>{"get", from, "-o", target.string(), "--direct"};
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::Latch asked;
    test::Latch go;
    std::atomic<bool> first_request{true};
    test::RecordingServer server([&](test::RecordingServer::Exchange& exchange) {
      if (first_request.exchange(false)) {
        asked.release();
        go.wait(std::chrono::seconds(60));
      }
      test::answer_range(exchange, content_);
    });
    ReleaseOnExit release{go};

    // A download stopped before its first byte.
    const fs::path target = downloads() / "held.bin";
    const fs::path state = state::state_path(target);
    const std::string from = server.base() + "/held.bin";
    test::write_file(target.string() + ".tov.part", std::string(content_.size(), '\0'));
    const auto address = url::Url::parse(from).value();
    ASSERT_TRUE(state::save_resume_state(state::ResumeState{.url = address,
                                                            .final_url = address,
                                                            .dest = target,
                                                            .size = content_.size(),
                                                            .segments = {{0, 0, content_.size()}}},
                                         state));

    Console first({"resume", state.string(), "-c", "1", "--direct"});
    ASSERT_TRUE(asked.wait(std::chrono::seconds(30))) << first.err();
    const std::string state_before = read_file(state);
    const std::string part_before = sha256_hex(read_file(target.string() + ".tov.part"));

    const auto started = std::chrono::steady_clock::now();
    Console second(c.second(state, target, from));
    EXPECT_EQ(second.wait(10s), 1) << second.out();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(second.err(), "Error: already being downloaded by another process: " + target.string() + "\n");
    EXPECT_EQ(read_file(state), state_before);
    EXPECT_EQ(sha256_hex(read_file(target.string() + ".tov.part")), part_before);
    EXPECT_EQ(server.requests().size(), 1 + c.second_asks);

    go.release();
    ASSERT_EQ(first.wait(), 0) << first.err();
    EXPECT_EQ(sha256_hex(read_file(target)), sha256_hex(content_));
    EXPECT_FALSE(fs::exists(state));
    EXPECT_FALSE(fs::exists(target.string() + ".tov.part"));
    fs::remove(target);
  }
}

// A server that refuses SIZE and breaks the transfer off half-way with 426:
// the download fails with that reply and, having no state to resume from,
// leaves no part file behind; the same server, whole again, gives the file.
TEST_F(ConsoleGet, AnFtpTransferBrokenOffIsNoSavedFile) {
  test::FtpScript script{.file = content_,
                         .size = false,
                         .cut_at = content_.size() / 2,
                         .closing = "426 Connection closed; transfer aborted."};
  test::ScriptedFtpServer server(script);
  Console get({"get", server.url("file.bin"), "-o", downloads().string(), "--direct"});
  EXPECT_EQ(get.wait(), 1) << get.out();
  EXPECT_EQ(get.out().find("saved"), std::string::npos) << get.out();
  EXPECT_EQ(get.err(), "Error: the FTP server answered 426 Connection closed; transfer aborted.\n");
  EXPECT_FALSE(std::filesystem::exists(downloads() / "file.bin"));
  EXPECT_FALSE(std::filesystem::exists(downloads() / "file.bin.tov.part"));
  EXPECT_FALSE(std::filesystem::exists(downloads() / "file.bin.tov.json"));

  script.cut_at.reset();
  script.closing = "226 Transfer complete.";
  server.set_script(script);
  std::filesystem::create_directories(downloads() / "again");
  Console again({"get", server.url("file.bin"), "-o", (downloads() / "again").string(), "--direct"});
  ASSERT_EQ(again.wait(), 0) << again.err();
  EXPECT_EQ(sha256_hex(read_file(downloads() / "again" / "file.bin")), sha256_hex(content_));
}

// A sign-in written in the address reaches its own server, and no other:
// not a server the first one sends the download on to on another port.
TEST_F(ConsoleGet, TheAddressesSignInGoesToItsOwnServerAlone) {
  const auto header = [](std::string_view request) {
    const auto at = request.find("\r\nAuthorization: ");
    if (at == std::string_view::npos)
      return std::string();
    const auto from = at + 17;
    return std::string(request.substr(from, request.find("\r\n", from) - from));
  };
  test::RecordingServer other([&](test::RecordingServer::Exchange& exchange) {
    exchange.send(fmt::format("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nother"));
    exchange.close();
  });
  test::RecordingServer own([&](test::RecordingServer::Exchange& exchange) {
    if (exchange.request.find(" /away ") != std::string::npos)
      exchange.send(
          fmt::format("HTTP/1.1 302 Found\r\nLocation: {}/o.bin\r\nContent-Length: 0\r\n\r\n", other.base()));
    else
      exchange.send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nmine");
    exchange.close();
  });
  const std::string sign_in = fmt::format("http://d%40ve:p%3Aw@127.0.0.1:{}", own.port());
  Console get({"get", sign_in + "/mine.bin", "-o", downloads().string()});
  ASSERT_EQ(get.wait(), 0) << get.err();
  EXPECT_EQ(read_file(downloads() / "mine.bin"), "mine");
  Console moved({"get", sign_in + "/away", "-o", (downloads() / "o.bin").string()});
  ASSERT_EQ(moved.wait(), 0) << moved.err();
  EXPECT_EQ(read_file(downloads() / "o.bin"), "other");
  for (const std::string& request : own.requests())
    EXPECT_EQ(header(request), "Basic ZEB2ZTpwOnc=") << request; // d@ve:p:w
  ASSERT_FALSE(other.requests().empty());
  for (const std::string& request : other.requests())
    EXPECT_EQ(header(request), "") << request;
}

// A small drive keeps a small part of itself free, not 128 MiB: a 3 MB file
// fits on a 16 MB drive; where it does not fit, the error tells the drive's
// real free bytes and what is kept free.
TEST_F(ConsoleGet, ASmallDriveTakesAFileThatFitsAndTellsItsRealFreeSpace) {
  std::string why;
  auto roomy = test::SmallFs::mount(16 << 20, why);
  if (!roomy)
    GTEST_SKIP() << why;
  Console get({"get", url("/file.bin"), "-o", roomy->path().string()});
  ASSERT_EQ(get.wait(), 0) << get.err();
  EXPECT_EQ(sha256_hex(read_file(*roomy / "file.bin")), sha256_hex(content_));

  auto tight = test::SmallFs::mount(3 << 20, why);
  ASSERT_TRUE(tight) << why;
  Console refused({"get", url("/file.bin"), "-o", tight->path().string()});
  EXPECT_EQ(refused.wait(), 1);
  EXPECT_EQ(refused.err(),
            "Error: not enough disk space: 3.00 MB needed, 3.00 MB free (48.0 KB are kept free)\n");
  EXPECT_FALSE(fs::exists(*tight / "file.bin"));
}

// The main program's pid among the launcher's children; -1 when none.
pid_t child_of(pid_t parent) {
  for (const test::ProcessStat& process : test::all_processes())
    if (process.parent == parent)
      return process.pid;
  return -1;
}

// Gone, or a zombie nobody has reaped yet.
bool ended(pid_t pid) {
  const auto process = test::process_stat(pid);
  return !process || process->state == 'Z';
}

TEST_F(ConsoleGet, KillingTheLauncherEndsTheDownload) {
  Console get({"get", url("/slow/file.bin"), "-o", downloads().string(), "-c", "2"});
  test::wait_until([&] { return get.out().find("% ") != std::string::npos; }); // under way
  pid_t program = child_of(get.pid());
  ASSERT_GT(program, 0);
  ASSERT_EQ(::kill(get.pid(), SIGKILL), 0);
  auto killed = std::chrono::steady_clock::now();
  test::wait_until([&] { return ended(program); }, 5s);
  auto took = std::chrono::steady_clock::now() - killed;
  EXPECT_TRUE(ended(program));
  EXPECT_LT(took, 1500ms);
}

// A stop of a download that nothing can continue (the server gave no size,
// so no state was kept) says so, and names no state file to resume from.
TEST_F(ConsoleGet, AStopWithNothingKeptNamesNoStateFile) {
  std::atomic<bool> done{false};
  std::atomic<std::size_t> sent{0};
  test::RecordingServer endless([&](test::RecordingServer::Exchange& exchange) {
    // No length: one stream, which keeps coming until the client goes.
    if (!exchange.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"))
      return;
    const std::string piece(16 * 1024, 'x');
    while (!done && exchange.send(piece)) {
      ++sent;
      std::this_thread::sleep_for(20ms);
    }
    exchange.close();
  });
  const struct {
    const char* name;
    bool json;
    std::string ends;
  } cases[] = {
      {"text", false, "\nstopped; nothing was kept to continue from\n"},
      {"json", true, "\n{\"event\":\"paused\",\"state\":null}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = downloads() / c.name;
    fs::create_directories(folder);
    std::vector<std::string> args{"get", endless.base() + "/stream.bin", "-o", folder.string()};
    if (c.json)
      args.insert(args.begin(), "--json");
    Console get(args);
    // Under way: the watch is up and bytes have arrived.
    const std::size_t before = sent;
    ASSERT_TRUE(test::wait_until([&] { return sent >= before + 8 && !get.out().empty(); })) << get.err();
    get.interrupt();
    ASSERT_EQ(get.wait(), 0) << get.err();
    const std::string out = get.out();
    EXPECT_TRUE(out.ends_with(c.ends)) << out;
    EXPECT_EQ(out.find("continue with"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(folder / "stream.bin.tov.json"));
  }
  done = true;
}

} // namespace
} // namespace tov::cli
