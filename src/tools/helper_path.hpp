#pragma once
// The helper program a run uses: the user's own program, the managed copy in
// the tools folder, or the system's own program on PATH, in that order
// (tools/tools_folder.hpp decides). Kept in one place so that every run asks
// the same way.
//
// Threads: any; may run the helper once to ask its version (at most 20 s).

#include <filesystem>
#include <optional>
#include <string_view>

#include "tools/tools_folder.hpp"

namespace tov::tools {

std::optional<Installed> find_helper(Helper helper);

// The first regular, executable file `name` in the folders of PATH.
std::optional<std::filesystem::path> program_on_path(std::string_view name);

} // namespace tov::tools
