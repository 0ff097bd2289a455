#include "i18n/headless.hpp"

#include <cstdlib>

#include <unicode/uchar.h>

#include "base/utf8.hpp"

namespace tov::headless {
namespace {

bool is_blank(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    if (!d.well_formed || !u_isUWhiteSpace(static_cast<UChar32>(d.code_point)))
      return false;
    pos += d.length;
  }
  return true;
}

std::optional<std::string> from_command_line(std::span<const std::string> args, std::string_view name) {
  const std::string flag = "--" + std::string(name);
  const std::string prefix = flag + "=";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == flag) {
      // The next argument is the value whatever it looks like, even "--port".
      if (i + 1 < args.size())
        return args[i + 1];
    } else if (args[i].starts_with(prefix)) {
      return args[i].substr(prefix.size());
    }
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string> option(std::span<const std::string> args, std::string_view name,
                                  const char* env_name) {
  std::optional<std::string> value = from_command_line(args, name);
  if (!value) {
    const char* env = env_name ? std::getenv(env_name) : nullptr;
    if (env != nullptr && utf8::is_valid(env))
      value = env;
  }
  if (!value || is_blank(*value))
    return std::nullopt;
  return value;
}

} // namespace tov::headless
