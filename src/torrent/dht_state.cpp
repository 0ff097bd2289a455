/*
 * Turns a DHT state into indented JSON text and reads such text back. `dht_state_text` writes the
 * node ids and the two node lists under the keys "node_ids", "nodes" and "nodes6", and
 * `read_dht_state` looks for the same three keys, so a key renamed on one side loses that part
 * without an error. Reading is lenient: only text that isn't a JSON object gives none, while a
 * missing list or a bad entry leaves the rest usable.
 */
#include "torrent/dht_state.hpp"

#include <array>
#include <charconv>

#include <nlohmann/json.hpp>

#include "torrent/engine_values.hpp"

namespace tov::torrent {

// The DHT's state as "dht.json" keeps it: the node ids the session had on
// each of its addresses and the nodes of its routing tables, so that a new
// session finds the DHT again without asking the bootstrap nodes first.
std::string dht_state_text(const lt::dht::dht_state& state) {
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (const auto& [address, id] : state.nids)
    ids.push_back({{"address", address.to_string()}, {"id", hex_of(id)}});
  // `endpoint_text` takes TCP endpoints, so each UDP node is rewrapped with the same address and
  // port; only the text form matters here.
  const auto endpoints = [](const std::vector<lt::udp::endpoint>& nodes) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const lt::udp::endpoint& node : nodes)
      list.push_back(endpoint_text(lt::tcp::endpoint(node.address(), node.port())));
    return list;
  };
  nlohmann::ordered_json root;
  root["node_ids"] = std::move(ids);
  root["nodes"] = endpoints(state.nodes);
  root["nodes6"] = endpoints(state.nodes6);
  return root.dump(2);
}

namespace {

// Reads back what `endpoint_text` writes: the last colon splits off the port, so "[::1]:6881"
// gives the host "[::1]", whose brackets are then dropped before parsing.
std::optional<lt::udp::endpoint> node_of(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos)
    return std::nullopt;
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(host, ec);
  unsigned port = 0;
  const std::string digits = text.substr(colon + 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // `ec` is checked only here, together with the port. Comparing `end` with the end of the text
  // refuses trailing characters ("6881x"), which `from_chars` alone would accept.
  if (ec || error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535)
    return std::nullopt;
  return lt::udp::endpoint(address, static_cast<unsigned short>(port));
}

std::optional<lt::sha1_hash> hash_of_hex(const std::string& text) {
  if (text.size() != 40)
    return std::nullopt;
  std::array<char, 20> bytes{};
  for (std::size_t i = 0; i < 20; ++i) {
    unsigned value = 0;
    // Two digits make one byte, "ff" becoming 255. For "4g" parsing stops after the "4" without an
    // error, so the check of `end` is what refuses it.
    const auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, value, 16);
    if (error != std::errc() || end != text.data() + 2 * i + 2)
      return std::nullopt;
    bytes[i] = static_cast<char>(value);
  }
  return lt::sha1_hash(bytes.data());
}

} // namespace

// None for a file that is no such state; entries that do not read are
// skipped.
std::optional<lt::dht::dht_state> read_dht_state(std::string_view text) {
  // With exceptions turned off, broken JSON comes back as a discarded value instead of being
  // thrown.
  const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object())
    return std::nullopt;
  lt::dht::dht_state state;
  if (const auto ids = root.find("node_ids"); ids != root.end() && ids->is_array())
    for (const nlohmann::json& entry : *ids) {
      // The presence checks must come first: `[]` with a missing key is undefined on a const JSON
      // object.
      if (!entry.is_object() || !entry.contains("address") || !entry.contains("id") ||
          !entry["address"].is_string() || !entry["id"].is_string())
        continue;
      boost::system::error_code ec;
      const auto address = boost::asio::ip::make_address(entry["address"].get<std::string>(), ec);
      const auto id = hash_of_hex(entry["id"].get<std::string>());
      // An id is kept only when both its address and its hash read.
      if (!ec && id)
        state.nids.emplace_back(address, *id);
    }
  for (const auto& [key, into] : {std::pair{"nodes", &state.nodes}, std::pair{"nodes6", &state.nodes6}})
    if (const auto nodes = root.find(key); nodes != root.end() && nodes->is_array())
      for (const nlohmann::json& node : *nodes)
        if (node.is_string())
          if (auto endpoint = node_of(node.get<std::string>()))
            into->push_back(*endpoint);
  return state;
}

} // namespace tov::torrent
