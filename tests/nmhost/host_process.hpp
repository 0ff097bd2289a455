#pragma once
// The real tolvane-nmhost started as a browser starts it: arguments, then
// frames over its standard input and output (a 32-bit native-order length
// and the JSON), its standard error kept for the end.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace tov::nmhost::test {

inline const std::filesystem::path k_host = std::filesystem::path(TOV_BIN_DIR) / "tolvane-nmhost";
inline const std::string k_chrome_origin = "chrome-extension://kfmgdbgljhlbkicghhmgpdkajkeocgpa/";

// A frame's bytes: length in this machine's order, then the body.
inline std::string frame(std::string_view body) {
  auto length = static_cast<std::uint32_t>(body.size());
  std::string bytes(reinterpret_cast<const char*>(&length), sizeof length);
  return bytes.append(body);
}

class HostProcess {
public:
  HostProcess(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env,
              std::filesystem::path program = k_host) {
    int in[2];
    int out[2];
    ::pipe2(in, O_CLOEXEC);
    ::pipe2(out, O_CLOEXEC);
    err_file_ = err_dir_ / "stderr";
    pid_ = ::fork();
    if (pid_ == 0) {
      int err = ::open(err_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err, 2);
      // An empty value takes the variable away.
      for (const auto& [name, value] : env)
        if (value.empty())
          ::unsetenv(name.c_str());
        else
          ::setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (auto& arg : args)
        argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_host_ = in[1];
    from_host_ = out[0];
  }
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;
  ~HostProcess() {
    close_input();
    if (from_host_ >= 0)
      ::close(from_host_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // False when the host no longer reads.
  bool send_raw(std::string_view bytes) {
    std::signal(SIGPIPE, SIG_IGN);
    while (!bytes.empty()) {
      ssize_t n = ::write(to_host_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool send(const nlohmann::ordered_json& message) { return send_raw(frame(message.dump())); }

  // The next reply frame's body; none when the host closed its output or
  // wrote nothing within the limit.
  std::optional<std::string> read_reply(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    char length_bytes[4];
    if (!read_exactly(length_bytes, 4, limit))
      return std::nullopt;
    std::uint32_t length;
    std::memcpy(&length, length_bytes, 4);
    std::string body(length, '\0');
    if (!read_exactly(body.data(), length, limit))
      return std::nullopt;
    return body;
  }
  // The reply parsed (null when there is none or it is no JSON).
  nlohmann::ordered_json reply(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto body = read_reply(limit);
    if (!body)
      return nullptr;
    return nlohmann::ordered_json::parse(*body, nullptr, false);
  }
  nlohmann::ordered_json ask(const nlohmann::ordered_json& message) {
    send(message);
    return reply();
  }

  void close_input() {
    if (to_host_ >= 0)
      ::close(to_host_);
    to_host_ = -1;
  }

  // Closes the input and waits for the end: the exit code (-1 when it did not end).
  int finish(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    close_input();
    int status = 0;
    bool ended = tov::test::wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!ended)
      return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string err() const { return tov::test::read_file(err_file_); }

private:
  bool read_exactly(char* out, std::size_t want, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t got = 0;
    while (got < want) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        return false;
      pollfd wait{from_host_, POLLIN, 0};
      if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
        continue;
      ssize_t n = ::read(from_host_, out + got, want - got);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  tov::test::TempDir err_dir_;
  std::filesystem::path err_file_;
  pid_t pid_ = -1;
  int to_host_ = -1;
  int from_host_ = -1;
};

} // namespace tov::nmhost::test
