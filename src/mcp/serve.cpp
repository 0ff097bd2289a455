/*
 * Runs one Session over a pair of descriptors, or prints a line of text when the program was given
 * arguments. The calling thread turns input lines into messages for `Session::handle`, while tool
 * calls go to a pool of workers and answer through the same OutWriter. The loop stops at the end
 * of input or at the first error, and the workers are joined before the result is returned.
 */
#include "mcp/serve.hpp"

#include <cstdio>

#include <unistd.h>

#include <boost/asio/thread_pool.hpp>
#include <fmt/format.h>

#include "mcp/identity.hpp"
#include "mcp/line_reader.hpp"

namespace tov::mcp {
namespace {

// Tool calls at once; each holds a worker only for its channel exchange.
constexpr std::size_t k_workers = 4;

// Gathers the call operators of several lambdas into one object, so that `std::visit` chooses the
// branch by the type of the alternative.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };

} // namespace

std::expected<void, ServeError> serve(const AssistantServer& server, int in, int out) {
  OutWriter writer(out);
  boost::asio::thread_pool workers(k_workers);
  // The session keeps references to the server, the writer and the pool, so these must be declared
  // before it and outlive it.
  Session session(server, writer, workers);
  LineReader reader(in);
  std::expected<void, ServeError> ended;
  bool reading = true;
  while (reading) {
    ReadLine next = reader.next();
    std::visit(
        Overloaded{
            [&](Line& line) { ended = session.handle(read_message(line.text)); },
            [&](LineTooLong) {
              ended = session.handle(BadMessage{
                  nullptr, RpcError{rpc_code::invalid_request,
                                    fmt::format("Invalid Request: a line longer than {} bytes", k_line_cap),
                                    std::nullopt}});
            },
            [&](EndOfInput) {
              reading = false;
              ended = session.finish();
            },
        },
        next);
    // Also reached after the end of input, where `finish` may have put an error into `ended`.
    if (!ended)
      break;
  }
  // Calls under way still reach the program and answer, as far as the
  // output lets them.
  workers.join();
  return ended;
}

std::expected<void, ServeError> serve_stdio_main(std::span<const char* const> args) {
  if (!args.empty()) {
    std::string_view first = args.front();
    if (first == "-V" || first == "--version")
      std::fputs(fmt::format("tolvane-mcp {}\n", SERVER_VERSION).c_str(), stdout);
    else
      std::fputs(
          fmt::format("tolvane-mcp: Tolvane's MCP server, for AI assistants. The assistant starts it (no "
                      "arguments) and talks to it on stdin and stdout. Setup: {}\n",
                      k_help_address)
              .c_str(),
          stdout);
    return {};
  }
  AssistantServer server = program_server();
  return serve(server, STDIN_FILENO, STDOUT_FILENO);
}

} // namespace tov::mcp
