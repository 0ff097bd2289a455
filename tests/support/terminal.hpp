#pragma once
// A pseudo-terminal for whole-program tests: a program started with its
// slave as controlling terminal (ProgramOptions::terminal) is the terminal's
// foreground job, and keys typed here reach it as a user's do: Ctrl+C is the
// kernel's SIGINT to the whole foreground job.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tov::test {

class Terminal {
public:
  Terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
      return;
    if (const char* name = ::ptsname(master_))
      slave_ = name;
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() {
    if (master_ >= 0)
      ::close(master_);
  }

  // Empty when no terminal could be made.
  const std::filesystem::path& slave() const { return slave_; }

  // Types `keys` as if at the keyboard ("\x03" is Ctrl+C).
  bool type(std::string_view keys) const {
    return master_ >= 0 && ::write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }

  // What the program has written to the terminal since the last call,
  // without waiting.
  std::string read_available() const {
    std::string text;
    char buffer[4096];
    pollfd ready{master_, POLLIN, 0};
    while (master_ >= 0 && ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0)
        break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }

private:
  int master_ = -1;
  std::filesystem::path slave_;
};

} // namespace tov::test
