#pragma once
// The host's life when a browser starts it: one framed message in, exactly
// one framed reply out, until the browser closes the input. A message never
// ends the loop; only a failure of the browser's streams does.
//
// Threads: the host's one thread.

#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "nmhost/handover.hpp"
#include "nmhost/message.hpp"
#include "nmhost/reply.hpp"

namespace tov::nmhost {

// Success when the input ended between two messages.
Result<void> host_loop(int in_fd, int out_fd, const StartWaits& waits);

// The reply to one frame's body (the marker and the log are updated on the way).
Reply handle_body(std::string_view body, const StartWaits& waits);

} // namespace tov::nmhost
