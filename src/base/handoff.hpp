#pragma once
// Internal to the runtime: a one-shot result passed from a producer on any
// thread (a task, a blocking-pool job) to one consumer, which is either a task
// (`wait_handoff`, optionally cut short by a cancel token) or a plain thread
// (`wait_blocking`).
//
// NOTE: a waiting task's continuation is stored here while the task's frame
// holds this object: that cycle is broken only by the producer, which must
// always deliver a result or be abandoned. `Completer` guarantees it.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/cancel.hpp"
#include "base/gate.hpp"
#include "base/wait_error.hpp"

namespace tov::detail {

template <class R> class Handoff {
public:
  using Value = std::expected<R, WaitError>;

  // `on_abandon`: what the consumer gets when the producer goes without a
  // result. Without it, a waiting task is dropped instead of resumed (its frame
  // is destroyed), which suits waits that only the runtime's stop abandons.
  explicit Handoff(std::optional<WaitError> on_abandon = std::nullopt) : on_abandon_(std::move(on_abandon)) {}

  Handoff(const Handoff&) = delete;
  Handoff& operator=(const Handoff&) = delete;

  // Producer side, any thread; the first result wins. Taken by reference:
  // GCC 12 took the moves of a by-value std::expected holding a value for
  // reads of its unset error (GCC bug 80635).
  void set_value(Value&& value) { deliver(nullptr, std::move(value)); }
  void set_exception(std::exception_ptr error) {
    deliver(std::move(error), std::unexpected(WaitError(WaitErrorKind::panicked)));
  }
  void abandon() {
    if (on_abandon_) {
      deliver(nullptr, std::unexpected(*on_abandon_));
      return;
    }
    Resume dropped;
    {
      std::lock_guard lock(mutex_);
      if (done_)
        return;
      done_ = true;
      dropped = std::exchange(waiter_, nullptr);
      ready_.notify_all();
    }
  }

  bool ready() const {
    std::lock_guard lock(mutex_);
    return done_;
  }

  // Blocks the calling (plain) thread until the result is there. Only for
  // handoffs made with `on_abandon`.
  Value wait_blocking() {
    assert(on_abandon_);
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return done_; });
    return take_locked();
  }

  std::uint64_t new_ticket() {
    std::lock_guard lock(mutex_);
    return next_ticket_++;
  }

  // Called from inside the awaiting task's suspension (see wait_handoff).
  template <class Handler> void install(Handler handler, std::uint64_t ticket, const CancelToken* token) {
    std::unique_lock lock(mutex_);
    if (done_) {
      if (!value_ && !exception_ && !on_abandon_)
        return; // abandoned: the handler goes, and the task with it
      std::exception_ptr error = std::exchange(exception_, nullptr);
      Value value = take_locked();
      lock.unlock();
      resume_with(std::move(handler), std::move(error), std::move(value));
      return;
    }
    // Checked under the lock that `interrupt` takes: a stop either is seen
    // here or finds the waiter installed.
    if (token && token->stopped()) {
      lock.unlock();
      resume_with(std::move(handler), nullptr, std::unexpected(WaitError(WaitErrorKind::cancelled)));
      return;
    }
    waiter_ = [handler = std::move(handler)](std::exception_ptr error, Value value) mutable {
      resume_with(std::move(handler), std::move(error), std::move(value));
    };
    waiter_ticket_ = ticket;
  }

  // A stop callback ends the wait with `cancelled`; the producer goes on and
  // its result is dropped with this object.
  void interrupt(std::uint64_t ticket, Gate& gate) {
    gate.if_open([&] {
      std::unique_lock lock(mutex_);
      if (!waiter_ || waiter_ticket_ != ticket)
        return;
      Resume waiter = std::exchange(waiter_, nullptr);
      lock.unlock();
      waiter(nullptr, std::unexpected(WaitError(WaitErrorKind::cancelled)));
    });
  }

