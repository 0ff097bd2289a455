#include "cli/console_mode.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "cli/cli.hpp"
#include "platform/console.hpp"

namespace tov::cli {
namespace {

constexpr std::string_view k_cli = "--cli";

// What tolvane-cli sets for the console so that GnuTLS does not set itself up
// as it loads (launcher/launcher.hpp); the same text as there.
constexpr const char* k_gnutls_variable = "GNUTLS_NO_IMPLICIT_INIT";
constexpr std::string_view k_gnutls_skip = "1 (tolvane-cli)";

// Ends the process once the command line has run: its files are closed and
// on the disk and its runtime has stopped. What a normal exit would still do
// is the libraries' own teardown (libtorrent's static destructors, OpenSSL's
// exit handlers), which touches over a megabyte of pages that the run never
// needed, at the moment the process is at its largest. The output is flushed
// first; a leak-checking build runs its check here, as it would at exit.
[[noreturn]] void end_run(int code) {
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
  platform::end_process_now(code);
}

} // namespace

void forget_gnutls_skip() {
  const char* value = std::getenv(k_gnutls_variable);
  if (value && value == k_gnutls_skip)
    (void)::unsetenv(k_gnutls_variable);
}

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
    if (value > UINT32_MAX)
      return std::nullopt;
  }
  return CliSwitch{static_cast<std::uint32_t>(value)};
}

int run_console(std::optional<std::uint32_t> launcher, std::vector<std::string> args,
                download::AccountLookup accounts) {
  forget_gnutls_skip();
  if (auto attached = platform::attach_console(launcher); !attached) {
    std::fputs(fmt::format("Error: can't watch the launcher: {}\n", attached.error().message()).c_str(),
               stderr);
    return 1;
  }
  end_run(run_command_line(std::move(args), std::move(accounts)));
}

} // namespace tov::cli
