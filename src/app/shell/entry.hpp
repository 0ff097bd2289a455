#pragma once
// The main program's entry: one executable serves the command-line mode
// (started by `tolvane-cli`), forgetting the stored sign-ins, headless mode
// and window mode. The choice looks only at the arguments, before anything
// else is created: no settings, no data folder, no log.
//
// Threads: the main thread, once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/console_mode.hpp"

namespace tov::entry {

// The command-line switch (see cli/console_mode.hpp); an argument that is not
// exactly such a switch goes on to the other modes like any other.
using cli::CliSwitch;
using cli::read_cli_switch;

struct CommandLineMode {
  std::optional<std::uint32_t> launcher;
  std::vector<std::string> args; // after the switch, unchanged
  friend bool operator==(const CommandLineMode&, const CommandLineMode&) = default;
};
struct ForgetSignInsMode {
  friend bool operator==(const ForgetSignInsMode&, const ForgetSignInsMode&) = default;
};
// "--help": the program's usage on standard output, nothing else.
struct HelpMode {
  friend bool operator==(const HelpMode&, const HelpMode&) = default;
};
struct HeadlessMode {
  std::vector<std::string> args;
  friend bool operator==(const HeadlessMode&, const HeadlessMode&) = default;
};
struct WindowMode {
  std::vector<std::string> args;
  friend bool operator==(const WindowMode&, const WindowMode&) = default;
};
using Mode = std::variant<CommandLineMode, ForgetSignInsMode, HelpMode, HeadlessMode, WindowMode>;

// First match wins: the command-line switch first; "--forget-sign-ins" first;
// "--help" anywhere; "--headless" anywhere; else window mode. `args` come without the program
// path.
Mode choose_mode(std::vector<std::string> args);

// The usage "--help" prints.
std::string help_text();

// Runs the chosen mode and gives the process's exit code.
int run_mode(Mode mode);

} // namespace tov::entry
