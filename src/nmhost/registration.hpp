#pragma once
// Registering the host with the browsers on Linux: a manifest named after the
// host in each browser's native-messaging folder, in the Chromium form
// ("allowed_origins") or the Firefox form ("allowed_extensions"). Per user,
// only the folders of browsers whose profile folder exists are written; for
// all users, every system-wide folder.
//
// Threads: one call at a time; each blocks on file work.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tov::nmhost {

enum class Scope { user, all_users };

enum class ManifestForm { chromium, firefox };

struct HostFolder {
  std::string_view browser;
  // Per user: the browser's profile folder, whose presence says the browser
  // is installed; for all users, the folder that must exist to write in.
  std::filesystem::path marker;
  std::filesystem::path hosts; // where the manifest goes
  ManifestForm form;
};

// Where the folders are: $HOME, $XDG_CONFIG_HOME (or ~/.config), "/".
struct HostRoots {
  std::filesystem::path home;
  std::filesystem::path config;
  std::filesystem::path system = "/";
  static HostRoots from_env();
};

std::vector<HostFolder> host_folders(Scope scope, const HostRoots& roots);

// The manifest text: keys in byte order, two-space indentation, no final line break.
std::string manifest_text(ManifestForm form, const std::filesystem::path& host_program);

// The line to print on success, or the failure's text.
std::expected<std::string, std::string> register_hosts(Scope scope, const HostRoots& roots);
std::string unregister_hosts(Scope scope, const HostRoots& roots);

} // namespace tov::nmhost
