// What `get` says when it cannot download, each condition made for real: a
// file where the folder must be, a name or a path over Linux's limits, a
// drive without the room, a folder the user may not write, a header line
// longer than the client takes, a refused or endless redirect, a partial
// answer without its range, a file that changes on the server mid-download. Every sentence must be true on
// Linux and name the path, the limit or the figures it is about.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "console.hpp"
#include "engine/core/disk.hpp"
#include "support/nginx.hpp"
#include "support/program.hpp"
#include "support/recording_server.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace tov::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Answers by path: a header line over libcurl's 100 KB, a redirect to an FTP
// address, redirects without end, a partial answer without Content-Range.
void misbehave(test::RecordingServer::Exchange& exchange) {
  const std::string& request = exchange.request; // "GET /path HTTP/1.1..."
  const std::size_t start = request.find(' ') + 1;
  const std::string path = request.substr(start, request.find(' ', start) - start);
  if (path == "/long-header") {
    exchange.send("HTTP/1.1 200 OK\r\nX-Long: " + std::string(200 * 1024, 'a') +
                  "\r\nContent-Length: 2\r\n\r\nhi");
  } else if (path == "/to-ftp") {
    exchange.send("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x.bin\r\nContent-Length: 0\r\n\r\n");
  } else if (path.starts_with("/loop/")) {
    const int hop = std::stoi(path.substr(6));
    exchange.send(
        fmt::format("HTTP/1.1 302 Found\r\nLocation: /loop/{}\r\nContent-Length: 0\r\n\r\n", hop + 1));
  } else if (path == "/no-range") {
    exchange.send("HTTP/1.1 206 Partial Content\r\nContent-Length: 10\r\n\r\n0123456789");
  } else {
    exchange.send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  }
}

// `get` to `output` fails with `text`.
struct OutputCase {
  const char* name;
  fs::path output;
  std::string text;
};

class ConsoleGetErrors : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(nginx_.root());
    test::write_file(nginx_.root() / "file.bin", std::string(1000, 'x'));
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
  }

  std::string file_url() const { return fmt::format("http://127.0.0.1:{}/file.bin", nginx_.port()); }

  // The program with `args` must end with exit code 1 and the one line
  // "Error: " + `text` on its standard error.
  void expect_error(const std::vector<std::string>& args, const std::string& text) {
    Console get(args);
    EXPECT_EQ(get.wait(), 1) << get.out();
    EXPECT_EQ(get.err(), "Error: " + text + "\n");
  }

  test::TempDir dir_;
  test::Nginx nginx_{dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
    })"};
  test::RecordingServer server_{misbehave};
};

