#pragma once
// Runs the crash child program under a real crash monitor with a private
// data folder and runtime folder, and finds what it left behind.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace tov::test {

// The sanitizers' own fatal-signal handlers stay out of the way of the
// program's crash handler.
inline constexpr const char* crash_child_asan_options =
    "handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:"
    "detect_stack_use_after_return=0:detect_leaks=0";

// The user the crash child runs as, as far as its reports can tell.
inline constexpr const char* crash_child_user = "crashtester";

struct CrashFolders {
  TempDir data;
  TempDir runtime; // stands for $XDG_RUNTIME_DIR
  std::filesystem::path home = data / "home" / crash_child_user;
  CrashFolders() {
    ::chmod(runtime.path().c_str(), 0700);
    std::filesystem::create_directories(home);
  }
};

inline ProgramOptions crash_child_options(const CrashFolders& folders) {
  return with_env({{"ASAN_OPTIONS", crash_child_asan_options},
                   {"XDG_RUNTIME_DIR", folders.runtime.path().string()},
                   {"HOME", folders.home.string()},
                   {"USER", crash_child_user},
                   {"TOV_LOG", "info"}});
}

inline RunningProgram start_crash_child(const std::string& mode, const CrashFolders& folders,
                                        const std::string& monitor = TOV_CRASH_MONITOR) {
  return start_program({TOV_CRASH_CHILD, mode, folders.data.path().string(), monitor},
                       crash_child_options(folders));
}

inline std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder,
                                                   const std::string& extension) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == extension)
      out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The line of the child's source marked "crash-line: NAME"; 0 when none is.
inline std::uint32_t crash_line(const std::string& name) {
  std::ifstream in(TOV_CRASH_CHILD_SOURCE);
  std::string line;
  for (std::uint32_t number = 1; std::getline(in, line); ++number)
    if (line.ends_with("crash-line: " + name))
      return number;
  return 0;
}

} // namespace tov::test
