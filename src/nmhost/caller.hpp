#pragma once
// Who may start the host: the product's own extension (or a further one
// the person allowed), as a Chromium browser names it (its origin, first
// argument) or as Firefox does (the extension's identifier, second
// argument).
//
// Threads: pure functions; any thread.

#include <string>
#include <string_view>
#include <vector>

#include "ipc/host_folders.hpp"
#include "nmhost/extension_ids.hpp"

namespace tov::nmhost {

using host_folders::k_host_name;
inline constexpr std::string_view k_firefox_extension_id = "browser-extension@tolvane.org";

// The Chromium identifiers accepted, in order: the first always, each other
// only when well-formed (32 letters "a" to "p").
std::vector<std::string> allowed_extension_ids();
bool well_formed_extension_id(std::string_view id);
// "chrome-extension://{id}/"
std::string allowed_origin(std::string_view id);

// Whether the caller is the product's extension, or one of the further
// ones allowed (`extra`, extension_ids.hpp).
bool caller_allowed(const std::vector<std::string>& args, const ExtensionIds& extra = {});

// The arguments as a debug list: ["a", "b\"c"]
std::string debug_list(const std::vector<std::string>& args);

} // namespace tov::nmhost
