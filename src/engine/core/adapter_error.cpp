/*
 * Turns an AdapterError into the sentence a user reads. std::visit picks the wording by the
 * alternative held, and the wording for the wrong address family takes the address itself from
 * ip_text.
 */
#include "engine/core/adapter_error.hpp"

#include <fmt/format.h>

namespace tov::net {

std::string ip_text(const boost::asio::ip::address& ip) {
  if (ip.is_v4())
    return ip.to_v4().to_string();
  // Rebuilt from its bytes: a zone index would add "%n", which is not part of
  // the address the user sees.
  return boost::asio::ip::address_v6(ip.to_v6().to_bytes()).to_string();
}

std::string adapter_error_text(const AdapterError& error) {
  // One overload for each alternative of the variant and no catch-all, so an alternative added to
  // AdapterError stops the build here until it has a sentence.
  struct Text {
    std::string operator()(const AdapterError::Down& e) const {
      return fmt::format("the network adapter {} is not connected", e.label);
    }
    std::string operator()(const AdapterError::Family& e) const {
      return fmt::format("{} can't be reached through {}: it has no address of that kind (IPv4 or IPv6)",
                         ip_text(e.ip), e.label);
    }
    std::string operator()(const AdapterError::Unbound& e) const {
      return fmt::format(
          "a server on this computer sent the download elsewhere, which would not go through {}", e.label);
    }
    std::string operator()(const AdapterError::NotSupported& e) const {
      return fmt::format("{}, can't go through a chosen network adapter ({}) yet", e.what, e.label);
    }
  };
  return std::visit(Text{}, error.value);
}

} // namespace tov::net
