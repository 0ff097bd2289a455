/*
 * Turns the argument list into one of five modes and runs it. choose_mode only inspects the
 * arguments and returns a Mode holding what that mode needs; run_mode then visits the variant and
 * passes the arguments on by move. Its result is the exit code of the branch that ran, so a mode
 * is meant to be run once.
 */
#include "app/shell/entry.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "app/secrets/forget.hpp"
#include "app/shell/headless.hpp"
#include "app/shell/window_mode.hpp"
#include "app/store/cli_unlock.hpp"
#include "base/version.hpp"
#include "cli/console_mode.hpp"

namespace tov::entry {
namespace {

int run_command_line(CommandLineMode mode) {
  return cli::run_console(mode.launcher, std::move(mode.args), store::cli_lookup());
}

} // namespace

// The order of the tests is the precedence. The first two look at the front argument only, so
// "--forget-sign-ins" after a magnet link falls through to window mode.
Mode choose_mode(std::vector<std::string> args) {
  if (!args.empty()) {
    if (auto cli = read_cli_switch(args.front())) {
      // The switch is dropped so that the console sees only what followed it.
      args.erase(args.begin());
      return CommandLineMode{cli->launcher, std::move(args)};
    }
    if (args.front() == "--forget-sign-ins")
      return ForgetSignInsMode{};
  }
  // Tested before "--headless", so "--headless --help" prints the usage and starts nothing.
  if (std::ranges::find(args, "--help") != args.end())
    return HelpMode{};
  // The switch stays in the arguments; headless::run looks its options up by name and passes over
  // it.
  if (std::ranges::find(args, "--headless") != args.end())
    return HeadlessMode{std::move(args)};
  return WindowMode{std::move(args)};
}

std::string help_text() {
  // The first "{}" takes the version text. A literal brace added to this text must be doubled, or
  // the formatter reads it as a field.
  return fmt::format(
      "{}\n"
      "\n"
      "Usage:\n"
      "  tolvane [switches] [magnet link | .torrent file]...   the window\n"
      "  tolvane --headless [options]                        without a window\n"
      "  tolvane --forget-sign-ins                           deletes the stored sign-ins\n"
      "  tolvane-cli COMMAND                                 the command line (tolvane-cli --help)\n"
      "\n"
      "Switches of the window (each with \"/\" or \"-\"):\n"
      "  /d ADDRESS    download the address     /f NAME    under this file name\n"
      "  /p FOLDER     into this folder         /a         add it without starting\n"
      "  /n            without asking           /s         start the main queue\n"
      "  /show NAME    open the window NAME     /startup   as started with the session\n"
      "  /exit         end the running program\n"
      "\n"
      "Options:\n"
      "  --data DIR         the data folder (the list, settings, logs); also TOV_DATA_DIR\n"
      "  --downloads DIR    headless: the download folder; also TOV_DOWNLOADS\n"
      "  --port N           headless: the remote control's port; also TOV_REMOTE_PORT\n"
      "  --listen ADDRESS   headless: where the remote control listens; also TOV_REMOTE_LISTEN\n"
      "  --hosts NAMES      headless: the names the remote control answers to; also TOV_REMOTE_HOSTS\n"
      "  --help             this text\n",
      version::k_named);
}

int run_mode(Mode mode) {
  // One overload for each alternative of Mode: std::visit does not compile when a mode has none.
  struct Runner {
    int operator()(CommandLineMode& mode) const { return run_command_line(std::move(mode)); }
    int operator()(ForgetSignInsMode&) const { return secrets::forget_sign_ins_command(); }
    int operator()(HelpMode&) const {
      const std::string text = help_text();
      std::fwrite(text.data(), 1, text.size(), stdout);
      // The flush result decides the exit code: buffered text that cannot be written gives 1.
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    int operator()(HeadlessMode& mode) const { return headless::run(std::move(mode.args)); }
    int operator()(WindowMode& mode) const { return window_mode::run(std::move(mode.args)); }
  };
  return std::visit(Runner{}, mode);
}

} // namespace tov::entry
