#pragma once
// One protocol connection: the initialize handshake, the requests allowed
// before it, the checks of each request's metadata, and which request is
// answered by whom. Tool calls run on a pool of workers and answer when they
// finish, so a slow channel exchange holds up nothing else; every other
// request is answered at once.
//
// Threads: `handle` and `finish` from the one thread that reads the input;
// the workers only write through the shared OutWriter.

#include <expected>
#include <string_view>

#include <boost/asio/thread_pool.hpp>

#include "base/error.hpp"
#include "mcp/assistant_server.hpp"
#include "mcp/out_writer.hpp"
#include "mcp/rpc.hpp"

namespace tov::mcp {

enum class ServeErrorKind {
  connection_closed, // the input ended; detail: what was awaited
  transport,         // an answer could not be written; detail: which
};
std::string_view sentence(ServeErrorKind kind);
using ServeError = ComponentError<ServeErrorKind>;

class Session {
public:
  Session(const AssistantServer& server, OutWriter& out, boost::asio::thread_pool& workers)
      : server_(server), out_(out), workers_(workers) {}

  // Handles one message. An error ends the connection (only when an answer
  // of the handshake cannot be written; every other message is answered or
  // dropped).
  std::expected<void, ServeError> handle(Message message);
  // The input has ended.
  std::expected<void, ServeError> finish() const;

private:
  std::expected<void, ServeError> before_initialize(Request request);
  void serve(Request request);
  // The answer to a request of the negotiated protocol; tools/call answers
  // later, from a worker.
  std::expected<Json, RpcError> answer(const Request& request, std::string_view revision);
  void call_tool(Request request);
  bool send(const Json& id, const std::expected<Json, RpcError>& answer);

  const AssistantServer& server_;
  OutWriter& out_;
  boost::asio::thread_pool& workers_;
  bool initialized_ = false;
};

} // namespace tov::mcp