private:
  using Resume = std::move_only_function<void(std::exception_ptr, Value)>;

  // The task resumes on its own executor (its strand), never on ours.
  template <class Handler> static void resume_with(Handler handler, std::exception_ptr error, Value value) {
    auto executor = boost::asio::get_associated_executor(handler);
    boost::asio::post(executor, [handler = std::move(handler), error = std::move(error),
                                 value = std::move(value)]() mutable {
      std::move(handler)(std::move(error), std::move(value));
    });
  }

  void deliver(std::exception_ptr error, Value value) {
    std::unique_lock lock(mutex_);
    if (done_)
      return;
    done_ = true;
    if (waiter_) {
      Resume waiter = std::exchange(waiter_, nullptr);
      lock.unlock();
      waiter(std::move(error), std::move(value));
      return;
    }
    exception_ = std::move(error);
    value_ = std::move(value);
    ready_.notify_all();
  }

  Value take_locked() {
    if (value_) {
      Value value = std::move(*value_);
      value_.reset();
      return value;
    }
    return std::unexpected(on_abandon_ ? *on_abandon_ : WaitError(WaitErrorKind::cancelled));
  }

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  bool done_ = false;
  std::optional<Value> value_;
  std::exception_ptr exception_;
  Resume waiter_;
  std::uint64_t waiter_ticket_ = 0;
  std::uint64_t next_ticket_ = 1;
  std::optional<WaitError> on_abandon_;
};

// The producer's end: delivers a result once, or abandons the handoff when it
// is destroyed without one (a blocking job dropped by a stopping pool, a task
// frame destroyed by a stopping runtime).
template <class R> class Completer {
public:
  explicit Completer(std::shared_ptr<Handoff<R>> handoff) : handoff_(std::move(handoff)) {}
  Completer(Completer&& other) noexcept = default;
  Completer& operator=(Completer&& other) noexcept {
    if (this != &other) {
      release();
      handoff_ = std::move(other.handoff_);
    }
    return *this;
  }
  ~Completer() { release(); }

  void set_value(typename Handoff<R>::Value&& value) {
    if (auto handoff = std::exchange(handoff_, nullptr))
      handoff->set_value(std::move(value));
  }
  void set_exception(std::exception_ptr error) {
    if (auto handoff = std::exchange(handoff_, nullptr))
      handoff->set_exception(std::move(error));
  }

private:
  void release() {
    if (auto handoff = std::exchange(handoff_, nullptr))
      handoff->abandon();
  }
  std::shared_ptr<Handoff<R>> handoff_;
};

// Awaits the handoff's result from a task. With a token, a stop ends the wait
// at once with `cancelled` (the gate keeps that stop from posting into a
// runtime that is shutting down).
template <class R>
boost::asio::awaitable<std::expected<R, WaitError>> wait_handoff(std::shared_ptr<Handoff<R>> handoff,
                                                                 std::optional<CancelToken> token,
                                                                 std::shared_ptr<Gate> gate) {
  using Value = std::expected<R, WaitError>;
  std::uint64_t ticket = handoff->new_ticket();
  Registration registration;
  if (token) {
    if (token->stopped())
      co_return std::unexpected(WaitError(WaitErrorKind::cancelled));
    assert(gate);
    registration = token->on_stop([weak = std::weak_ptr(handoff), gate, ticket] {
      if (auto alive = weak.lock())
        alive->interrupt(ticket, *gate);
    });
  }
  const CancelToken* stop = token ? &*token : nullptr;
  // Named, not a temporary: see the note on lambdas in base/runtime.hpp.
  auto initiation = [&handoff, stop, ticket](auto handler) {
    handoff->install(std::move(handler), ticket, stop);
  };
  co_return co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&,
                                                 void(std::exception_ptr, Value)>(initiation,
                                                                                  boost::asio::use_awaitable);
}

} // namespace tov::detail
