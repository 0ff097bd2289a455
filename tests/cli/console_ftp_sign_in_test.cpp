// `resume` of an FTP download whose address carried a password: the state
// file keeps the user but never the password, so the console asks for it on
// the terminal, and without a terminal says what to do rather than only the
// server's refusal. The real console against pyftpdlib on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <fmt/format.h>

#include "console.hpp"
#include "support/ftp_servers.hpp"
#include "support/latch.hpp"
#include "support/sha256.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal.hpp"

namespace tov::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ConsoleFtpSignIn, AResumeAsksForThePasswordTheStateFileDoesNotKeep) {
  test::TempDir dir;
  const fs::path rate = dir.path() / "rate";
  std::ofstream(rate) << 200 * 1024;
  test::PyFtpd server(dir.path() / "ftp", {.user = "ann", .password = "s3cret pw", .rate_file = rate});
  std::mt19937 random(11);
  std::string content(3 * 1024 * 1024, '\0');
  for (char& c : content)
    c = static_cast<char>(random());
  std::ofstream(server.root() / "twelve.bin", std::ios::binary) << content;
  ASSERT_TRUE(server.start()) << server.output();

  const fs::path folder = dir.path() / "downloads";
  fs::create_directories(folder);
  const fs::path state = folder / "twelve.bin.tov.json";
  Console get({"get", fmt::format("ftp://ann:s3cret%20pw@127.0.0.1:{}/twelve.bin", server.port()), "-o",
               folder.string(), "-c", "2"});
  ASSERT_TRUE(test::wait_until([&] { return fs::exists(state) && !get.out().empty(); })) << get.err();
  get.interrupt();
  ASSERT_EQ(get.wait(), 0) << get.err();
  ASSERT_TRUE(get.out().ends_with(fmt::format("tolvane-cli resume \"{}\"\n", state.string()))) << get.out();
  ASSERT_EQ(test::read_file(state).find("s3cret"), std::string::npos);

  // With no one at a terminal to type it: the server's refusal and what to do.
  const auto told = [&](bool json) {
    return fmt::format("the FTP server answered 530 Authentication failed. The state file keeps no "
                       "password for ftp://ann@127.0.0.1:{}/twelve.bin: run this resume in a terminal{} and "
                       "type the password when it asks.",
                       server.port(), json ? " without --json" : "");
  };
  const struct {
    const char* name;
    bool json;
  } unattended[] = {{"text", false}, {"json", true}};
  for (const auto& c : unattended) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"resume", state.string()};
    if (c.json)
      args.insert(args.begin(), "--json");
    Console resume(args);
    EXPECT_EQ(resume.wait(), 1);
    if (c.json) {
      EXPECT_TRUE(resume.out().ends_with("\n{\"error\":\"" + told(true) + "\"}\n")) << resume.out();
    } else {
      EXPECT_EQ(resume.err(), "Error: " + told(false) + "\n") << resume.out();
    }
    EXPECT_TRUE(fs::exists(state));
  }

  // At a terminal: asked, typed without echo, and the download goes on.
  test::Terminal terminal;
  ASSERT_FALSE(terminal.slave().empty());
  test::ProgramOptions options;
  options.terminal = terminal.slave();
  Console resume({"resume", state.string()}, options);
  std::string shown;
  ASSERT_TRUE(test::wait_until([&] {
    shown += terminal.read_available();
    return shown.find("password for ftp://ann@127.0.0.1:") != std::string::npos;
  })) << shown;
  EXPECT_NE(shown.find("/twelve.bin (the state file keeps none): "), std::string::npos) << shown;
  ASSERT_TRUE(terminal.type("s3cret pw\n"));
  ASSERT_EQ(resume.wait(), 0) << resume.err();
  shown += terminal.read_available();
  EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
  EXPECT_NE(resume.out().find("\nsaved " + (folder / "twelve.bin").string()), std::string::npos)
      << resume.out();
  EXPECT_EQ(test::sha256_hex(test::read_file(folder / "twelve.bin")), test::sha256_hex(content));
  EXPECT_FALSE(fs::exists(state));
}

} // namespace
} // namespace tov::cli
