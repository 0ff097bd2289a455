#include "ipc/endpoint.hpp"

namespace tov::ipc {

std::string write_endpoint_json(const Endpoint& endpoint) {
  // The token is ours and hexadecimal: the record always writes.
  auto text = json::write(endpoint, json::Style::compact);
  return text ? std::move(*text) : std::string();
}

std::expected<Endpoint, std::string> read_endpoint_json(std::string_view text) {
  auto endpoint = json::read<Endpoint>(text);
  if (!endpoint)
    return std::unexpected(endpoint.error().message());
  return std::move(*endpoint);
}

} // namespace tov::ipc
