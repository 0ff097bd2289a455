#pragma once
// Where the browsers look for the manifest that names the browser host: one
// native-messaging folder per browser, per user (under the browser's
// profile folder) and for all users, each with the manifest's form. The
// host writes the manifests there; the program reads them back to tell
// whether the browsers can find the host.
//
// Threads: any; pure, apart from from_env reading the environment.

#include <filesystem>
#include <string_view>
#include <vector>

namespace tov::host_folders {

enum class Scope { user, all_users };

enum class ManifestForm { chromium, firefox };

// The host's name, which is also the manifest's file name without ".json".
inline constexpr std::string_view k_host_name = "com.tolvane.host";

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

// The folders of `scope`, Chromium's family first, then Firefox.
std::vector<HostFolder> folders(Scope scope, const HostRoots& roots);

// The manifest's file in `folder`.
std::filesystem::path manifest_path(const HostFolder& folder);

} // namespace tov::host_folders
