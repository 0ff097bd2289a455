#pragma once
// A real window manager (Debian's openbox) on a test's private X server, for
// the tests of windows that ask the window manager to move, resize, maximize
// or minimize them. Counts as started once it has claimed the screen
// (_NET_SUPPORTING_WM_CHECK on the root window); ended with the object.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/child.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"

namespace tov::test {

class WindowManager {
public:
  explicit WindowManager(const std::string& display) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("DISPLAY", display.c_str(), 1);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid_ < 0)
      return;
    const std::string probe = "xprop -display " + display + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null";
    running_ = wait_until([&] { return output_of(probe).find("window id") != std::string::npos; },
                          std::chrono::seconds(20));
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager() { end_child(pid_); }

  bool running() const { return running_; }

private:
  pid_t pid_ = -1;
  bool running_ = false;
};

} // namespace tov::test
