#pragma once
// Cancellation tokens: a small tree of stop flags with callbacks.
//
// A token is a shared handle: copies of a CancelToken are the same token.
// `child()` makes a token that stops when its parent stops (or by itself);
// stopping a child never touches its parent. Long waits register an `on_stop`
// callback that cancels what they wait on, so a stop is seen at once.
//
// Threads: every member may be called from any thread at any time.
// Callbacks run on the thread that calls `stop()` (one after the other, in
// the order they were registered), or at once on the registering thread when
// the token is already stopped. A callback must be short and must not block:
// it typically posts a cancel to the executor that owns the waiting object.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace tov {

class CancelToken;
namespace detail {
struct CancelState;
}

// Keeps a stop callback registered; dropping it (or `reset()`) unregisters.
// When the callback is running on another thread at that moment, unregistering
// waits until it has finished, so whatever it refers to may be freed right
// after. Unregistering from inside the callback itself does not wait.
class [[nodiscard]] Registration {
public:
  Registration() = default;
  Registration(Registration&& other) noexcept;
  Registration& operator=(Registration&& other) noexcept;
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  ~Registration() { reset(); }

  void reset();
  // True while the callback is registered and has not been taken to run.
  bool active() const;

private:
  friend class CancelToken;
  Registration(std::shared_ptr<detail::CancelState> state, std::uint64_t id)
      : state_(std::move(state)), id_(id) {}

  std::shared_ptr<detail::CancelState> state_;
  std::uint64_t id_ = 0;
};

class CancelToken {
public:
  using Callback = std::move_only_function<void()>;

  // A new root token, not stopped.
  CancelToken();

  // A token that stops when this one stops; born stopped when this one is.
  CancelToken child() const;

  // Stops this token and every child. Runs the callbacks on the calling thread
  // before returning; idempotent (a later call returns at once, even while the
  // first call is still running callbacks).
  void stop() const;
  bool stopped() const noexcept;
  // Callbacks registered and not yet taken to run: the waits a stop would
  // wake now (a test waits for a task to reach its wait by it).
  std::size_t waiting() const;

  // Runs `callback` once when the token stops; at once, on this thread, when it
  // already has (the returned registration is then empty).
  Registration on_stop(Callback callback) const;

  // Same token (copies compare equal).
  friend bool operator==(const CancelToken&, const CancelToken&) = default;

private:
  std::shared_ptr<detail::CancelState> state_;
};

} // namespace tov
