#pragma once
// A small command-line parser for the command-line mode: a tree of commands
// with typed arguments, help, version and usage texts, and errors with exit
// codes. The tree is data (cli/command.hpp builds the one of `tov-cli`); the
// parser reads an argument list against it and gives the matches, or what to
// print and which exit code to end with.
//
// Threads: pure functions of their arguments; any thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/url.hpp"
#include "engine/core/verify.hpp"
#include "engine/dns/dns.hpp"

namespace tov::cli {

// A typed value of one argument.
using Value = std::variant<std::string, std::filesystem::path, url::Url, std::uint32_t, std::uint64_t, bool,
                           verify::Hash, dns::DnsChoice>;

// Turns one raw value into its typed value, or gives the refusal's message.
using ValueParse = std::expected<Value, std::string> (*)(std::string_view raw);

struct ValueCheck {
  ValueParse parse = nullptr;
  // The value is an operating-system string (a path): any bytes, but never
  // empty. Otherwise it must be valid UTF-8 before `parse` sees it.
  bool os_string = false;
  // When not empty, the only values accepted (listed in help and errors).
  std::vector<std::string> possible;
};

enum class Action : std::uint8_t { set, append, flag };

struct Arg {
  std::string id;
  std::string value_name; // shown in usage and help; unused for flags
  std::optional<char> short_name;
  std::string long_name; // without the dashes; empty with no short name: positional
  bool required = false;
  Action action = Action::set;
  ValueCheck check;
  std::optional<std::string> default_text; // checked like a typed value
  bool many = false;                       // a positional taking every remaining value
  std::optional<char> delimiter;
  bool global = false;
  std::string help;

  bool positional() const { return long_name.empty() && !short_name; }
  bool flag() const { return action == Action::flag; }
};

// An argument group: it only names its members and constrains nothing.
struct ArgGroup {
  std::string id;
  std::vector<std::string> members;
};

struct Command {
  std::string name;
  std::string version; // top level only
  std::string about;
  std::string long_about;
  bool subcommand_required = false;
  bool help_when_no_arguments = false;
  std::vector<Arg> args;
  std::vector<ArgGroup> groups;
  std::vector<Command> subcommands;

  const Command* find_subcommand(std::string_view name) const;
};

// What the parse found: each present argument's values (defaults applied,
// flags always present), and the chosen subcommand with its own matches.
struct Matches {
  std::map<std::string, std::vector<Value>, std::less<>> values;
  std::string subcommand_name;
  std::shared_ptr<Matches> subcommand;

  bool contains(std::string_view id) const { return values.find(id) != values.end(); }
};

// How the process ends instead of running a command: help and version on
// standard output with 0; errors (and the help shown for no argument) on
// standard error with 2.
struct ParseExit {
  std::string text;
  int code = 2;
  bool use_stderr() const { return code != 0; }
  friend bool operator==(const ParseExit&, const ParseExit&) = default;
};

// Parses `args` (the first element names the program in usage lines).
std::expected<Matches, ParseExit> parse(const Command& top, std::span<const std::string> args);

// The texts the parser prints. `bin` names the program in usage lines;
// `path` is the chain of subcommand names below the top level.
std::string help_text(const Command& top, std::span<const std::string> path, std::string_view bin,
                      bool long_help);
std::string usage_line(const Command& top, std::span<const std::string> path, std::string_view bin);
// "error: {message}", a blank line, the usage line and the hint.
std::string error_frame(const Command& top, std::span<const std::string> path, std::string_view bin,
                        std::string_view message);

// An argument as errors name it: "--output <OUTPUT>", "<URL>", "--direct".
std::string display_name(const Arg& arg);

} // namespace tov::cli
