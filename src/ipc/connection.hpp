#pragma once
// One connection of the automation channel once its peer has shown the token
// (server.hpp): read the rest of the request line, screen it, hand the
// request to the application through the automation queue and write the one
// answer line: the application's answer, or "gone", "denied", "too-large",
// "timeout" or "pending" (answer_words.hpp).
//
// Limits: 250 ms per read, 3 s for the whole line from the connection's
// accept, 2,101,248 bytes per line (line feed not counted), 2 s for the
// application's answer, 3 s for writing the answer; after "too-large" up to
// 8,404,991 bytes or 1 s are drained so that the peer reads the answer
// rather than a reset.
//
// Threads: runs on the connection's own thread ("tov-ipc-conn"); blocks it
// for at most about 9 s, less once `stopping` is set and the socket shut
// down. The wake hook may be called from several connection threads at once.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

#include "ipc/line_reader.hpp"
#include "ipc/queue.hpp"

namespace tov::ipc {

// Makes the application run its next logic step soon; carries nothing.
using WakeHook = std::function<void()>;

inline constexpr std::size_t k_max_drain = 0x803FFF;
inline constexpr std::chrono::milliseconds k_read_wait{250};
inline constexpr std::chrono::milliseconds k_line_time{3000};
inline constexpr std::chrono::milliseconds k_drain_time{1000};
inline constexpr std::chrono::milliseconds k_answer_wait{2000};
// For a request the application has taken up: its answer is written in that
// pass, however long the list it describes.
inline constexpr std::chrono::milliseconds k_answer_taken_wait{30000};
inline constexpr std::chrono::milliseconds k_write_time{3000};

struct Served {
  int fd = -1;
  LineReader reader;                           // what was read before the hand-over
  std::chrono::steady_clock::time_point since; // the accept
  std::string_view token;
  const QueueSender* queue = nullptr;
  const WakeHook* wake = nullptr;
  const std::atomic<bool>* stopping = nullptr; // set by the server as it ends
};

// Serves the connected socket to its end. Reports nothing; the caller
// closes the socket afterwards.
void serve_connection(Served served);

// Writes `text` and a line feed within k_write_time; a peer that does not
// read is given up. False when not all of it was written.
bool write_answer(int fd, std::string_view text);

} // namespace tov::ipc
