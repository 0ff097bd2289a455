#include "platform/folders.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace tov::platform {
namespace {

std::optional<std::string_view> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr)
    return std::nullopt;
  return std::string_view(value);
}

std::optional<std::filesystem::path> passwd_home() {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    int rc = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
      return std::nullopt;
    return std::filesystem::path(found->pw_dir);
  }
}

} // namespace

std::optional<std::filesystem::path> executable_path() {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0)
      return std::nullopt;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 65536)
      return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::filesystem::path> home_dir() {
  if (auto home = env("HOME"); home && home->starts_with('/'))
    return std::filesystem::path(*home);
  return passwd_home();
}

std::optional<std::filesystem::path> user_data_home_from(std::optional<std::string_view> xdg_data_home,
                                                         std::optional<std::filesystem::path> home) {
  if (xdg_data_home && xdg_data_home->starts_with('/'))
    return std::filesystem::path(*xdg_data_home);
  if (!home)
    return std::nullopt;
  return *home / ".local" / "share";
}

std::optional<std::filesystem::path> user_data_home() {
  auto xdg = env("XDG_DATA_HOME");
  if (xdg && xdg->starts_with('/'))
    return user_data_home_from(xdg, std::nullopt);
  return user_data_home_from(xdg, home_dir());
}

std::vector<std::filesystem::path> data_dirs() {
  const std::optional<std::string_view> set = env("XDG_DATA_DIRS");
  std::string_view list = set && !set->empty() ? *set : "/usr/local/share:/usr/share";
  std::vector<std::filesystem::path> dirs;
  while (!list.empty()) {
    const std::size_t end = std::min(list.find(':'), list.size());
    if (end > 0)
      dirs.emplace_back(list.substr(0, end));
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return dirs;
}

std::optional<std::filesystem::path> user_config_home() {
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && xdg->starts_with('/'))
    return std::filesystem::path(*xdg);
  auto home = home_dir();
  if (!home)
    return std::nullopt;
  return *home / ".config";
}

std::filesystem::path current_folder() {
  std::error_code ec;
  const char* shell = std::getenv("PWD");
  if (shell && *shell == '/' && std::filesystem::equivalent(shell, ".", ec))
    return shell;
  std::filesystem::path physical = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path() : physical;
}

std::filesystem::path absolute_path(const std::filesystem::path& path) {
  const std::filesystem::path whole = path.is_absolute() ? path : current_folder() / path;
  const bool has_dot_dot =
      std::any_of(whole.begin(), whole.end(), [](const std::filesystem::path& part) { return part == ".."; });
  if (has_dot_dot) {
    std::error_code ec;
    if (std::filesystem::path resolved = std::filesystem::weakly_canonical(whole, ec); !ec)
      return resolved;
  }
  return whole.lexically_normal();
}

} // namespace tov::platform
