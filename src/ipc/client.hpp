#pragma once
// The client side of the automation channel: read the endpoint file, check
// that its port is still held by the program it names, send one request line
// and read one answer line.
//
// Threads: each call uses its own socket; any thread, in parallel. A call
// blocks for at most about 500 ms of connecting plus 2000 ms of reading.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "ipc/envelope.hpp"

namespace tov::ipc {

enum class ChannelErrorKind {
  not_running, // no data folder, no valid endpoint file, a stale port, no connection
  refused,     // the exchange failed, or (hand_over) the answer was not "ok"
};
std::string_view sentence(ChannelErrorKind kind); // "not running", "refused"
// message(): "not running: no data dir", "refused: timeout\n"...
using ChannelError = ComponentError<ChannelErrorKind>;

// The answer line as received (its line feed kept; empty when the program
// closed without answering), invalid UTF-8 replaced by U+FFFD. The endpoint
// file is `endpoint` (none: no data folder).
std::expected<std::string, ChannelError> send_request(const std::optional<std::filesystem::path>& endpoint,
                                                      const Envelope& envelope);
// The same through this process's data folder (endpoint_path()).
std::expected<std::string, ChannelError> send_request(const Envelope& envelope);

// Success when the running program answered "ok" (surrounding white space
// ignored); any other answer is `refused` with that answer, an empty one
// `refused` with "no answer".
std::expected<void, ChannelError> hand_over(const Envelope& envelope);

// The answer text, or the error rendered as its message.
std::string request_text(const Envelope& envelope);

} // namespace tov::ipc
