#pragma once
// Handing a request to the main program over the automation channel, and
// starting the program when none runs: every delivery ends in exactly one
// reply for the extension.
//
// Threads: the host's one thread; a delivery that has to start the program
// blocks for up to StartWaits::give_up.

#include <chrono>
#include <expected>
#include <string_view>

#include "ipc/envelope.hpp"
#include "nmhost/capture.hpp"
#include "nmhost/message.hpp"
#include "nmhost/reply.hpp"

namespace tov::nmhost {

struct StartWaits {
  std::chrono::milliseconds give_up{20'000};    // after the start, whatever happens
  std::chrono::milliseconds ended_grace{5'000}; // a program that ended is given up after this
  std::chrono::milliseconds retry{100};         // between two hand-over attempts

  // The defaults; in a build with tests, "give_up_ms,ended_grace_ms" from
  // TOV_NMHOST_START_WAITS when set.
  static StartWaits from_env();
};

// The video download of a page, or the refusal reply.
std::expected<ipc::Envelope, Reply> video_page_request(const Message& message, const CaptureRules& rules,
                                                       std::string_view browser);

// Hands `request` over; when no program answers, starts it (the program
// named in "app-path" beside the host, else "tolvane" there) and retries.
// In Safari mode the program would be the application bundle around the
// host, which Linux does not have: nothing is started.
Reply deliver_request(const ipc::Envelope& request, const StartWaits& waits);

// Set once, before the host loop, when the host was started with --safari.
void set_safari_mode();

} // namespace tov::nmhost
