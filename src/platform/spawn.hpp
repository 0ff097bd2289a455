#pragma once
// Finding the running program's own file and running another program in the
// foreground: what a console launcher needs of the system.
//
// Threads: the main thread of a small program; each call blocks.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace tov::platform {

// The running program's file as it was called: `argv0` when it holds a
// slash, else the first match on PATH, as the shell found it. Only a path
// that leads to the very file that runs counts (argv[0] is the caller's
// choice and may name anything); none otherwise.
std::optional<std::filesystem::path> own_program_as_called(const char* argv0);

// The running program's file with every link resolved.
Result<std::filesystem::path> own_program_resolved();

// Whether `path` is a regular file once links are followed; a folder, a
// dangling link or any error while asking counts as no.
bool is_regular_file(const std::filesystem::path& path) noexcept;

// Runs `program` with `args` (the program's name first) and waits for it
// without a time limit. The child shares everything this process has: the
// standard handles, the environment, the current folder, the terminal and its
// process group, so a Ctrl+C at the terminal reaches it directly. While it
// runs this process survives SIGINT and SIGQUIT and keeps waiting; one that a
// program sent (kill, sigqueue) is passed on to the child, which may not have
// been named, while one from the terminal already reached it. The child
// starts with the dispositions this process had. No shell is involved: the
// arguments arrive byte for byte.
//
// Gives the child's exit code, or 128 + the number of the signal that ended
// it, as shells report it.
Result<int> run_in_foreground(const std::filesystem::path& program, const std::vector<std::string>& args);

} // namespace tov::platform
