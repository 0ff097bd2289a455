#pragma once
// What the crashing thread leaves in its own memory for the monitor to read:
// the signal's details and the thread's registers at the fault. The dump
// request carries the record's address; the monitor reads it across
// processes (process_vm_readv), so both ends must be this same build.

#include <csignal>
#include <cstdint>
#include <ucontext.h>

namespace tov::crash {

inline constexpr std::uint64_t exception_record_magic = 0x544f56435241534aULL;

struct ExceptionRecord {
  std::uint64_t magic = 0;
  siginfo_t info;     // si_signo 0 for a dump the program asked for
  ucontext_t context; // the thread's registers at the fault or the request
};

} // namespace tov::crash
