#pragma once
// Opening a file, a folder or a web address with whatever the desktop
// associates with it, without ever blocking the caller: the opener runs on a
// short-lived thread of its own and its outcome is dropped. The target goes
// to `xdg-open` as one argument, never through a shell, so no character in
// it can run a command.
//
// Threads: any; returns at once. `failed` runs on the opener's thread.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tov::launch {

// Runs `work` on a short-lived thread of its own named `name`, which nobody
// waits for (an opener or a chooser may wait on the user for as long as it
// likes, and the program's exit does not wait for it). The system's reason,
// logged as "{what}: no thread to run it on: {reason}" (`what` defaults to
// the name), when it gives no thread; `work` has not run then.
std::expected<void, std::string> run_on_own_thread(const char* name, std::function<void()> work,
                                                   std::string_view what = {});

void open_detached(std::string_view target);
void open_path_detached(std::string target);
// The same, and when nothing opened it, `failed` gets the reason in the
// user's words ("no program on this computer opens it").
void open_path_detached(std::string target, std::function<void(std::string error)> failed);
// The same, and `told` hears the outcome once the opener has ended: none
// when a program took the target, else the reason. `told` runs on the
// opener's thread (or at once when no thread could be had).
void open_path_answered(std::string target, std::function<void(std::optional<std::string> error)> told);

// Starts `program` with `argument` as its only argument (a browser given the
// page to show), never through a shell; nobody waits for it. A failure to
// start it is only logged.
void start_detached(std::filesystem::path program, std::string argument);

// The same, waiting for the opener to end, for a caller that must know
// whether a program took the target (a mail address with no mail program):
// the error says how the opener failed. `opener` stands in for `xdg-open`
// (tests). Not for the UI thread.
std::expected<void, std::string> open_and_wait(const std::string& target,
                                               const std::string& opener = "xdg-open");

// The reason for an exit status of the opener (xdg-open's codes); none for
// success.
std::optional<std::string> opener_failure(int exit_code);

} // namespace tov::launch
