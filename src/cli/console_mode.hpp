#pragma once
// The command-line mode as a program runs it: the switch that `tolvane-cli`
// puts first, and the run that follows.
//
// Two programs run it: the main program (`tolvane --cli=PID ...`), and
// `tolvane-console`, which carries only the command line and the engine, so
// that a console download does not load the window's libraries (a third of
// the memory of a whole download). `tolvane-cli` starts the second when it is
// installed beside it.
//
// Threads: the main thread, once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/download/engine_context.hpp"

namespace tov::cli {

// The command-line switch as a first argument: "--cli" alone, or "--cli="
// with the launcher's process id in decimal (one leading '+' allowed, at
// least one digit, nothing after them, at most 4294967295).
struct CliSwitch {
  std::optional<std::uint32_t> launcher;
  friend bool operator==(const CliSwitch&, const CliSwitch&) = default;
};

// None when `arg` is not exactly such a switch (case counts).
std::optional<CliSwitch> read_cli_switch(std::string_view arg);

// Takes out the variable tolvane-cli sets for the console alone (its own
// value only), so that no program the console starts inherits it. Before
// other threads exist.
void forget_gnutls_skip();

// Watches the launcher (the program ends with it) and runs the command line
// `args` (after the switch), with `accounts` as its debrid route, then ends
// the process with the command line's exit code (output flushed, without the
// libraries' teardown at exit). Returns, with the exit code, only when the
// launcher cannot be watched.
int run_console(std::optional<std::uint32_t> launcher, std::vector<std::string> args,
                download::AccountLookup accounts);

} // namespace tov::cli
