#pragma once
// Headless mode: the whole download manager without a window. The same
// application object and logic step as window mode, driven by a plain loop
// on the main thread; other programs reach it through the automation
// channel. It stops on SIGINT or SIGTERM (or the application's own quit
// request) and saves the list.
//
// Threads: the main thread runs the start, the loop and the stop, and alone
// owns the application object.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tov::headless {

// "--NAME VALUE" or "--NAME=VALUE", the first match; else the variable (one
// that is not UTF-8 counts as unset). A value that is empty or only white
// space is none (a blank switch does not fall back to the variable).
std::optional<std::string> option(std::span<const std::string> args, std::string_view name,
                                  std::string_view variable);

// An unsigned 16-bit port other than 0, trimmed, one leading "+" allowed.
std::optional<std::uint16_t> parse_port(std::string_view text);

// The whole mode: 0 after a stop, 1 when the start fails.
int run(std::vector<std::string> args);

} // namespace tov::headless
