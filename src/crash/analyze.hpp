#pragma once
// The dump analysis: every thread's stack unwound with the modules' call
// frame information (libdwfl over the dump's registers and memory, never the
// live process), each frame named with its function, inlined calls as frames
// of their own, and the source file and line from the modules' DWARF.
//
// Debug information is found in the module itself (debug and sanitizer
// builds), or as a split debug file named by the module's build-id
// (".build-id/xx/rest.debug") in one of the symbol folders (release builds);
// a module whose file on disk does not have the build-id the process had
// loaded is not used.
//
// Threads: any; each call has its own libdwfl session.

#include <filesystem>
#include <vector>

#include "base/error.hpp"
#include "crash/analysis.hpp"
#include "crash/dump.hpp"

namespace tov::crash {

// Most frames walked per thread: an overflowed stack ends here.
inline constexpr std::size_t max_frames = 256;

Result<Analysis> analyze(const DumpData& dump, const std::vector<std::filesystem::path>& symbol_folders);

// The signal's name and its code's, as the report shows them: "SIGSEGV /
// SEGV_MAPERR", "SIGABRT", or "0x0cca11ed / simulated" for a requested dump.
std::string crash_reason_of(const DumpData& dump);

} // namespace tov::crash
