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

#include "ipc/host_folders.hpp"

namespace tov::nmhost {

using host_folders::folders;
using host_folders::HostFolder;
using host_folders::HostRoots;
using host_folders::manifest_path;
using host_folders::ManifestForm;
using host_folders::Scope;

// The manifest text: keys in byte order, two-space indentation, no final line break.
std::string manifest_text(ManifestForm form, const std::filesystem::path& host_program);

// The line to print on success, or the failure's text.
std::expected<std::string, std::string> register_hosts(Scope scope, const HostRoots& roots);
std::string unregister_hosts(Scope scope, const HostRoots& roots);

} // namespace tov::nmhost
