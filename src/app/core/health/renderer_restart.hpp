#pragma once
// Starting the program again after its renderer failed at run time (no
// first frame, a lost device): the new process gets the single argument
// "/updated", which makes it wait for this one's instance lock instead of
// handing its request over, and this environment without TOV_RENDERER, so
// it makes the normal plan and reads the failure just recorded. This
// process then tells the crash monitor that it ends normally and ends at
// once with exit code 1.
//
// Threads: any; the caller's `before_end` decides what it may touch.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::renderer {

// The restarted program's environment: `environment` ("NAME=value" each)
// without TOV_RENDERER.
std::vector<std::string> restart_environment(char** environment);

// Logs why, runs `before_end` (the list's last save), starts the program
// again and ends this process.
[[noreturn]] void restart_with_fallback(std::string_view reason,
                                        const std::function<void()>& before_end = {});

} // namespace tov::renderer
