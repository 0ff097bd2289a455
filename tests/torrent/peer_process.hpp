#pragma once
// The seeding BitTorrent session the tests start (seeder.py over
// python3-libtorrent), spoken to through its standard input and output.

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tov::test {

class Seeder {
public:
  // Which transports the seeder speaks: both, or TCP only (uTP off both ways).
  enum class Transports { tcp_and_utp, tcp_only };

  // Seeds `torrent` whose files lie in `folder`; check `port()` for success.
  Seeder(const std::filesystem::path& torrent, const std::filesystem::path& folder,
         Transports transports = Transports::tcp_and_utp) {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    const std::string script = std::string(TOV_TESTS_DIR) + "/torrent/seeder.py";
    std::string python = "/usr/bin/python3";
    std::string torrent_arg = torrent.string();
    std::string folder_arg = folder.string();
    std::string transports_arg = transports == Transports::tcp_only ? "tcp" : "tcp,utp";
    char* argv[] = {python.data(),         const_cast<char*>(script.c_str()),
                    torrent_arg.data(),    folder_arg.data(),
                    transports_arg.data(), nullptr};
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = ::fdopen(to_child[1], "w");
    out_ = ::fdopen(from_child[0], "r");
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

} // namespace tov::test
