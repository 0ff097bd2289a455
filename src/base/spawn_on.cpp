/*
 * Launches a fire-and-forget coroutine from inside the runtime's gate, its completion handler
 * reporting an escaped exception.
 */
#include "base/spawn_on.hpp"

namespace tov {

void detach_on(Runtime& runtime, const asio::any_io_executor& executor, Task<void> task) {
  runtime.gate()->if_open([&] {
    // An empty executor drops the task unstarted.
    if (!executor)
      return;
    asio::co_spawn(executor, std::move(task), [](std::exception_ptr error) {
      if (error)
        detail::report_panic(detail::exception_text(error));
    });
  });
}

} // namespace tov
