#pragma once
// The program's work: the command line, then the protocol on standard input
// and output until the input ends.
//
// Threads: the calling thread reads the input; tool calls run on workers of
// their own, and all of them have ended when `serve_stdio_main` returns.

#include <expected>
#include <span>
#include <string_view>

#include "mcp/assistant_server.hpp"
#include "mcp/session.hpp"

namespace tov::mcp {

inline constexpr std::string_view k_help_address = "https://tolvane.org/help/ai-assistants.html";

// Serves `server` on the two descriptors until the input ends.
std::expected<void, ServeError> serve(const AssistantServer& server, int in, int out);

// `args` without the program name: "-V" or "--version" prints the version
// line, any other first argument the help text; none serves the protocol.
std::expected<void, ServeError> serve_stdio_main(std::span<const char* const> args);

} // namespace tov::mcp
