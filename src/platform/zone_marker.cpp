#include "platform/zone_marker.hpp"

#include <string>

#include <sys/xattr.h>

#include "base/url.hpp"

namespace tov::platform {
namespace {

std::optional<std::string> without_sign_in(std::string_view address) {
  if (auto parsed = url::Url::parse(address))
    return parsed->without_credentials().serialize();
  if (address.find('@') != std::string_view::npos)
    return std::nullopt;
  return std::string(address);
}

Result<void> set_attribute(const std::filesystem::path& file, const char* name, std::string_view value) {
  if (::setxattr(file.c_str(), name, value.data(), value.size(), 0) != 0)
    return std::unexpected(Error::from_errno("setxattr"));
  return {};
}

} // namespace

Result<void> mark_origin(const std::filesystem::path& file, std::string_view origin,
                         std::optional<std::string_view> referrer) {
  if (auto value = without_sign_in(origin)) {
    if (auto set = set_attribute(file, "user.xdg.origin.url", *value); !set)
      return set;
  }
  if (referrer)
    if (auto value = without_sign_in(*referrer))
      return set_attribute(file, "user.xdg.referrer.url", *value);
  return {};
}

} // namespace tov::platform
