#include "ipc/answer_address.hpp"

#include "base/url.hpp"

namespace tov::ipc {

std::string address_for_answer(std::string_view address) {
  if (auto url = url::Url::parse(address))
    return url->without_password().serialize();
  auto scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos)
    return std::string(address);
  std::size_t authority = scheme_end + 3;
  std::size_t authority_end = address.find_first_of("/?#", authority);
  std::string_view host_part = address.substr(authority, authority_end - authority);
  auto at = host_part.rfind('@');
  if (at == std::string_view::npos)
    return std::string(address);
  std::string out(address.substr(0, authority));
  out += address.substr(authority + at + 1);
  return out;
}

} // namespace tov::ipc
