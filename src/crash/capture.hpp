#pragma once
// Writing a dump of another process (the application that asked for it):
// every thread is stopped with ptrace (seize + interrupt), its registers and
// the top of its stack are read, the mappings and each module's build-id
// are taken from the process, and the threads are let go again.
//
// The application allows this with PR_SET_PTRACER where Yama asks for it.
//
// Threads: the monitor's server thread; blocks while the process is read.

#include <sys/types.h>

#include "base/error.hpp"
#include "crash/dump.hpp"
#include "crash/transport.hpp"

namespace tov::crash {

// How much of each stack is kept above the stack pointer.
inline constexpr std::size_t dump_stack_bytes = 256 * 1024;

Result<DumpData> capture_dump(const DumpRequest& request);

} // namespace tov::crash
