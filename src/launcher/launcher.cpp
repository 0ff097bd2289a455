/*
 * Finds the program to run beside the launcher, runs it in the foreground and passes on its exit
 * code. The report form is settled from the arguments first, because both later failures, no
 * program found and a failed start, are reported in it. On success control never comes back from
 * run_main_program, so whatever follows that call handles failure only.
 */
#include "launcher/launcher.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>
#include <unistd.h>

#include "platform/spawn.hpp"

namespace tov::launcher {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_main_program = "tolvane";
// The command line alone, without the window's libraries: taken first.
constexpr std::string_view k_console_program = "tolvane-console";

// "Permission denied (os error 13)": the system's sentence and its number.
std::string os_error_text(const Error& error) {
  // Code 0 means there is no system error number to describe, so the error's own message is used.
  if (error.code() == 0)
    return error.message();
  return fmt::format("{} (os error {})", std::strerror(error.code()), error.code());
}

} // namespace

void skip_gnutls_start() {
  // Only when unset: a value of the user's own stays as it is.
  (void)::setenv(k_gnutls_variable.data(), k_gnutls_skip.data(), 0);
}

ReportForm report_form(const std::vector<std::string>& args) {
  return std::ranges::find(args, "--json") != args.end() ? ReportForm::json : ReportForm::text;
}

std::optional<fs::path> find_main_program(const char* argv0) {
  std::vector<fs::path> bases;
  if (auto called = platform::own_program_as_called(argv0))
    bases.push_back(*called);
  // The resolved path comes second, so that a launcher called through a link prefers programs
  // beside the link.
  if (auto resolved = platform::own_program_resolved())
    bases.push_back(*resolved);
  for (const fs::path& base : bases)
    for (std::string_view name : {k_console_program, k_main_program}) {
      fs::path candidate = base;
      // Swaps the last path component only: "/opt/t/tolvane-cli" gives "/opt/t/tolvane-console".
      candidate.replace_filename(name);
      if (platform::is_regular_file(candidate))
        return candidate;
    }
  return std::nullopt;
}

std::vector<std::string> main_program_args(const fs::path& program, unsigned long launcher_pid,
                                           const std::vector<std::string>& args) {
  std::vector<std::string> all;
  all.reserve(args.size() + 2);
  all.push_back(program.string());
  all.push_back(fmt::format("--cli={}", launcher_pid));
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

Error run_main_program(const fs::path& program, const std::vector<std::string>& args) {
  // Must come before the start, since the child gets its environment then; the other program is
  // started without it.
  if (program.filename() == k_console_program)
    skip_gnutls_start();
  auto code = platform::run_in_foreground(
      program, main_program_args(program, static_cast<unsigned long>(::getpid()), args));
  if (!code)
    return code.error();
  std::fflush(stdout);
  std::exit(*code);
}

int launcher_main(int argc, char** argv) {
  // Skips the program name. With argc 0, min gives 0 and the list is empty instead of starting
  // past the end.
  std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  ReportForm form = report_form(args);
  std::optional<fs::path> program = find_main_program(argc > 0 ? argv[0] : nullptr);
  if (!program)
    report_failure(form, k_not_beside);
  Error error = run_main_program(*program, args);
  report_failure(form, fmt::format("can't start {} ({})", program->string(), os_error_text(error)));
}

} // namespace tov::launcher
