/*
 * The program's arguments become one of four modes in choose_mode, and run_mode hands that mode's
 * arguments to its runner and returns the exit code. The order of the tests in choose_mode decides
 * when several switches are given.
 */
#include "app/core/entry.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/core/headless.hpp"
#include "app/secrets/forget.hpp"
#include "app/store/cli_unlock.hpp"
#include "app/ui/window_mode.hpp"
#include "base/error.hpp"
#include "cli/cli.hpp"
#include "platform/console.hpp"

namespace tov::entry {
namespace {

constexpr std::string_view k_cli = "--cli";

int run_command_line(CommandLineMode mode) {
  // The console is attached before the command line runs; if that fails, no command is carried out
  // and the exit code is 1.
  if (auto attached = platform::attach_console(mode.launcher); !attached) {
    std::fputs(fmt::format("Error: can't watch the launcher: {}\n", attached.error().message()).c_str(),
               stderr);
    return 1;
  }
  return cli::run_command_line(std::move(mode.args), debrid::cli_lookup());
}

} // namespace

// "--cli" gives a switch without a launcher, "--cli=12" and "--cli=+12" give launcher 12.
// "--client", "--cli=" and "--cli=1x" are not the switch.
std::optional<CliSwitch> read_cli_switch(std::string_view arg) {
  if (!arg.starts_with(k_cli))
    return std::nullopt;
  arg.remove_prefix(k_cli.size());
  if (arg.empty())
    return CliSwitch{};
  if (arg.front() != '=')
    return std::nullopt;
  arg.remove_prefix(1);
  if (arg.starts_with('+'))
    arg.remove_prefix(1);
  if (arg.empty())
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : arg) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value can't overflow however long the text is:
    // 4294967295 passes, 4294967296 is refused.
    if (value > UINT32_MAX)
      return std::nullopt;
  }
  return CliSwitch{static_cast<std::uint32_t>(value)};
}

// The first two switches count in first place alone, while "--headless" counts anywhere and stays
// in the arguments. A malformed "--cli=x" is passed on as an ordinary argument.
Mode choose_mode(std::vector<std::string> args) {
  if (!args.empty()) {
    if (auto cli = read_cli_switch(args.front())) {
      args.erase(args.begin());
      return CommandLineMode{cli->launcher, std::move(args)};
    }
    if (args.front() == "--forget-sign-ins")
      return ForgetSignInsMode{};
  }
  if (std::ranges::find(args, "--headless") != args.end())
    return HeadlessMode{std::move(args)};
  return WindowMode{std::move(args)};
}

int run_mode(Mode mode) {
  struct Runner {
    int operator()(CommandLineMode& mode) const { return run_command_line(std::move(mode)); }
    int operator()(ForgetSignInsMode&) const { return secrets::forget_sign_ins_command(); }
    int operator()(HeadlessMode& mode) const { return headless::run(std::move(mode.args)); }
    int operator()(WindowMode& mode) const { return window_mode::run(std::move(mode.args)); }
  };
  return std::visit(Runner{}, mode);
}

} // namespace tov::entry
