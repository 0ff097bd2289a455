#pragma once
// The two pieces of an FTP job's record that its workers change: the pool of
// idle logged-in sessions and the slot of the first transfer. Each keeps its
// lock to itself and holds it only for the list operation; whatever it lets
// go of is closed by the caller, outside the lock.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/clock.hpp"

namespace tov::ftp {

class Session;
class FtpTransfer;

class SessionPool {
public:
  SessionPool();
  ~SessionPool(); // closes every idle session
  SessionPool(const SessionPool&) = delete;
  SessionPool& operator=(const SessionPool&) = delete;

  // Keeps `session` as the most recently returned one when there is room;
  // otherwise gives it back for the caller to close.
  [[nodiscard]] std::unique_ptr<Session> keep(std::unique_ptr<Session> session, clock::Instant now);
  // The most recently returned session kept for less than `idle_limit`;
  // staler ones are dropped on the way (into `stale`, closed by the caller).
  std::unique_ptr<Session> take(clock::Instant now, std::chrono::seconds idle_limit,
                                std::vector<std::unique_ptr<Session>>& stale);

  void set_limit(std::size_t limit);
  std::size_t limit() const;
  std::size_t size() const;
  bool empty() const { return size() == 0; }

private:
  struct Idle {
    std::unique_ptr<Session> session;
    clock::Instant returned_at;
  };
  mutable std::mutex mutex_;
  std::vector<Idle> idle_;
  std::size_t limit_ = 1;
};

// The first transfer of a job, opened at offset 0 before the workers start:
// the worker that asks for offset 0 first takes it over.
class FirstTransferSlot {
public:
  FirstTransferSlot();
  ~FirstTransferSlot();
  FirstTransferSlot(const FirstTransferSlot&) = delete;
  FirstTransferSlot& operator=(const FirstTransferSlot&) = delete;

  // Puts `transfer` in the slot; what was there before is given back.
  [[nodiscard]] std::unique_ptr<FtpTransfer> put(std::unique_ptr<FtpTransfer> transfer);
  std::unique_ptr<FtpTransfer> take();

private:
  std::mutex mutex_;
  std::unique_ptr<FtpTransfer> transfer_;
};

} // namespace tov::ftp
