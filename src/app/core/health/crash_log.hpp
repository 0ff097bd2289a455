#pragma once
// The first panic hook of a window start: a panic, or an exception nobody
// caught, adds an entry to "crash.log" in the data folder (where it
// happened, the message, a blank line and the backtrace) and then runs the
// hook that was in force before it. It is installed before anything else
// runs, so a panic before the crash monitor exists still leaves a trace;
// the crash monitor's handling, installed later, runs before it.
//
// Threads: the hooks run on the panicking thread; install on the main
// thread before other threads exist.

#include <filesystem>
#include <string>
#include <string_view>

namespace tov::app::crash_log {

// What a panic runs after the crash monitor's handling.
using PanicHook = void (*)(std::string_view message, std::string_view location);

// Installs `hook`; the one it replaced (null for none).
PanicHook exchange_panic_hook(PanicHook hook);
// Runs the hook in force, when there is one.
void run_panic_hook(std::string_view message, std::string_view location);

// "panicked at {location}:\n{message}\n\n{backtrace}".
std::string entry(std::string_view message, std::string_view location, std::string_view backtrace);

// Adds `text` at the end of data folder / "crash.log" (made 0600 when new);
// the folder is made first. Errors are ignored.
void append(const std::filesystem::path& data_dir, std::string_view text);

// The hook on both paths, panics and std::terminate, each keeping the one
// it replaced and running it after its own entry. Once per process.
void install();

} // namespace tov::app::crash_log
