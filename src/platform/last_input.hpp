#pragma once
// How long ago the user last used the computer, as the X server counts it:
// the SYNC extension's IDLETIME counter (milliseconds since the last key or
// pointer input to any program), on a display connection of its own.
//
// Threads: one object is used by one thread at a time.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace tov::platform {

class LastInput {
public:
  // The display named by DISPLAY; an error text when it cannot be opened or
  // the server has no idle counter.
  static std::expected<std::unique_ptr<LastInput>, std::string> open();
  ~LastInput();
  LastInput(const LastInput&) = delete;
  LastInput& operator=(const LastInput&) = delete;

  // Milliseconds since the last input, at most 2^32 - 1; none when the
  // server did not answer.
  std::optional<std::uint32_t> idle_ms() const;

private:
  struct Connection;
  explicit LastInput(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

} // namespace tov::platform
