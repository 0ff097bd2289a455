/*
 * Asks for a missing password on the controlling terminal itself, so redirected standard streams
 * do not matter. ask_password() holds a QuietTerminal for the prompt and the reading; its
 * destructor brings the old terminal settings back on every return.
 */
#include "cli/password_prompt.hpp"

#include <cerrno>

#include <fcntl.h>
#include <fmt/format.h>
#include <termios.h>
#include <unistd.h>

namespace tov::cli {
namespace {

// The controlling terminal, its echo off for as long as this lives.
class QuietTerminal {
public:
  QuietTerminal() : fd_(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY)) {
    if (fd_ < 0 || ::tcgetattr(fd_, &saved_) != 0)
      return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Still echoes the line feed, so later output starts on a new line although the typed text
    // stays hidden.
    quiet.c_lflag |= ECHONL;
    // TCSAFLUSH also drops input typed before the prompt. Only success sets `quiet_`, so the
    // destructor restores nothing that was not changed.
    quiet_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~QuietTerminal() {
    if (quiet_)
      (void)::tcsetattr(fd_, TCSAFLUSH, &saved_);
    if (fd_ >= 0)
      ::close(fd_);
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

  bool usable() const { return quiet_; }
  bool write(std::string_view text) const {
    // A partial write counts as a failure.
    return ::write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // One line as typed, without its line feed; none when the terminal closed.
  std::optional<std::string> read_line() const {
    std::string line;
    char c = 0;
    for (;;) {
      // Reads single bytes, so nothing beyond the end of the line is taken. An interrupted read is
      // tried again.
      const ssize_t got = ::read(fd_, &c, 1);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        return std::nullopt;
      if (c == '\n' || c == '\r')
        return line;
      line += c;
    }
  }

private:
  int fd_;
  termios saved_{};
  bool quiet_ = false;
};

// Prompt and hint both go through here, so neither shows a password.
std::string shown(const url::Url& address) {
  return address.without_password().serialize();
}

} // namespace

bool lacks_password(const url::Url& address) {
  return (address.scheme() == "ftp" || address.scheme() == "ftps") && !address.username().empty() &&
         !address.password();
}

std::optional<url::Url> ask_password(const url::Url& address) {
  QuietTerminal terminal;
  if (!terminal.usable() ||
      !terminal.write(fmt::format("password for {} (the state file keeps none): ", shown(address))))
    return std::nullopt;
  auto typed = terminal.read_line();
  if (!typed || typed->empty())
    return std::nullopt;
  // A copy, so the caller's address stays without the password.
  url::Url signed_in = address;
  if (!signed_in.set_password(*typed))
    return std::nullopt;
  return signed_in;
}

std::string password_hint(const url::Url& address, bool json) {
  return fmt::format("The state file keeps no password for {}: run this resume in a terminal{} and type the "
                     "password when it asks.",
                     shown(address), json ? " without --json" : "");
}

} // namespace tov::cli
