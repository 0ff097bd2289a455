#pragma once
// A job's disk calls (engine/disk_calls.hpp), each counted across the part
// file's and the state file's tables, where call number `fail_at` (from 1)
// fails with a chosen errno and every other one reaches the system. With
// `fail_at` 0 nothing fails: a run that counts the calls.

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/disk_calls.hpp"

namespace tov::test {

class FailingDisk {
public:
  FailingDisk(std::size_t fail_at, int code) : record_(std::make_shared<Record>()) {
    record_->fail_at = fail_at;
    record_->code = code;
    auto calls = std::make_shared<download::DiskCalls>();
    auto& files = calls->files;
    wrap(files.open, "open");
    wrap(files.pwrite, "pwrite");
    wrap(files.ftruncate, "ftruncate");
    wrap(files.fdatasync, "fdatasync");
    wrap(files.rename_noreplace, "rename");
    wrap(files.link, "link");
    wrap(files.unlink, "unlink");
    auto& saves = calls->saves;
    wrap(saves.open, "state open");
    wrap(saves.write, "state write");
    wrap(saves.fchmod, "state fchmod");
    wrap(saves.fsync, "state fsync");
    // The descriptor is closed all the same, as a failed close does.
    wrap(saves.close, "state close", Acts::anyway);
    wrap(saves.rename, "state rename");
    wrap(saves.rename_noreplace, "state rename");
    wrap(saves.sync_folder, "state folder sync");
    calls_ = std::move(calls);
  }

  std::shared_ptr<const download::DiskCalls> calls() const { return calls_; }
  std::size_t count() const { return record_->count.load(); }
  // The call that failed; empty when none did.
  std::string failed() const {
    std::lock_guard lock(record_->mutex);
    return record_->failed;
  }

private:
  struct Record {
    std::size_t fail_at = 0;
    int code = 0;
    std::atomic<std::size_t> count{0};
    std::mutex mutex;
    std::string failed;
  };
  enum class Acts { not_when_failing, anyway };

  template <class R, class... Args>
  void wrap(std::function<R(Args...)>& call, const char* name, Acts acts = Acts::not_when_failing) {
    call = [record = record_, real = call, name, acts](Args... args) -> R {
      if (++record->count != record->fail_at)
        return real(args...);
      {
        std::lock_guard lock(record->mutex);
        record->failed = name;
      }
      if (acts == Acts::anyway)
        (void)real(args...);
      errno = record->code;
      return R(-1);
    };
  }

  std::shared_ptr<Record> record_;
  std::shared_ptr<const download::DiskCalls> calls_;
};

} // namespace tov::test
