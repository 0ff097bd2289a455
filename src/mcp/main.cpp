// tolvane-mcp: the Model Context Protocol server that AI assistants start.
#include <csignal>
#include <span>

#include "base/error.hpp"
#include "mcp/serve.hpp"

int main(int argc, char** argv) {
  // A client that has gone away breaks the output: the writes fail, the
  // process must not die of it.
  std::signal(SIGPIPE, SIG_IGN);
  std::span<const char* const> args(argv + (argc > 0 ? 1 : 0),
                                    argc > 0 ? static_cast<std::size_t>(argc - 1) : 0);
  auto served = tov::mcp::serve_stdio_main(args);
  std::expected<int, tov::mcp::ServeError> code =
      served ? std::expected<int, tov::mcp::ServeError>(0) : std::unexpected(served.error());
  return tov::exit_code(code);
}
