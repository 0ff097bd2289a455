#pragma once
// JSON-RPC 2.0 as the server reads and writes it: one message per line.
//
// Threads: plain data and pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace tov::mcp {

using Json = nlohmann::ordered_json;

namespace rpc_code {
inline constexpr int parse_error = -32700;
inline constexpr int invalid_request = -32600;
inline constexpr int method_not_found = -32601;
inline constexpr int invalid_params = -32602;
inline constexpr int unsupported_revision = -32022;
} // namespace rpc_code

// An error object: code, message, and data when there is some.
struct RpcError {
  int code = 0;
  std::string message;
  std::optional<Json> data;
};

struct Request {
  Json id; // a string or an integer
  std::string method;
  Json params; // an object, or null when the request has none
};
struct Notification {
  std::string method;
};
struct Response {}; // a result or an error from the client: nothing to do
// A line that is no message: answered with this error (id null when the
// line's id could not be read).
struct BadMessage {
  Json id;
  RpcError error;
};
using Message = std::variant<Request, Notification, Response, BadMessage>;

// One line without its line feed (a carriage return before it already gone).
Message read_message(std::string_view line);

// The compact line, with its line feed, of an answer.
std::string result_line(const Json& id, const Json& result);
std::string error_line(const Json& id, const RpcError& error);

} // namespace tov::mcp
