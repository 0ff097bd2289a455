/*
 * Answers small questions about addresses through Url.
 */
#include "base/web_address.hpp"

namespace tov::url {

bool is_web_address(std::string_view text) {
  auto parsed = Url::parse(text);
  // The scheme may be read only after parsing succeeded, hence the order.
  return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https");
}

std::string_view host_or_empty(const Url& address) {
  return address.host_str().value_or(std::string_view{});
}

} // namespace tov::url
