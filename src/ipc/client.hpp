#pragma once
// The client side of the automation channel: read the endpoint file, check
// that its port is still held by the program it names, send one request line
// and read one answer line.
//
// Threads: each call uses its own socket; any thread, in parallel. A call
// blocks for at most about 500 ms of connecting plus 3000 ms of reading, and
// while the program answers "busy", tries again for up to 2 s more.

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
  busy,        // every place of the running program's channel stayed taken
};
std::string_view sentence(ChannelErrorKind kind); // "not running", "refused", "busy"
// message(): "not running: no data dir", "refused: timeout\n"...
using ChannelError = ComponentError<ChannelErrorKind>;

// The answer line as received (its line feed kept; empty when the program
// closed without answering), invalid UTF-8 replaced by U+FFFD. The endpoint
// file is `endpoint` (none: no data folder). "busy" is no answer: the request
// is sent again after a short pause, and `busy` is the error once 2 s passed.
std::expected<std::string, ChannelError> send_request(const std::optional<std::filesystem::path>& endpoint,
                                                      const Envelope& envelope);
// The same through this process's data folder (endpoint_path()).
std::expected<std::string, ChannelError> send_request(const Envelope& envelope);

// Success when the running program answered "ok" or "pending" (taken, and
// carried out when it gets to it; surrounding white space ignored); any other
// answer is `refused` with that answer (an error answer's sentence alone), an
// empty one `refused` with "no answer".
std::expected<void, ChannelError> hand_over(const Envelope& envelope);

// The answer text, or the error rendered as its message.
std::string request_text(const Envelope& envelope);

} // namespace tov::ipc
