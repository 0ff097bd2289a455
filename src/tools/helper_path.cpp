#include "tools/helper_path.hpp"

#include <unistd.h>

#include <cstdlib>

#include "base/white_space.hpp"
#include "tools/proc.hpp"

namespace tov::tools {

std::optional<std::filesystem::path> program_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path)
    return std::nullopt;
  std::string_view rest(path);
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    if (!folder.empty()) {
      std::filesystem::path candidate = std::filesystem::path(std::string(folder)) / std::string(name);
      std::error_code error;
      if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos)
      return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::optional<Installed> find_helper(std::string_view name) {
  auto exe = program_on_path(name);
  if (!exe)
    return std::nullopt;
  proc::Command ask = proc::python_command(*exe);
  ask.args = {name == "ffmpeg" ? "-version" : "--version"};
  std::string version;
  if (auto out = proc::run_capture(ask, std::string(name), 20)) {
    std::string_view first = *out;
    first = first.substr(0, first.find('\n'));
    if (name == "ffmpeg" && first.starts_with("ffmpeg version "))
      first = first.substr(15, first.find(' ', 15) == std::string_view::npos ? first.npos
                                                                             : first.find(' ', 15) - 15);
    version = std::string(text::trim(first));
  }
  return Installed{std::move(version), std::move(*exe)};
}

} // namespace tov::tools
