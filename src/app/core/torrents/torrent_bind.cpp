/*
 * Turns the state of the chosen adapter into the address to bind to, and reports a connected
 * adapter without an address just like a missing one.
 */
#include "app/core/torrents/torrent_bind.hpp"

#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::torrents {

std::expected<std::optional<std::string>, std::string> bind_address(const net::AdapterBinding& binding) {
  if (std::holds_alternative<net::AdapterBinding::None>(binding.state))
    return std::nullopt;
  std::string name;
  if (const auto* connected = std::get_if<net::AdapterBinding::Connected>(&binding.state)) {
    const net::BoundAdapter& adapter = *connected->adapter;
    if (adapter.ipv4)
      return adapter.ipv4->to_string();
    if (adapter.ipv6)
      return adapter.ipv6->to_string();
    name = adapter.name;
  } else {
    // std::get throws if the state is anything but Missing, so a further alternative needs its own
    // branch above.
    name = std::get<net::AdapterBinding::Missing>(binding.state).name;
  }
  return std::unexpected(
      i18n::format_named(i18n::tr("the network adapter {adapter} is not connected"), {{"adapter", name}}));
}

} // namespace tov::torrents
