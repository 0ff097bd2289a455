#pragma once
// Options of the window-less mode: each comes from the command line
// ("--name value" or "--name=value", the first occurrence winning) or else
// from its environment variable.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tov::headless {

// The value of option `name` in `args` (the process's arguments), else of
// the environment variable `env_name` when it is set and valid UTF-8. A
// value that is empty or only white space gives none; any other value comes
// back exactly as found, spaces included. An empty or blank value on the
// command line does not fall back to the environment.
std::optional<std::string> option(std::span<const std::string> args, std::string_view name,
                                  const char* env_name);

} // namespace tov::headless
