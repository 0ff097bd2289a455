#pragma once
// A process-wide value that a start-up step stores once: the first store wins,
// later stores are ignored, and readers on any thread never block.

#include <atomic>
#include <utility>

namespace tov {

template <class T> class SetOnce {
public:
  SetOnce() = default;
  SetOnce(const SetOnce&) = delete;
  SetOnce& operator=(const SetOnce&) = delete;

  // Stores `value` unless a value is already stored; tells whether it was stored.
  bool set(T value) {
    auto* fresh = new T(std::move(value));
    const T* expected = nullptr;
    if (value_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel))
      return true;
    delete fresh;
    return false;
  }

  // The stored value, or nullptr while none is stored. Once stored it never
  // changes, so the pointer stays valid for the life of the process.
  const T* get() const { return value_.load(std::memory_order_acquire); }

private:
  // NOTE: never freed: these slots are globals, and a thread may still read the
  // value while the process ends.
  std::atomic<const T*> value_{nullptr};
};

} // namespace tov
