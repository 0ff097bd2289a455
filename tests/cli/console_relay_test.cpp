// The relay that carries a helper's traffic when downloads are bound to an
// adapter, as a user meets it: `tolvane-cli gallery-get --adapter NAME`
// points gallery-dl (a stand-in that only notes its proxy) at the relay.
// The program runs as an unprivileged user so that its number of threads
// can be capped while it runs; nothing is sent through the adapter.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "console.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace tov::cli {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_file;
using test::write_file;

constexpr const char* k_nobody = "65534";

// A connected adapter other than the loopback one, by its name.
std::optional<std::string> connected_non_loopback_adapter() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/sys/class/net", ec)) {
    const std::string name = entry.path().filename().string();
    if (name != "lo" && read_file(entry.path() / "operstate").starts_with("up"))
      return name;
  }
  return std::nullopt;
}

// What the relay answers on one connection, read to its end.
std::string relay_answer(std::uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char chunk[4096];
    for (ssize_t got; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
      answer.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return answer;
}

// The main program that the launcher started beside itself.
std::optional<pid_t> main_program_of(pid_t parent) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string stat = read_file(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
      continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
      return static_cast<pid_t>(std::stoi(entry.path().filename().string()));
  }
  return std::nullopt;
}

// Sets the soft cap on the threads of `pid`'s user, as that user (who may
// lower it and raise it again up to the hard cap, which it has from here).
bool cap_program_threads(pid_t pid, const std::string& soft) {
  rlimit now{};
  if (::getrlimit(RLIMIT_NPROC, &now) != 0)
    return false;
  const std::string value =
      fmt::format("--nproc={}:{}", soft == "hard" ? std::to_string(now.rlim_max) : soft, now.rlim_max);
  auto run = test::run_program({"/usr/bin/setpriv", std::string("--reuid=") + k_nobody,
                                std::string("--regid=") + k_nobody, "--clear-groups", "/usr/bin/prlimit",
                                "--pid", std::to_string(pid), value});
  EXPECT_EQ(run.code, 0) << value << ": " << run.err;
  return run.code == 0;
}

TEST(ConsoleRelay, AConnectionTheRelayHasNoThreadForIsAnsweredWithTheReason) {
  const auto adapter = connected_non_loopback_adapter();
  if (!adapter || ::access("/usr/bin/setpriv", X_OK) != 0 || ::access("/usr/bin/prlimit", X_OK) != 0 ||
      ::geteuid() != 0)
    GTEST_SKIP() << "needs a connected adapter besides lo, setpriv and prlimit, and root to change users";
  // The console runs as another user: the programs of this build must be
  // open to it (a build inside a folder only root may enter is not).
  const fs::path app = fs::path(Console::program()).parent_path() / "tolvane";
  if (test::run_program({"/usr/bin/setpriv", std::string("--reuid=") + k_nobody,
                         std::string("--regid=") + k_nobody, "--clear-groups", "/usr/bin/test", "-x",
                         app.string()})
          .code != 0)
    GTEST_SKIP() << app << " is not open to another user";
  test::TempDir dir;
  const fs::path data = dir / "data", home = dir / "home", noted = dir / "proxy.txt";
  fs::create_directories(data / "tools");
  fs::create_directories(home);
  write_file(dir / "gallery-dl", fmt::format("#!/bin/sh\nprintenv HTTP_PROXY > {}.part && mv {}.part {}\n"
                                             "exec sleep 60\n",
                                             noted.string(), noted.string(), noted.string()));
  fs::permissions(dir / "gallery-dl", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
  write_file(data / "tools" / "programs.json",
             fmt::format(R"({{"gallery-dl": {{"version": "1.26.0", "exe": "{}"}}}})",
                         (dir / "gallery-dl").string()));
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);

  test::ProgramOptions options = test::with_env({{"TOV_DATA_DIR", data.string()},
                                                 {"HOME", home.string()},
                                                 {"XDG_CONFIG_HOME", (home / ".config").string()},
                                                 {"XDG_DATA_HOME", (home / ".local/share").string()},
                                                 {"XDG_CACHE_HOME", (home / ".cache").string()}});
  options.own_process_group = true;
  test::RunningProgram cli = test::start_program({"/usr/bin/setpriv", std::string("--reuid=") + k_nobody,
                                                  std::string("--regid=") + k_nobody, "--clear-groups",
                                                  Console::program(), "gallery-get", "--adapter", *adapter,
                                                  "-o", (dir / "out").string(), "http://127.0.0.1:9/gallery"},
                                                 options);
  for (int i = 0; i < 600 && !fs::exists(noted); ++i)
    std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(fs::exists(noted)) << cli.err_so_far();
  const std::string proxy = read_file(noted);
  const std::uint16_t port = static_cast<std::uint16_t>(std::stoi(proxy.substr(proxy.rfind(':') + 1)));
  const auto program = main_program_of(cli.pid());
  ASSERT_TRUE(program) << proxy;

  ASSERT_TRUE(cap_program_threads(*program, "1"));
  const std::string refused =
      relay_answer(port, "GET http://127.0.0.1:9/ HTTP/1.1\r\nHost: 127.0.0.1:9\r\n\r\n");
  ASSERT_TRUE(cap_program_threads(*program, "hard"));
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 503 the relay has no thread for this connection: ")) << refused;
  EXPECT_NE(refused.find("Connection: close\r\n"), std::string::npos) << refused;

  // The relay lives on and serves the next connection.
  const std::string next =
      relay_answer(port, "GET http://127.0.0.1:9/ HTTP/1.1\r\nHost: 127.0.0.1:9\r\n\r\n");
  EXPECT_TRUE(next.starts_with("HTTP/1.1 407 Proxy Authentication Required\r\n")) << next;

  cli.signal_group(SIGINT);
  EXPECT_TRUE(cli.wait_for(60s)) << cli.err_so_far();
}

} // namespace
} // namespace tov::cli
