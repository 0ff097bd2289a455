#include "remote/listen.hpp"

#include <algorithm>

#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "remote/hosts.hpp"

namespace tov::remote {
namespace {

bool family_then_bytes(const boost::asio::ip::address& a, const boost::asio::ip::address& b) {
  if (a.is_v4() != b.is_v4())
    return a.is_v4();
  if (a.is_v4())
    return a.to_v4().to_bytes() < b.to_v4().to_bytes();
  return a.to_v6().to_bytes() < b.to_v6().to_bytes();
}

} // namespace

int address_rank(const boost::asio::ip::address& address) {
  if (address.is_loopback())
    return 5;
  if (address.is_v6())
    return 4;
  const auto b = address.to_v4().to_bytes();
  if (b[0] == 192)
    return 0;
  if (b[0] == 10)
    return 1;
  if (b[0] == 172 && (b[1] & 0xf0) == 16)
    return 2;
  return 3;
}

bool is_private_address(const boost::asio::ip::address& address) {
  if (address.is_v4()) {
    auto b = address.to_v4().to_bytes();
    return b[0] == 10 || (b[0] == 172 && (b[1] & 0xf0) == 16) || (b[0] == 192 && b[1] == 168);
  }
  return (address.to_v6().to_bytes()[0] & 0xfe) == 0xfc;
}

std::vector<boost::asio::ip::address> listen_addresses(std::string_view listen,
                                                       const std::vector<platform::InterfaceAddress>& rows) {
  std::vector<boost::asio::ip::address> out;
  auto text = text::trim(listen);
  if (text.empty()) {
    for (const auto& row : rows)
      if (row.address && is_private_address(*row.address))
        out.push_back(*row.address);
  } else {
    auto bare = text;
    while (!bare.empty() && (bare.front() == '[' || bare.front() == ']'))
      bare.remove_prefix(1);
    while (!bare.empty() && (bare.back() == '[' || bare.back() == ']'))
      bare.remove_suffix(1);
    if (is_address_literal(bare)) {
      auto address = boost::asio::ip::make_address(std::string(bare));
      if (address.is_unspecified())
        return {};
      if (address.is_loopback())
        return {address};
      for (const auto& row : rows)
        if (row.address == address)
          return {address};
      return {};
    }
    for (const auto& row : rows)
      if (row.address && text::ascii_iequals(row.name, text))
        out.push_back(*row.address);
  }
  std::sort(out.begin(), out.end(), family_then_bytes);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

} // namespace tov::remote
