#pragma once
// Registering the host with the browsers on Linux: a manifest named after the
// host in each browser's native-messaging folder, in the Chromium form
// ("allowed_origins") or the Firefox form ("allowed_extensions"). Per user,
// only the folders of browsers whose profile folder exists are written; for
// all users, every system-wide folder. Further extensions a person allows
// (extension_ids.hpp) are listed beside the product's own.
//
// Threads: one call at a time; each blocks on file work.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/host_folders.hpp"
#include "nmhost/extension_ids.hpp"

namespace tov::nmhost {

using host_folders::folders;
using host_folders::HostFolder;
using host_folders::HostRoots;
using host_folders::manifest_path;
using host_folders::ManifestForm;
using host_folders::Scope;

// The manifest text: keys in byte order, two-space indentation, no final
// line break; the product's extension first, then the `extra` ids of the
// manifest's browser family.
std::string manifest_text(ManifestForm form, const std::filesystem::path& host_program,
                          const ExtensionIds& extra = {});

// The lines to print on success (where the manifests went, which extensions
// they allow), or the failure's text. `added` ids join the ones kept in the
// data folder, and are kept there once the manifests are written. No
// browser folder at all is a failure: nothing was registered.
std::expected<std::string, std::string> register_hosts(Scope scope, const HostRoots& roots,
                                                       const ExtensionIds& added = {});
std::string unregister_hosts(Scope scope, const HostRoots& roots);

} // namespace tov::nmhost
