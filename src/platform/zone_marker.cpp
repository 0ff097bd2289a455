#include "platform/zone_marker.hpp"

#include <cerrno>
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

// A value ends before its first line break, so an address can never carry a
// second line into what file managers show.
std::string_view first_line(std::string_view value) {
  return value.substr(0, value.find_first_of("\r\n"));
}

// Only web pages are kept as referrers (an ftp or a capitalised scheme is
// left out, as the markers of other programs do).
bool web_referrer(std::string_view referrer) {
  return referrer.starts_with("http");
}

Result<void> set_attribute(const std::filesystem::path& file, const char* name, std::string_view value) {
  if (::setxattr(file.c_str(), name, value.data(), value.size(), 0) != 0)
    return std::unexpected(Error::from_errno("setxattr"));
  return {};
}

Result<void> remove_attribute(const std::filesystem::path& file, const char* name) {
  if (::removexattr(file.c_str(), name) != 0 && errno != ENODATA)
    return std::unexpected(Error::from_errno("removexattr"));
  return {};
}

} // namespace

Result<void> mark_origin(const std::filesystem::path& file, std::string_view origin,
                         std::optional<std::string_view> referrer) {
  // A new marker replaces the whole old one: a referrer left from an earlier
  // marking must not stay beside the new address.
  std::optional<std::string> referrer_value;
  if (referrer && web_referrer(*referrer))
    referrer_value = without_sign_in(first_line(*referrer));
  if (auto value = without_sign_in(first_line(origin))) {
    if (auto set = set_attribute(file, "user.xdg.origin.url", *value); !set)
      return set;
  } else if (auto removed = remove_attribute(file, "user.xdg.origin.url"); !removed) {
    return removed;
  }
  if (referrer_value)
    return set_attribute(file, "user.xdg.referrer.url", *referrer_value);
  return remove_attribute(file, "user.xdg.referrer.url");
}

} // namespace tov::platform
