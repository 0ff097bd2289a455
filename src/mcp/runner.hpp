#pragma once
// The request runner every tool goes through: one exchange with the running
// program over the automation channel, and its failures turned into fixed
// sentences that tell the assistant what to ask of the user.
//
// Threads: any; a call blocks for the length of the exchange (at most about
// 2.5 s), so the server runs it off the thread that reads the input.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ipc/client.hpp"
#include "ipc/envelope.hpp"

namespace tov::mcp {

// Sends one request and gives the answer line, or the client's failure.
using ChannelCall = std::function<std::expected<std::string, ipc::ChannelError>(const ipc::Envelope&)>;
using SharedChannelCall = std::shared_ptr<const ChannelCall>;

namespace phrase {
inline constexpr std::string_view not_running =
    "Tolvane isn't running. Ask the user to start it, then try again.";
inline constexpr std::string_view not_taken =
    "Tolvane is running but didn't take the request. Tell the user what went wrong, then try again.";
inline constexpr std::string_view busy =
    "Tolvane is busy with too many requests at once and did nothing; try again in a moment.";
inline constexpr std::string_view pending_add =
    "Tolvane took {} but hasn't confirmed it yet (a dialog may be open in it). list_downloads shows "
    "whether it was added.";
// NOTE: with its window the program lists a magnet link only once the user
// has chosen its files there; without it, at once. This server cannot tell
// which, so the sentence says both.
inline constexpr std::string_view pending_torrent =
    "Tolvane took the magnet link {} but hasn't started it: the torrent's file list must first come from "
    "its peers. With its window open, Tolvane asks the user there which files to take, and list_downloads "
    "shows the download only after that; without the window, list_downloads shows it at once, waiting "
    "for the file list.";
inline constexpr std::string_view timeout =
    "Tolvane didn't answer in time (a dialog may be open in it); try again.";
inline constexpr std::string_view denied = "Tolvane refused the request: its channel file (ipc.json) is from "
                                           "another start. Ask the user to restart the app.";
inline constexpr std::string_view api_off =
    "Tolvane's automation API is off. Ask the user to turn it on once "
    "with `tolvane-cli api on` (it stays on), then try again.";
inline constexpr std::string_view gone =
    "Tolvane is closing and takes no more requests. Ask the user to start it again, then try again.";
inline constexpr std::string_view too_large =
    "Tolvane refused the request as too large for its channel; shorten the address, folder or file name.";
inline constexpr std::string_view unexpected_prefix = "Tolvane gave an answer this tool doesn't expect: ";
inline constexpr std::string_view error_prefix = "Tolvane: ";
inline constexpr std::string_view queue_started = "Started the main download queue.";
} // namespace phrase

// Success: the program's answer (trailing white space removed), which is no
// channel word and no error answer. Failure: a finished sentence.
using RunOutcome = std::expected<std::string, std::string>;

RunOutcome run_channel_request(const SharedChannelCall& channel_call, ipc::Envelope envelope);

// For requests answered with the word "ok" alone: any other success is the
// unexpected-answer failure.
RunOutcome expect_ok(RunOutcome outcome);

// The unexpected-answer sentence for `answer`.
std::string unexpected_answer(std::string_view answer);

// The tool start_queue: starts the running program's main download queue.
RunOutcome start_queue(const SharedChannelCall& channel_call);

} // namespace tov::mcp
