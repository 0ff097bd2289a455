#include "ipc/host_folders.hpp"

#include <cstdlib>
#include <string>

namespace tov::host_folders {

namespace fs = std::filesystem;

HostRoots HostRoots::from_env() {
  HostRoots roots;
  const char* home = std::getenv("HOME");
  roots.home = home && *home ? home : "/";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  roots.config = config && *config ? fs::path(config) : roots.home / ".config";
  return roots;
}

std::vector<HostFolder> folders(Scope scope, const HostRoots& roots) {
  using enum ManifestForm;
  if (scope == Scope::user) {
    auto chromium_family = [&](std::string_view browser, fs::path profile) {
      fs::path folder = roots.config / profile;
      return HostFolder{browser, folder, folder / "NativeMessagingHosts", chromium};
    };
    return {
        chromium_family("Google Chrome", "google-chrome"),
        chromium_family("Chromium", "chromium"),
        chromium_family("Brave", "BraveSoftware/Brave-Browser"),
        chromium_family("Microsoft Edge", "microsoft-edge"),
        chromium_family("Vivaldi", "vivaldi"),
        {"Firefox", roots.home / ".mozilla", roots.home / ".mozilla/native-messaging-hosts", firefox},
    };
  }
  fs::path etc = roots.system / "etc";
  return {
      {"Google Chrome", etc, etc / "opt/chrome/native-messaging-hosts", chromium},
      {"Chromium", etc, etc / "chromium/native-messaging-hosts", chromium},
      {"Brave", etc, etc / "opt/brave.com/brave/native-messaging-hosts", chromium},
      {"Microsoft Edge", etc, etc / "opt/edge/native-messaging-hosts", chromium},
      {"Vivaldi", etc, etc / "opt/vivaldi/native-messaging-hosts", chromium},
      // Firefox reads no folder under /etc: its system-wide one is here.
      {"Firefox", roots.system / "usr/lib", roots.system / "usr/lib/mozilla/native-messaging-hosts", firefox},
  };
}

fs::path manifest_path(const HostFolder& folder) {
  std::string name(k_host_name);
  name += ".json";
  return folder.hosts / name;
}

} // namespace tov::host_folders
