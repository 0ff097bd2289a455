/*
 * Looks helpers up in the tools folder and, separately, programs by name along PATH.
 */
#include "tools/helper_path.hpp"

#include <unistd.h>

#include <cstdlib>

namespace tov::tools {

std::optional<Installed> find_helper(Helper helper) {
  return installed_program(tools_dir(), helper);
}

std::optional<std::filesystem::path> program_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path)
    return std::nullopt;
  std::string_view rest(path);
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    // An empty entry, as in "/bin::/usr/bin", means the current folder by POSIX custom; it is
    // skipped here.
    if (!folder.empty()) {
      std::filesystem::path candidate = std::filesystem::path(std::string(folder)) / std::string(name);
      std::error_code error;
      if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    // The last entry has no colon after it, so the search ends only once that entry was tried.
    if (colon == std::string_view::npos)
      return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

} // namespace tov::tools
