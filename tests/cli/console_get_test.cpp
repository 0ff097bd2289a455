// `get` and `resume` as a user runs them: the real program in command-line
// mode against a real nginx on 127.0.0.1, with Ctrl+C sent to the process
// group and the download continued from its state file.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "support/nginx.hpp"
#include "support/program.hpp"
#include "support/scripted_ftp_server.hpp"
#include "support/sha256.hpp"
#include "support/temp_dir.hpp"

namespace tov::cli {
namespace {

using namespace std::chrono_literals;

using test::read_file;

using test::sha256_hex;

// `tolvane-cli` as a shell starts it: in a process group of its own, its
// output in files.
class Console {
public:
  explicit Console(std::vector<std::string> args) : program_(start(std::move(args))) {}

  // The exit code; -1 when it did not end within the time.
  int wait(std::chrono::seconds limit = 120s) {
    if (done_)
      return done_->code;
    done_ = program_.wait_for(limit);
    return done_ ? done_->code : -1;
  }
  void interrupt() const { program_.signal_group(SIGINT); }
  pid_t pid() const { return program_.pid(); }
  std::string out() const { return done_ ? done_->out : program_.out_so_far(); }
  std::string err() const { return done_ ? done_->err : program_.err_so_far(); }

private:
  static test::RunningProgram start(std::vector<std::string> args) {
    args.insert(args.begin(), std::string(TOV_BIN_DIR) + "/tolvane-cli");
    test::ProgramOptions options;
    options.own_process_group = true;
    return test::start_program(args, options);
  }

  test::RunningProgram program_;
  std::optional<test::ProgramRun> done_;
};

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

TEST_F(ConsoleGet, CtrlCPausesThenResumeFinishes) {
  Console get({"get", url("/slow/file.bin"), "-o", downloads().string(), "-c", "2"});
  for (int i = 0; i < 500 && get.out().find("% ") == std::string::npos; ++i)
    std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(1s);
  get.interrupt();
  ASSERT_EQ(get.wait(), 0) << get.err();
  std::string state = (downloads() / "file.bin.tov.json").string();
  EXPECT_NE(get.out().find("pausing\u2026\n"), std::string::npos) << get.out();
  EXPECT_TRUE(get.out().ends_with("paused. continue with:\n  tolvane-cli resume \"" + state + "\"\n"))
      << get.out();
  ASSERT_TRUE(std::filesystem::exists(state));
  EXPECT_TRUE(std::filesystem::exists(downloads() / "file.bin.tov.part"));

  Console resume({"resume", state});
  ASSERT_EQ(resume.wait(), 0) << resume.err();
  EXPECT_EQ(sha256_hex(read_file(downloads() / "file.bin")), sha256_hex(content_));
  EXPECT_FALSE(std::filesystem::exists(state));
}

// A server that refuses SIZE and breaks the transfer off half-way with 426:
// the download fails with that reply and keeps what came; the same server,
// whole again, gives the file.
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
  EXPECT_EQ(read_file(downloads() / "file.bin.tov.part"), content_.substr(0, content_.size() / 2));

  script.cut_at.reset();
  script.closing = "226 Transfer complete.";
  server.set_script(script);
  std::filesystem::create_directories(downloads() / "again");
  Console again({"get", server.url("file.bin"), "-o", (downloads() / "again").string(), "--direct"});
  ASSERT_EQ(again.wait(), 0) << again.err();
  EXPECT_EQ(sha256_hex(read_file(downloads() / "again" / "file.bin")), sha256_hex(content_));
}

// The main program's pid among the launcher's children; -1 when none.
pid_t child_of(pid_t parent) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line))
      continue;
    // pid (comm) state ppid ...: comm may hold spaces, so read after its ')'.
    auto close = line.rfind(')');
    if (close == std::string::npos)
      continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent)
      return static_cast<pid_t>(std::stol(entry.path().filename().string()));
  }
  return -1;
}

// Gone, or a zombie nobody has reaped yet.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return true;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST_F(ConsoleGet, KillingTheLauncherEndsTheDownload) {
  Console get({"get", url("/slow/file.bin"), "-o", downloads().string(), "-c", "2"});
  for (int i = 0; i < 500 && get.out().find("% ") == std::string::npos; ++i)
    std::this_thread::sleep_for(20ms);
  pid_t program = child_of(get.pid());
  ASSERT_GT(program, 0);
  ASSERT_EQ(::kill(get.pid(), SIGKILL), 0);
  auto killed = std::chrono::steady_clock::now();
  while (!ended(program) && std::chrono::steady_clock::now() - killed < 5s)
    std::this_thread::sleep_for(10ms);
  auto took = std::chrono::steady_clock::now() - killed;
  EXPECT_TRUE(ended(program));
  EXPECT_LT(took, 1500ms);
}

} // namespace
} // namespace tov::cli
