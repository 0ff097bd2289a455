/*
 * Reads the test lab's environment variables. Each call asks the environment again, and
 * `lab_peers` yields nothing unless `offscreen` holds.
 */
#include "torrent/lab.hpp"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <boost/asio/ip/address.hpp>

#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace tov::torrent {
namespace {

// "a.b.c.d:port" or "[v6]:port" with a port from 1 to 65535.
bool is_socket_address(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos)
    return false;
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
  if (bracketed)
    host = host.substr(1, host.size() - 2);
  boost::system::error_code ec;
  const boost::asio::ip::address address = boost::asio::ip::make_address(std::string(host), ec);
  if (ec || address.is_v6() != bracketed)
    return false;
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  // An empty port fails in `from_chars`, and "80x" fails because parsing ends before the text
  // does.
  return error == std::errc{} && end == port.data() + port.size() && number >= 1 && number <= 65535;
}

} // namespace

bool offscreen() {
  const char* value = std::getenv("TOV_OFFSCREEN");
  return value && std::string_view(value) == "1";
}

std::vector<std::string> lab_peers() {
  std::vector<std::string> peers;
  const char* value = std::getenv("TOV_LAB_PEERS");
  if (!offscreen() || !value || !utf8::is_valid(value))
    return peers;
  std::string_view rest = value;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view piece = text::trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (is_socket_address(piece))
      peers.emplace_back(piece);
  }
  return peers;
}

} // namespace tov::torrent
