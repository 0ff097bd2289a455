/*
 * Writes a crash entry to a file from two entry points, the panic hook and the runtime's terminate
 * handler. install() swaps both in and keeps what they replaced; on_panic and on_terminate share
 * write_entry, then pass control to the kept handler. A hook exchanged in later takes the front
 * place, and on_panic then runs only if that hook calls it.
 */
#include "app/core/health/crash_log.hpp"

#include <atomic>
#include <cstdlib>
#include <exception>

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "app/core/health/crash_link.hpp"
#include "ipc/datadir.hpp"

namespace tov::app::crash_log {
namespace {

std::atomic<PanicHook> g_hook{nullptr};
PanicHook g_previous_hook = nullptr;
std::terminate_handler g_previous_terminate = nullptr;
std::atomic<bool> g_installed{false};

void write_entry(std::string_view message, std::string_view location) {
  auto data_dir = ipc::data_dir();
  if (!data_dir)
    return;
  append(*data_dir, entry(message, location, crash_link::backtrace_text()));
}

void on_panic(std::string_view message, std::string_view location) {
  write_entry(message, location);
  if (g_previous_hook)
    g_previous_hook(message, location);
}

[[noreturn]] void on_terminate() {
  std::string message = "(no message)";
  // There is no current exception when std::terminate was called directly, and the default message
  // stays. Otherwise rethrowing gives access to the exception's type and text.
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      message = error.what();
    } catch (...) {
      message = "(an exception of an unknown type)";
    }
  }
  write_entry(message, "an exception nobody caught");
  if (g_previous_terminate)
    g_previous_terminate();
  // Reached when there was no earlier handler or it returned; a terminate handler must not return.
  std::abort();
}

} // namespace

PanicHook exchange_panic_hook(PanicHook hook) {
  return g_hook.exchange(hook);
}

void run_panic_hook(std::string_view message, std::string_view location) {
  if (PanicHook hook = g_hook.load())
    hook(message, location);
}

std::string entry(std::string_view message, std::string_view location, std::string_view backtrace) {
  return fmt::format("panicked at {}:\n{}\n\n{}", location, message, backtrace);
}

void append(const std::filesystem::path& data_dir, std::string_view text) {
  (void)ipc::make_private_data_dir(data_dir);
  const std::string path = (data_dir / "crash.log").string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return;
  // write() may take only part of the text, so the rest is tried again; an error ends the loop and
  // leaves the entry cut short.
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written <= 0)
      break;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  ::close(fd);
}

void install() {
  // A second run would store on_panic as its own predecessor, and a panic would then call itself
  // without end.
  if (g_installed.exchange(true))
    return;
  g_previous_hook = exchange_panic_hook(on_panic);
  g_previous_terminate = std::set_terminate(on_terminate);
}

} // namespace tov::app::crash_log
