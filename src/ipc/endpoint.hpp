#pragma once
// Where the running program listens: the content of "ipc.json" in the data
// folder, written once at start and read by every channel client.
//
// Threads: plain data and pure functions; any thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_record.hpp"

namespace tov::ipc {

struct Endpoint {
  std::uint16_t port = 0;
  std::string token; // 64 lower-case hexadecimal characters
  // The program that listens. Clients check that this process still holds
  // the port before they send the token (see client.hpp).
  std::uint32_t pid = 0;
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// {"port":…,"token":"…","pid":…}, nothing after the closing brace.
std::string write_endpoint_json(const Endpoint& endpoint);

// An object ("pid" may be missing, unknown keys dropped, a key twice refused)
// or an array [port, token, pid?]. The error is the JSON reader's message.
std::expected<Endpoint, std::string> read_endpoint_json(std::string_view text);

} // namespace tov::ipc

template <> struct tov::json::Describe<tov::ipc::Endpoint> {
  static constexpr std::string_view name = "Endpoint";
  static constexpr auto fields = std::tuple{
      json::field("port", &ipc::Endpoint::port),
      json::field("token", &ipc::Endpoint::token),
      json::field("pid", &ipc::Endpoint::pid).or_default(),
  };
};
