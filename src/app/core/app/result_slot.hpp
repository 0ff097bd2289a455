#pragma once
// The answer cell of background work: the starter keeps one reference, the
// worker another. The worker stores its answer once; the owner's thread takes
// it on a later pass without waiting. A worker whose starter went away still
// stores its answer, which nobody reads.
//
// Threads: store from the worker, take from the owner; the mutex is held only
// for the copy in or out.

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tov::app {

template <class T> class ResultSlot {
public:
  ResultSlot() : cell_(std::make_shared<Cell>()) {}

  void store(T value) const {
    std::lock_guard lock(cell_->mutex);
    cell_->value = std::move(value);
  }

  // The answer once it is there; the slot is empty afterwards.
  std::optional<T> take() const {
    std::lock_guard lock(cell_->mutex);
    return std::exchange(cell_->value, std::nullopt);
  }

  bool answered() const {
    std::lock_guard lock(cell_->mutex);
    return cell_->value.has_value();
  }

private:
  struct Cell {
    std::mutex mutex;
    std::optional<T> value;
  };
  std::shared_ptr<Cell> cell_;
};

template <class T> ResultSlot<T> new_result_slot() {
  return ResultSlot<T>{};
}

} // namespace tov::app
