#pragma once
// Requests from other programs, as the logic step takes them from the
// automation queue: those that wait for an answer (pairing, the API switch,
// actions on downloads and queues, the status list) get exactly one; the
// others (adds, exit) are carried out without one.
//
// Threads: the application object's owner.

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/app.hpp"
#include "ipc/queue.hpp"

namespace tov::app {

// The answer text of a request that waits for one; carries the request out.
std::string answer_request(App& app, const ipc::Envelope& request);

// A request without a reply channel: an address is added (without a dialog:
// there is no window yet), "exit" asks the program to end.
void handle_envelope(App& app, ipc::Envelope request);

// Takes every queued request without waiting; the number taken.
std::size_t take_requests(App& app, ipc::QueueReceiver& receiver);

// Takes the download out of the list and its queues; with `delete_files`
// its file, part file and resume state go too. A running one is left alone.
void remove_download(App& app, std::uint64_t id, bool delete_files);

// The free bytes of the General folder's volume, refreshed in the background
// at most every 10 seconds; none until the first refresh answered.
std::optional<std::uint64_t> cached_free_space(App& app);

} // namespace tov::app
