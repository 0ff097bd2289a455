#pragma once
// The command line of the command-line mode: the command `tov-cli` with its
// global `--json` and its twenty subcommands, their arguments and texts.
//
// Threads: any thread; the computed default texts are made once per process.

#include <string>
#include <string_view>

#include "base/version.hpp"
#include "cli/parser.hpp"

namespace tov::cli {

inline constexpr std::string_view k_command_name = "tov-cli";
inline constexpr std::string_view k_program_name = "tolvane-cli";
inline constexpr std::string_view k_version = version::k_number;

// `bare` is a command named "tov-cli" with nothing else; it comes back with
// everything: the group and flag of `--json`, the subcommands, the version,
// the settings and the about texts.
Command build_command(Command bare);

// The twenty subcommands in their order; only for build_command.
void add_subcommands(Command& command);

// A failure met while the matches became the command value.
struct ParserError {
  enum class Kind : std::uint8_t { missing_subcommand, invalid_subcommand, missing_required_argument };
  Kind kind = Kind::missing_required_argument;
  std::string message;
  // The text to print once rendered; empty while the message is plain.
  std::string rendered;
  friend bool operator==(const ParserError&, const ParserError&) = default;
};

// Renders a plain error in place against a fresh definition, in the parser's
// error layout (its usage line names the command `tov-cli`); an error
// already rendered stays as it is.
void format_error(ParserError& error);

} // namespace tov::cli
