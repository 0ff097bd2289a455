#pragma once
// Opening a file, a folder or a web address with whatever the desktop
// associates with it, without ever blocking the caller: the opener runs on a
// short-lived thread of its own and its outcome is dropped. The target goes
// to `xdg-open` as one argument, never through a shell, so no character in
// it can run a command.
//
// Threads: any; returns at once.

#include <expected>
#include <string>
#include <string_view>

namespace tov::launch {

void open_detached(std::string_view target);
void open_path_detached(std::string target);

// The same, waiting for the opener to end, for a caller that must know
// whether a program took the target (a mail address with no mail program):
// the error says how the opener failed. `opener` stands in for `xdg-open`
// (tests). Not for the UI thread.
std::expected<void, std::string> open_and_wait(const std::string& target,
                                               const std::string& opener = "xdg-open");

} // namespace tov::launch
