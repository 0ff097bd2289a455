#pragma once
// The sign that the program runs, for an update or a removal of the program
// to see before it replaces files: a shared lock on "tolvane.running" in the
// user's runtime folder ($XDG_RUNTIME_DIR; else the temporary folder, with
// the user's id in the name), held by every running program until its
// process ends. Shared, since programs on other data folders run side by
// side. The file itself stays; only its lock says anything.
//
// Threads: any.

#include <filesystem>

#include "platform/unique_fd.hpp"

namespace tov::platform {

// $XDG_RUNTIME_DIR / "tolvane.running", else /tmp / "tolvane-{uid}.running".
std::filesystem::path running_marker_path();

// Takes the shared lock on the marker at `path` (made 0600 when missing; a
// link there is not followed). An invalid descriptor when that fails, which
// the program does not stop for. Keep it open for as long as the process runs.
UniqueFd mark_running(const std::filesystem::path& path);

// Whether a program holds the marker at `path`.
bool marked_running(const std::filesystem::path& path);

} // namespace tov::platform
