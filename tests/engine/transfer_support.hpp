#pragma once
// What the runner, saver and writer tests share: a part file whose disk calls
// are watched (which bytes were written, which of them were flushed), a
// state writer that checks every state file against that record, and the
// deterministic content a download of a given size has.

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/verify.hpp"
#include "engine/download/job.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/download/part_file.hpp"
#include "engine/download/planner.hpp"
#include "engine/download/range_source.hpp"
#include "engine/download/runner.hpp"
#include "engine/download/state.hpp"
#include "platform/files.hpp"

namespace tov::test {

inline std::uint8_t content_byte(std::uint64_t offset) {
  return static_cast<std::uint8_t>((offset * 131 + offset / 251 + 7) & 0xff);
}

inline std::vector<std::uint8_t> content(std::uint64_t from, std::uint64_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::uint64_t i = 0; i < length; ++i)
    bytes[i] = content_byte(from + i);
  return bytes;
}

inline std::vector<std::uint8_t> sha256_of(const std::vector<std::uint8_t>& bytes) {
  verify::Digest digest(verify::HashAlgo::sha256);
  digest.update(bytes);
  return digest.finish();
}

// A job's log, a line each.
inline std::string log_of(const download::JobSnapshot& snap) {
  std::string out;
  for (const auto& entry : snap.log)
    out += entry.text + "\n";
  return out;
}

inline std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Watches the part file: bytes handed to the system, bytes flushed, and the
// order of flushes and state writes. A state file that claims a byte not yet
// flushed is counted as a violation.
class DiskRecord {
public:
  explicit DiskRecord(std::uint64_t size) : written_(size, 0) {
    calls_ = platform::FileCalls::system();
    calls_.pwrite = [this](int fd, const void* data, std::size_t n, off_t offset) -> ssize_t {
      if (int code = fail_writes_with.load())
        return errno = code, -1;
      ssize_t done = ::pwrite(fd, data, n, offset);
      if (done > 0) {
        std::lock_guard lock(mutex_);
        for (std::uint64_t i = offset; i < std::uint64_t(offset) + std::uint64_t(done) && i < written_.size();
             ++i)
          written_[i] = 1;
      }
      return done;
    };
    calls_.fdatasync = [this](int fd) {
      if (int code = fail_flushes_with.load())
        return errno = code, -1;
      std::lock_guard lock(mutex_);
      int result = ::fdatasync(fd);
      if (result == 0)
        for (auto& byte : written_)
          if (byte == 1)
            byte = 2;
      events_.push_back("flush");
      return result;
    };
  }

  const platform::FileCalls& calls() const { return calls_; }

  // The state writer to hand to the saver: checks, records, then writes (or
  // fails with `fail_states_from` onwards).
  download::StateWriter state_writer() {
    return [this](const state::ResumeState& state,
                  download::StateFile& file) -> std::expected<void, i18n::IoError> {
      {
        std::lock_guard lock(mutex_);
        int call = ++state_calls_;
        if (fail_states_from > 0 && call >= fail_states_from)
          return std::unexpected(i18n::IoError(i18n::IoErrorKind::storage_full, ENOSPC, "cannot save: full"));
        for (const auto& segment : state.segments)
          for (std::uint64_t i = segment.start; i < segment.cursor; ++i)
            if (i >= written_.size() || written_[i] != 2) {
              ++violations_;
              break;
            }
        events_.push_back("state");
        states_.push_back(state);
      }
      return file.save(state);
    };
  }

  int violations() {
    std::lock_guard lock(mutex_);
    return violations_;
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<state::ResumeState> states() {
    std::lock_guard lock(mutex_);
    return states_;
  }

  std::atomic<int> fail_writes_with{0};
  std::atomic<int> fail_flushes_with{0};
  int fail_states_from = 0; // set before the run

private:
  platform::FileCalls calls_;
  std::mutex mutex_;
  std::vector<std::uint8_t> written_; // 0 never, 1 written, 2 flushed
  std::vector<std::string> events_;
  std::vector<state::ResumeState> states_;
  int state_calls_ = 0;
  int violations_ = 0;
};

// The source of a transfer whose workers bring their own bytes: it opens
// nothing and names the request's host.
class SourceOfNothing final : public download::RangeSource {
public:
  Task<download::OpenedRange> open_range(download::TransferContext&, const download::FinalRequest&,
                                         std::uint64_t, std::uint64_t) override {
    co_return std::unexpected(download::EngineError::NoRanges{});
  }
  Task<download::OpenedRange> open_whole(const download::TransferContext&, const download::FinalRequest&,
                                         CancelToken) override {
    co_return std::unexpected(download::EngineError::NoRanges{});
  }
  std::string server_host(const download::FinalRequest& request) const override {
    return std::string(request.address.host_str().value_or(""));
  }
};

// A transfer context over a fresh part file of `size` bytes at `target`'s
// part path, with the planner set up; for the job `shared` when given (from
// its strand), else for a record of its own.
inline std::shared_ptr<download::TransferContext>
make_context(const std::filesystem::path& target, std::uint64_t size, DiskRecord& record,
             CancelToken job_token, std::shared_ptr<download::JobShared> shared = nullptr) {
  auto settings = download::default_settings();
  settings.save_check_interval = std::chrono::milliseconds(10);
  auto address = url::Url::parse("http://127.0.0.1/file.bin").value();
  if (!shared)
    shared = std::make_shared<download::JobShared>(address);
  shared->plan() = planner::new_planner(size, 4096);
  auto part = download::part_path(target);
  auto fd = platform::open_part(record.calls(), part, platform::Create::new_only).value();
  auto file = std::make_shared<download::PartFileHandle>(std::move(fd), part, record.calls());
  auto context = std::make_shared<download::TransferContext>(std::move(settings), std::move(file),
                                                             std::move(shared), job_token.child(), size,
                                                             download::FinalRequest{{}, address, nullptr, 0});
  context->source = std::make_shared<SourceOfNothing>();
  context->write_state = record.state_writer();
  context->state_file = std::make_shared<download::StateFile>(state::state_path(target));
  return context;
}

inline state::ResumeState first_state(const std::filesystem::path& target, std::uint64_t size) {
  auto address = url::Url::parse("http://127.0.0.1/file.bin").value();
  return state::ResumeState{.url = address,
                            .final_url = address,
                            .dest = target,
                            .size = size,
                            .validators = {},
                            .segments = {},
                            .content_type = std::nullopt,
                            .checksum = std::nullopt};
}

} // namespace tov::test
