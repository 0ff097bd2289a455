#pragma once
// A private X server for window tests: Xvfb on a display number it picks
// itself (-displayfd), so parallel tests never collide. The display counts
// as started only once a client has opened it (xdpyinfo), so a program
// started next never finds it not yet answering. Ended with the object.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "support/child.hpp"
#include "support/command_output.hpp"

namespace tov::test {

class Xvfb {
public:
  // `screen` as Xvfb takes it: WIDTHxHEIGHTxDEPTH.
  explicit Xvfb(const std::string& screen = "1280x800x24") {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
      return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 3); // dup2 clears close-on-exec on the copy
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               // No reset when the last client leaves (the probe below is
               // one): a client that connects during a reset is refused.
               "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c = 0;
    // Xvfb writes the number and a newline once it listens.
    while (::poll(&wait, 1, 30'000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    ::close(fds[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
      return;
    const std::string probe = "xdpyinfo -display :" + number + " >/dev/null 2>&1";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::system(probe.c_str()) != 0) {
      if (std::chrono::steady_clock::now() > give_up)
        return;
      ::usleep(50'000);
    }
    display_ = ":" + number;
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb() { stop(); }

  // ":N", or none when it did not start.
  const std::optional<std::string>& display() const { return display_; }

  // Runs xdotool with `args` (a shell word list) on this display; what it
  // prints is dropped.
  void xdotool(std::string_view args) const {
    if (display_)
      (void)output_of(fmt::format("DISPLAY={} xdotool {} 2>&1", *display_, args));
  }

  // What an X client that takes -display (xwininfo, xprop) prints for
  // `args` (a shell word list) on this display, its errors included.
  std::string client_output(std::string_view tool, std::string_view args) const {
    if (!display_)
      return {};
    return output_of(fmt::format("{} -display {} {} 2>&1", tool, *display_, args));
  }

  // The id ("0x...") of a window titled `title` on this display, if the
  // server has one.
  std::optional<std::string> window_titled(std::string_view title) const {
    std::string quoted;
    for (char c : title) {
      if (std::string_view(R"(\^$.|?*+()[]{})").find(c) != std::string_view::npos)
        quoted += '\\';
      quoted += c;
    }
    const std::string tree = client_output("xwininfo", "-root -tree");
    std::smatch match;
    if (std::regex_search(tree, match, std::regex("(0x[0-9a-f]+) \"" + quoted + "\"")))
      return match[1].str();
    return std::nullopt;
  }

  void stop() {
    if (pid_ <= 0)
      return;
    end_child(pid_);
    pid_ = -1;
  }

private:
  pid_t pid_ = -1;
  std::optional<std::string> display_;
};

} // namespace tov::test
