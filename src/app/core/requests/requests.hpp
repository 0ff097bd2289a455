#pragma once
// Requests from other programs, as the logic step takes them from the
// automation queue. Each one that carries a reply channel gets exactly one
// answer: questions (pairing, the API switch, actions on downloads and queues,
// the status list) their answer text, everything else (adds, show, exit)
// "ok" or the refusal. One gate, the automation API, stands before all of
// them but pairing, the switch itself and the remote control's phones.
//
// Threads: the application object's owner.

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/app/app.hpp"
#include "ipc/queue.hpp"

namespace tov::app {

// Whether the automation API must be on for `request`.
bool needs_automation_api(const ipc::Envelope& request);

// The answer text of a request; carries the request out. (A pause answered
// through take_requests waits for its tasks to end; this does not.)
std::string answer_request(App& app, const ipc::Envelope& request);

// A request that is no question: an address is added (without a dialog),
// "show" opens a window, "exit" asks the program to end. "ok", or the
// refusal as an error answer; "pending" when what becomes of it is decided
// later (a torrent whose files are still to be learned, a window or a
// question the user answers). No gate: the caller decides.
std::string handle_envelope(App& app, ipc::Envelope request);
// The same; with `skip`, an address already in the list is added without
// the duplicate rule (the duplicate question's answer hands it back).
enum class DuplicateRule : bool { apply, skip };
std::string handle_envelope(App& app, ipc::Envelope request, DuplicateRule rule);

// Sends the held answers whose tasks have all ended or whose time is up;
// the number still held.
std::size_t send_held_answers(App& app);

// Takes every queued request without waiting; the number taken.
std::size_t take_requests(App& app, ipc::QueueReceiver& receiver);

} // namespace tov::app
