#pragma once
// The console's commands to the running program: `status`, `pause`,
// `start`, `remove`, `delete`, `pair` and `api` each send one request over
// the automation channel and print the answer as it came. The running
// program decides everything; these only send, print and choose the exit
// code.
//
// Exit code 0 only for "ok" and for a JSON answer that is not an error
// object; an error object, one of the channel's refusals ("denied", "gone",
// "too-large", "timeout"), any other text and no answer at all end with 1.
// An empty answer, or one that starts as JSON and cannot be read, is said
// so on stderr.
//
// Threads: blocking (the channel client's own time limits, about 2.5 s at
// most); called from the run's task.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "cli/output.hpp"
#include "ipc/envelope.hpp"

namespace tov::cli {

// "Tolvane isn't running (not running: ...)".
RunError not_running_error(std::string_view channel_error);

// Sends the envelope, prints the answer exactly as received and a newline.
// With `json`, an answer that is no JSON (a word such as "timeout") is not
// printed as it came: a refusal is the command's failure, which the run
// prints as JSON; a word of success becomes {"answer":"<word>"}.
std::expected<void, RunError> send_and_print(ipc::Envelope envelope, bool json = false);

// {action, ids} through send_and_print.
std::expected<void, RunError> send_action(std::string_view action, std::vector<std::uint64_t> ids,
                                          bool json = false);

// {query: "list"} / {api: on?} through send_and_print.
std::expected<void, RunError> send_status(bool json = false);
std::expected<void, RunError> send_api(std::string_view state, bool json = false);

// Asks for a pairing code and prints the page's QR code, its addresses and
// the code to enter; with `json`, one JSON line of the code, its minutes,
// the addresses and the pairing address (a refusal: the program's answer).
std::expected<void, RunError> pair(bool json);

} // namespace tov::cli
