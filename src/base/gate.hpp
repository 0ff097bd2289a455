#pragma once
// Internal to the runtime: whether threads outside it may still hand work to
// its executors. Runtime::stop() closes the gate before it stops and frees the
// io_context, so a stop callback running on some other thread never posts into
// an io_context that is being torn down.

#include <shared_mutex>
#include <utility>

namespace tov::detail {

class Gate {
public:
  // Runs `fn` while the gate is open, holding it open meanwhile; false when
  // closed. `fn` must not block (it posts, or takes a short lock).
  template <class Fn> bool if_open(Fn&& fn) {
    std::shared_lock lock(mutex_);
    if (!open_)
      return false;
    std::forward<Fn>(fn)();
    return true;
  }

  // Waits for the `if_open` calls under way; later ones do nothing.
  void close() {
    std::unique_lock lock(mutex_);
    open_ = false;
  }

private:
  std::shared_mutex mutex_;
  bool open_ = true;
};

} // namespace tov::detail
