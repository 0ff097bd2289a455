#pragma once
// Registering the browser host in the background: "tolvane-nmhost --register"
// (it lies beside the program) runs on a thread named "set-up", is given at
// most 20 seconds, and its end is told to the windows through a counter they
// compare with the value they last saw. One registration at a time.
//
// Threads: register_hosts_in_background from any thread (the UI's); the
// worker runs on its own thread; the counter is read from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tov::extension {

// Registrations that have ended.
inline std::atomic<std::uint64_t> registrations_done{0};
bool registration_running();

// Starts the worker unless one runs; `repaint` is called when it ends.
void register_hosts_in_background(std::function<void()> repaint);

} // namespace tov::extension

namespace tov::launch {

// Runs `program` with `args`, standard streams on /dev/null, and waits at most
// `limit`; a program still running then is ended. The outcome is only logged.
void run_and_wait(const std::filesystem::path& program, const std::vector<std::string>& args,
                  std::chrono::milliseconds limit = std::chrono::seconds(20));

} // namespace tov::launch
