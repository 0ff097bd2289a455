#pragma once
// Readers of the running program's answers on the automation channel.
//
// Threads: pure functions; any thread.

#include <expected>
#include <string>
#include <string_view>

#include "ipc/error_answer.hpp"
#include "ipc/pair_answer.hpp"

namespace tov::cli {

// The answer as an error object; the failure is the JSON reader's
// description of why it is not one.
std::expected<ipc::ErrorAnswer, std::string> read_error_answer(std::string_view text);
std::expected<ipc::PairAnswer, std::string> read_pair_answer(std::string_view text);

} // namespace tov::cli
