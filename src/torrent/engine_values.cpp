/*
 * Converts engine values to text and back, and holds two small helpers for reading a file and for
 * keeping a bounded peer list. Hashes go through `hash_text`, so they share the lower-case form of
 * torrent keys. `endpoint_text` writes the form that `peer_endpoint` reads.
 */
#include "torrent/engine_values.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <libtorrent/address.hpp>
#include <libtorrent/error_code.hpp>

#include "torrent/key.hpp"

namespace tov::torrent {
namespace {

// How many peers a torrent remembers.
constexpr std::size_t k_remembered_peers = 64;

} // namespace

std::string hex_of(const lt::sha1_hash& hash) {
  InfoHash bytes{};
  std::copy(hash.begin(), hash.end(), bytes.begin());
  return hash_text(bytes);
}

// For a torrent with both hashes this is the v2 one cut to 20 bytes, so the text has 40 digits in
// either case.
std::string best_hash(const lt::info_hash_t& hashes) {
  return hex_of(hashes.get_best());
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream bytes;
  // An empty file sets only the fail bit of `bytes`, which isn't looked at, so the result is an
  // empty string and not none.
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

std::optional<lt::tcp::endpoint> peer_endpoint(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos)
    return std::nullopt;
  std::string host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  lt::error_code ec;
  const lt::address address = lt::make_address(host, ec);
  unsigned port = 0;
  try {
    // `stoul` throws when there are no digits or the number is too large; the catch turns both
    // into none.
    port = static_cast<unsigned>(std::stoul(text.substr(colon + 1)));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (ec || port == 0 || port > 65535)
    return std::nullopt;
  return lt::tcp::endpoint(address, static_cast<std::uint16_t>(port));
}

void remember(std::vector<lt::tcp::endpoint>& known, const lt::tcp::endpoint& peer) {
  // Once the list is full, new peers are dropped and the earliest ones stay.
  if (known.size() < k_remembered_peers && std::ranges::find(known, peer) == known.end())
    known.push_back(peer);
}

std::string endpoint_text(const lt::tcp::endpoint& endpoint) {
  if (endpoint.address().is_v6())
    return fmt::format("[{}]:{}", endpoint.address().to_string(), endpoint.port());
  return fmt::format("{}:{}", endpoint.address().to_string(), endpoint.port());
}

} // namespace tov::torrent
