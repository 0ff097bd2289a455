#pragma once
// One connection of the automation channel: read one request line, screen it,
// check the token, hand the request to the application through the automation
// queue and write one answer line ("ok", "gone", "denied", "too-large",
// "timeout" or the application's answer).
//
// Limits: 250 ms per read, 3 s for the whole line, 2,101,248 bytes per line
// (line feed not counted), 2 s for the application's answer; after
// "too-large" up to 8,404,991 bytes or 1 s are drained so that the peer
// reads the answer rather than a reset.
//
// Threads: runs on the connection's own thread ("tov-ipc-conn"); blocks it
// for at most about 4 s. The wake hook may be called from several
// connection threads at once.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

#include "ipc/queue.hpp"

namespace tov::ipc {

// Makes the application run its next logic step soon; carries nothing.
using WakeHook = std::function<void()>;

inline constexpr std::size_t k_max_line = 0x201000;
inline constexpr std::size_t k_max_drain = 0x803FFF;
inline constexpr std::chrono::milliseconds k_read_wait{250};
inline constexpr std::chrono::milliseconds k_line_time{3000};
inline constexpr std::chrono::milliseconds k_drain_time{1000};
inline constexpr std::chrono::milliseconds k_answer_wait{2000};

// Serves the connected socket `fd` to its end. Reports nothing; the caller
// closes the socket afterwards.
void serve_connection(int fd, std::string_view token, const QueueSender& queue, const WakeHook& wake);

} // namespace tov::ipc
