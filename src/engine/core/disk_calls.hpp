#pragma once
// The disk calls of one download job as a single seam: its part file's
// (open, pwrite, ftruncate, fdatasync, rename, unlink) and its state file's
// (the atomic save's calls; the removal goes through `files.unlink`). Tests
// hand in calls that fail; jobs use the system's.
//
// Threads: any; the calls are called from the blocking pool.

#include "i18n/save.hpp"
#include "platform/files.hpp"

namespace tov::download {

struct DiskCalls {
  platform::FileCalls files = platform::FileCalls::system();
  i18n::detail::FileOps saves = i18n::detail::FileOps::system();

  static const DiskCalls& system() {
    static const DiskCalls calls;
    return calls;
  }
};

} // namespace tov::download
