#include "app/shell/entry.hpp"

#include <algorithm>
#include <utility>

#include "app/secrets/forget.hpp"
#include "app/shell/headless.hpp"
#include "app/shell/window_mode.hpp"
#include "app/store/cli_unlock.hpp"
#include "cli/console_mode.hpp"

namespace tov::entry {
namespace {

int run_command_line(CommandLineMode mode) {
  return cli::run_console(mode.launcher, std::move(mode.args), debrid::cli_lookup());
}

} // namespace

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