TEST_F(ConsoleGetErrors, FoldersAndPathsSayWhatIsWrongWithThem) {
  const fs::path plain = dir_ / "plain";
  test::write_file(plain, "x");
  fs::path deep = dir_.path();
  while (deep.native().size() <= 4095) // mkdir refuses the last one
    deep /= std::string(250, 'd');
  const std::string name_limit =
      "(a name may have at most 255 bytes, and the part file adds 9 to the file's)";
  const std::string path_limit = "(a path may have at most 4095 bytes, and the part file adds 9)";
  // A pipe of the test's own stands for every file that is no file: the
  // system's devices are not the test's to write beside.
  const fs::path pipe = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const OutputCase cases[] = {
      {"a file where the folder must be", plain / "x.bin",
       fmt::format("the folder {} is not available ({} is a file, not a folder)", plain.string(),
                   plain.string())},
      {"a file above the folder", plain / "sub" / "x.bin",
       fmt::format("the folder {}/sub is not available ({} is a file, not a folder)", plain.string(),
                   plain.string())},
      // Its zero bytes free are no full disk: no file can be made there.
      {"a folder of the kernel's", "/proc/self",
       "the folder /proc/self is not available (Read-only file system)"},
      // A download is renamed into place: it would take the pipe's name.
      {"a pipe", pipe, pipe.string() + " is a pipe, not a file or a folder to save in"},
      {"a file name over NAME_MAX", dir_ / std::string(300, 'n'),
       fmt::format("the path is too long for Linux: {}/{} {}", dir_.path().string(), std::string(300, 'n'),
                   name_limit)},
      {"a folder name over NAME_MAX", dir_ / std::string(300, 'f') / "x.bin",
       fmt::format("the path is too long for Linux: {}/{} {}", dir_.path().string(), std::string(300, 'f'),
                   name_limit)},
      {"a path over PATH_MAX", deep / "x.bin",
       fmt::format("the path is too long for Linux: {} {}", deep.string(), path_limit)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_error({"get", file_url(), "-o", c.output.string()}, c.text);
  }
}

// A proxy that cannot be reached is named as the proxy, not told as the
// server the download is for.
TEST_F(ConsoleGetErrors, AnUnreachableProxyIsNamed) {
  const std::uint16_t closed = test::free_port();
  Console get({"get", file_url(), "-o", (dir_ / "p.bin").string()},
              test::with_env({{"http_proxy", fmt::format("127.0.0.1:{}", closed)}}));
  EXPECT_EQ(get.wait(), 1) << get.out();
  EXPECT_TRUE(
      get.err().starts_with(fmt::format("Error: cannot connect to the proxy http://127.0.0.1:{} (", closed)))
      << get.err();
}

// A size text ("14.9 GB", "512 bytes") as bytes, with the step of its last
// shown digit.
std::pair<double, double> size_figure(const std::string& text) {
  std::istringstream in(text);
  double value = 0;
  std::string unit;
  in >> value >> unit;
  static const std::map<std::string, double> k_units{{"bytes", 1.0},          {"KB", 1024.0},
                                                     {"MB", 1048576.0},       {"GB", 1073741824.0},
                                                     {"TB", 1099511627776.0}, {"PB", 1125899906842624.0}};
  const auto found = k_units.find(unit);
  const double scale = found == k_units.end() ? 0.0 : found->second;
  const auto dot = text.find('.');
  const auto space = text.find(' ');
  const int decimals = dot == std::string::npos || dot > space ? 0 : int(space - dot - 1);
  return {value * scale, std::pow(10.0, -decimals) * scale};
}

// A drive without room for the file and the margin kept free: the figures
// are the file's size, what the drive has free and the margin kept free
// beside the file (128 MiB on a drive of 8 GiB or more).
TEST_F(ConsoleGetErrors, NoRoomSaysWhatIsNeededAndWhatIsFree) {
  struct statvfs drive {};
  ASSERT_EQ(::statvfs(dir_.path().c_str(), &drive), 0);
  const std::uint64_t free = static_cast<std::uint64_t>(drive.f_bavail) * drive.f_frsize;
  const std::uint64_t whole = static_cast<std::uint64_t>(drive.f_blocks) * drive.f_frsize;
  const std::uint64_t margin = std::min<std::uint64_t>(128ull << 20, whole / 64);
  // More than is free, less than the file system can hold: sparse, so it costs nothing.
  const std::uint64_t size = free + (1ull << 30);
  fs::resize_file(nginx_.root() / "file.bin", size);
  Console get({"get", file_url(), "-o", (dir_ / "big.bin").string()});
  EXPECT_EQ(get.wait(), 1);
  const std::string prefix = fmt::format("Error: not enough disk space: {} needed, ", disk::human_size(size));
  const std::string suffix = fmt::format(" free ({} are kept free)\n", disk::human_size(margin));
  ASSERT_TRUE(get.err().starts_with(prefix)) << get.err();
  ASSERT_TRUE(get.err().ends_with(suffix)) << get.err();
  // The free figure is the drive's as the engine saw it, some time between
  // the two readings here (other writers change the drive meanwhile): it
  // lies between them, within the text's rounding and 64 MiB.
  ASSERT_EQ(::statvfs(dir_.path().c_str(), &drive), 0);
  const std::uint64_t free_after = static_cast<std::uint64_t>(drive.f_bavail) * drive.f_frsize;
  const std::string shown_free =
      get.err().substr(prefix.size(), get.err().size() - prefix.size() - suffix.size());
  const auto [figure, step] = size_figure(shown_free);
  const double slack = step / 2 + double(64ull << 20);
  EXPECT_GE(figure, double(std::min(free, free_after)) - slack) << get.err();
  EXPECT_LE(figure, double(std::max(free, free_after)) + slack)
      << get.err() << " (free: " << disk::human_size(free) << " then " << disk::human_size(free_after) << ")";
  EXPECT_FALSE(fs::exists(dir_ / "big.bin.tov.part"));
}

// Tests run as root, whom permissions do not stop: `get` runs as "nobody".
TEST_F(ConsoleGetErrors, PermissionErrorsNameThePath) {
  const fs::path locked = dir_ / "locked";
  fs::create_directories(locked);
  ::chmod(dir_.path().c_str(), 0755); // "nobody" may pass, not write
  ::chmod(locked.c_str(), 0755);
  const fs::path report = dir_ / "report";
  fs::create_directories(report);
  ::chmod(report.c_str(), 0777);
  const OutputCase cases[] = {
      {"the part file", locked / "x.bin",
       fmt::format("disk: open {}/x.bin.tov.part: Permission denied (os error 13)", locked.string())},
      {"the folder", locked / "sub" / "x.bin",
       fmt::format("the folder {}/sub is not available (Permission denied)", locked.string())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path err = report / "err";
    int code = test::run_unprivileged([&] {
      // A checkout inside a private folder (a 0700 temporary one) hides
      // the program from "nobody": nothing to check then.
      if (::access(Console::program().c_str(), X_OK) != 0)
        return test::k_skipped;
      test::ProgramRun run = test::run_program(
          {Console::program(), "get", file_url(), "-o", c.output.string(), "--direct"}, {}, 60s);
      test::write_file(err, run.err);
      return run.code;
    });
    if (code == test::k_skipped)
      GTEST_SKIP() << "cannot give up root here, or \"nobody\" cannot reach the program";
    EXPECT_EQ(code, 1);
    EXPECT_EQ(test::read_file(err), "Error: " + c.text + "\n");
    EXPECT_FALSE(fs::exists(c.output));
  }
}

// Texts of the server's misbehaviour say what happened, not what did not.
TEST_F(ConsoleGetErrors, ServerMisbehaviourIsNamedForWhatItIs) {
  struct Case {
    const char* path;
    std::string text;
  };
  const Case cases[] = {
      {"/long-header", "network error (the server sent a header line longer than 100 KB)"},
      {"/to-ftp", "the redirect was refused (a redirect to a ftp address is not followed)"},
      {"/loop/0", "too many redirects"},
      {"/no-range", "server sent an unexpected range: a partial answer without a readable Content-Range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    expect_error({"get", server_.base() + c.path, "-o", (dir_ / "x.bin").string()}, c.text);
    EXPECT_FALSE(fs::exists(dir_ / "x.bin"));
  }
}

// A server that honours Range but not If-Range replaces the file after the
// first two requests with another of the same size: every connection after
// that gets ranges of the other version. The download fails with the file
// changed, and no byte of the other version is on disk.
TEST_F(ConsoleGetErrors, AFileThatChangesOnTheServerIsNeverSavedAsAMix) {
  const std::size_t size = 8 * 1024 * 1024;
  std::string first(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    first[i] = static_cast<char>('a' + i % 26);
  std::string second = first;
  for (char& c : second)
    c = static_cast<char>(c - 'a' + 'A');
  // A date is a validator only when the answer's own Date is later.
  const std::string date = "Date: Wed, 01 Jan 2025 00:00:00 GMT\r\n";
  const std::string modified = date + "Last-Modified: Thu, 02 Jan 2020 00:00:00 GMT\r\n";
  struct Case {
    const char* name;
    std::string first_headers;
    std::string second_headers;
  };
  const Case cases[] = {
      {"another entity tag", "ETag: \"a\"\r\n" + modified, "ETag: \"b\"\r\n" + modified},
      {"another date without an entity tag", modified,
       date + "Last-Modified: Fri, 03 Jan 2020 00:00:00 GMT\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingServer server(test::ChangingFile{{first, c.first_headers}, {second, c.second_headers}, 2});
    const fs::path target = dir_ / "changing.bin";
    expect_error({"get", server.base() + "/changing.bin", "-c", "8", "-o", target.string()},
                 "the file changed on the server");
    EXPECT_FALSE(fs::exists(target));
    const fs::path part = target.string() + ".tov.part";
    if (fs::exists(part)) {
      const std::string kept = test::read_file(part);
      ASSERT_EQ(kept.size(), size);
      std::size_t foreign = 0;
      for (std::size_t i = 0; i < size; ++i)
        foreign += kept[i] != first[i] && kept[i] != '\0';
      EXPECT_EQ(foreign, 0u) << "bytes of the second version were written";
    }
    fs::remove(part);
    fs::remove(target.string() + ".tov.json");
  }
}

} // namespace
} // namespace tov::cli
