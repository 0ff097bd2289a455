#include "torrent/lab.hpp"

#include <cstdlib>
#include <string_view>

#include "base/white_space.hpp"

namespace tov::torrent {

bool offscreen() {
  const char* value = std::getenv("TOV_OFFSCREEN");
  return value && std::string_view(value) == "1";
}

std::vector<std::string> lab_peers() {
  std::vector<std::string> peers;
  const char* value = std::getenv("TOV_LAB_PEERS");
  if (!offscreen() || !value)
    return peers;
  std::string_view rest = value;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view piece = text::trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (!piece.empty())
      peers.emplace_back(piece);
  }
  return peers;
}

} // namespace tov::torrent
