#pragma once
// The seeding BitTorrent sessions the tests start: seeder.py over
// python3-libtorrent, spoken to through its standard input and output, and
// transmission-cli, another client's engine.

#include <fcntl.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/piped_child.hpp"

extern char** environ;

namespace tov::test {

class Seeder {
public:
  // Which transports the seeder speaks: both, or TCP only (uTP off both ways).
  enum class Transports { tcp_and_utp, tcp_only };

  // Seeds `torrent` whose files lie in `folder`, listening on `port` (0: any);
  // check `port()` for success.
  Seeder(const std::filesystem::path& torrent, const std::filesystem::path& folder,
         Transports transports = Transports::tcp_and_utp, std::uint16_t port = 0) {
    const std::string transports_arg = transports == Transports::tcp_only ? "tcp" : "tcp,utp";
    pid_ = spawn_piped({"/usr/bin/python3", std::string(TOV_TESTS_DIR) + "/torrent/seeder.py",
                        torrent.string(), folder.string(), transports_arg, std::to_string(port)},
                       in_, out_);
    if (pid_ > 0) {
      const std::string first = line();
      if (first.starts_with("port "))
        port_ = static_cast<std::uint16_t>(std::stoul(first.substr(5)));
    }
  }
  Seeder(const Seeder&) = delete;
  Seeder& operator=(const Seeder&) = delete;
  ~Seeder() {
    if (in_)
      std::fclose(in_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (out_)
      std::fclose(out_);
  }

  std::uint16_t port() const { return port_; }
  std::string peer() const { return "127.0.0.1:" + std::to_string(port_); }

  // Payload bytes this seeder has sent so far.
  std::uint64_t uploaded() {
    ask("stats");
    const std::string answer = line();
    return answer.starts_with("uploaded ") ? std::stoull(answer.substr(9)) : 0;
  }
  void limit_upload(int bytes_per_second) {
    ask("limit " + std::to_string(bytes_per_second));
    (void)line();
  }

  // Stops the seeded torrent, dropping every peer, and starts it again.
  void pause() {
    ask("pause");
    (void)line();
  }
  void resume() {
    ask("resume");
    (void)line();
  }

  // Has the seeder call a peer that listens on 127.0.0.1:`port`.
  void connect(std::uint16_t port) {
    ask("connect " + std::to_string(port));
    (void)line();
  }

private:
  void ask(const std::string& command) {
    std::fputs((command + "\n").c_str(), in_);
    std::fflush(in_);
  }
  std::string line() {
    char buffer[256];
    if (!out_ || !std::fgets(buffer, sizeof buffer, out_))
      return {};
    std::string text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    return text;
  }

  pid_t pid_ = -1;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  std::uint16_t port_ = 0;
};

// transmission-cli seeding `torrent` from `folder` on 127.0.0.1 (no DHT,
// local discovery, peer exchange or port mapping), its settings and output
// in `home`. `ready()` says whether it got to seeding.
class TransmissionSeeder {
public:
  TransmissionSeeder(const std::filesystem::path& torrent, const std::filesystem::path& folder,
                     const std::filesystem::path& home)
      : port_(free_port()), log_(home / "transmission.log") {
    std::filesystem::create_directories(home / "config");
    std::ofstream(home / "config" / "settings.json")
        << "{\"bind-address-ipv4\": \"127.0.0.1\", \"bind-address-ipv6\": \"::1\", \"peer-port\": " << port_
        << ", \"peer-port-random-on-start\": false, \"port-forwarding-enabled\": false, \"dht-enabled\": "
           "false,"
           " \"lpd-enabled\": false, \"pex-enabled\": false, \"blocklist-enabled\": false,"
           " \"speed-limit-up-enabled\": false, \"ratio-limit-enabled\": false, \"rpc-enabled\": false}";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string program = "/usr/bin/transmission-cli";
    std::string config = (home / "config").string();
    std::string download = folder.string();
    std::string file = torrent.string();
    std::string g = "-g";
    std::string w = "-w";
    char* argv[] = {program.data(), g.data(), config.data(), w.data(), download.data(), file.data(), nullptr};
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // It checks the files first and then says so on its status line.
    ready_ = pid_ > 0 && wait_until([&] {
               std::ifstream in(log_);
               const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
               return text.find("Seeding") != std::string::npos;
             });
  }
  TransmissionSeeder(const TransmissionSeeder&) = delete;
  TransmissionSeeder& operator=(const TransmissionSeeder&) = delete;
  ~TransmissionSeeder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  bool ready() const { return ready_; }
  std::string peer() const { return "127.0.0.1:" + std::to_string(port_); }

private:
  std::uint16_t port_;
  std::filesystem::path log_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

} // namespace tov::test
