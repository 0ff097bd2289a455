#pragma once
// Private to engine/download: only its own files include this header.
// The part file of a download and the checks around it. Data never goes
// into the target T: it goes into T + ".tov.part", opened once and written
// at explicit offsets by every connection. Before that, open_part_file makes
// the folder, checks the path's length and the drive's room, claims the
// target and creates the file; at the end finish_file fixes its length,
// flushes it and renames it into place without ever replacing a file that
// appeared at T meanwhile, then deletes the state file.
//
// The part file stays open, and so locked against other processes, from its
// creation until the job's end, the rename and the state file's deletion
// included. A job that ends unfinished leaves its part file only beside a
// state file from which `resume` goes on.
//
// Threads: a PartFileHandle's write_all_at and flush may be called from several
// blocking-pool threads at once, start_write_back from any. open_part_file is
// awaited from a task; finish_file blocks its caller.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "base/cancel.hpp"
#include "base/error.hpp"
#include "base/runtime.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/job.hpp"
#include "engine/download/state_file.hpp"
#include "platform/files.hpp"
#include "platform/unique_fd.hpp"

namespace tov::download {

// Sizes from here on are made sparse (a no-op on Linux; see disk::set_sparse).
inline constexpr std::uint64_t k_sparse_from = 5'242'880;
// How much a download writes between the write-back lane's flushes.
inline constexpr std::uint64_t k_flush_every = 16u << 20;
inline constexpr int k_name_collision_passes = 100;

// The open part file, shared by the writers and the connection workers.
class PartFileHandle {
public:
  PartFileHandle(platform::UniqueFd fd, std::filesystem::path path,
                 const platform::FileCalls& calls = platform::FileCalls::system());
  ~PartFileHandle();
  PartFileHandle(const PartFileHandle&) = delete;
  PartFileHandle& operator=(const PartFileHandle&) = delete;

  // All of `bytes` at `offset`; blocking. The bytes stay in the page cache
  // until start_write_back or flush sends them on.
  Result<void> write_all_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) const {
    return platform::write_at(*calls_, fd_.get(), offset, bytes);
  }
  // Starts the way to the disk of everything written so far, on the
  // device's write-back lane: the disk's queue, which can keep a caller
  // waiting, then holds up no write. Once k_flush_every bytes were written
  // since the last flush, the lane also flushes the file (fdatasync), so
  // that the drive takes the download as it comes in and the flush at its
  // end finds little left. At most one start waits at a time, and it covers
  // every write made before it runs. `written` is the length of the write
  // that asks. Any thread of `runtime`'s (a write lane's too); never blocks.
  void start_write_back(Runtime& runtime, std::uint64_t written) const;
  // The written data on the disk (fdatasync): before any state file claims
  // it. A flush the write-back lane made that failed fails this one too.
  Result<void> flush() const;
  Result<void> set_length(std::uint64_t length) const {
    return platform::set_length(*calls_, fd_.get(), length);
  }
  // The blocks of the file's first `length` bytes, taken now (see
  // platform::reserve_space).
  Result<void> reserve(std::uint64_t length) const {
    return platform::reserve_space(*calls_, fd_.get(), length);
  }

  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }
  // The device the file lives on (0 when unknown): the key of the write lane
  // its writes queue on.
  std::uint64_t device() const { return device_; }
  void close();
  // Removes the file's name while it still leads to this open file.
  void remove() const { platform::unlink_if_same(*calls_, fd_.get(), path_); }

private:
  // What a write-back start shares with the handle: it never holds the
  // handle itself, whose only holder finish_file must be.
  struct WriteBack {
    std::mutex mutex;
    int fd = -1;                     // -1 once the file is closed
    bool flushing = false;           // the lane is flushing fd, outside the lock
    platform::UniqueFd left;         // the file, closed while a flush still ran: the flush closes it
    std::optional<Error> failed;     // what a failed flush on the lane said; kept
    std::function<int(int fd)> sync; // the handle's fdatasync
    std::atomic<bool> asked{false};
    std::atomic<std::uint64_t> unflushed{0}; // bytes written since the lane's last flush
  };

  static void write_back(WriteBack& shared);

  platform::UniqueFd fd_;
  std::filesystem::path path_;
  const platform::FileCalls* calls_;
  std::uint64_t device_;
  std::shared_ptr<WriteBack> write_back_;

  static std::uint64_t device_of(int fd);
};

// A claim on a target path among running downloads; released when dropped.
class TargetClaim {
public:
  TargetClaim() = default;
  explicit TargetClaim(std::move_only_function<void()> release) : release_(std::move(release)) {}
  TargetClaim(TargetClaim&& other) noexcept : release_(std::exchange(other.release_, nullptr)) {}
  TargetClaim& operator=(TargetClaim&& other) noexcept {
    if (this != &other) {
      reset();
      release_ = std::exchange(other.release_, nullptr);
    }
    return *this;
  }
  ~TargetClaim() { reset(); }
  void reset() {
    if (auto release = std::exchange(release_, nullptr))
      release();
  }

private:
  std::move_only_function<void()> release_;
};

// The file-name services the part file needs (the registry of claimed
// targets and the name rules), passed in.
struct Naming {
  // None when another running download has claimed the path.
  std::function<std::optional<TargetClaim>(const std::filesystem::path& target)> reserve_path;
  // The name itself, or the first "stem (n).ext" that is neither on disk nor
  // claimed; none when the search gave up.
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path& folder,
                                                     const std::string& name)>
      free_name;
  // The name shortened to fit the folder within the path limit; none when no name fits.
  std::function<std::optional<std::string>(const std::filesystem::path& folder, const std::string& name)>
      fit_name_to_folder;
};

struct PartFile {
  std::filesystem::path target;
  TargetClaim claim; // held until the download ends
  std::shared_ptr<PartFileHandle> file;
  // T + ".tov.json": nothing is on disk until the transfer saves it.
  std::shared_ptr<StateFile> state_file;
};

// T + ".tov.part", appended to the last component's text.
std::filesystem::path part_path(const std::filesystem::path& target);

// The length in UTF-16 code units (a character above U+FFFF counts two;
// bytes that are not UTF-8 count one each).
std::size_t utf16_length(std::string_view text);

// Makes the folder, checks the path and the drive, claims the target and
// creates its part file (sized to `size` when known, and its room reserved
// where that only marks blocks: platform::reserve_space). An exact-path
// destination reuses and empties an existing part file, but never through a
// link nor one with other hard links, and drops the state file of the
// download that left it; a folder destination takes a free name that is not
// hidden (naming::visible_name: the engine settles it, from the address or
// the server) and a file that did not exist (an Io error when every name
// the search tried is taken). A part file another process holds gives
// InUseElsewhere; a link or a foreign file at the part or state file's name
// gives InTheWay. A part file made here is removed again when a later step
// fails. `calls`, when given, stand in for the settings' file calls.
Task<std::expected<PartFile, EngineError>> open_part_file(Destination destination, std::string proposed_name,
                                                          std::optional<std::uint64_t> size,
                                                          EngineSettings settings, Naming naming,
                                                          const platform::FileCalls* calls = nullptr);

// Cuts the part file to `size`, flushes it, gives it `file_time`, and renames
// it to T, or to a free name beside T when something is (or appears) at T;
// a regular file at T with the identity `replaces` (the download's own
// earlier copy) is replaced instead.
// Deletes the job's state file, then closes the part file. The file must
// have no other holder. A failure leaves the files as
// keep_pair_or_nothing does. Runs on the blocking pool: the job's status
// (finishing) is posted to the job's strand, never set from here.
std::expected<Completed, EngineError>
finish_file(JobShared& shared, std::shared_ptr<PartFileHandle> file, StateFile& state_file,
            const std::filesystem::path& target, std::uint64_t size,
            std::optional<std::chrono::system_clock::time_point> file_time, const Naming& naming,
            const platform::FileCalls& calls = platform::FileCalls::system(),
            std::optional<i18n::FileIdentity> replaces = std::nullopt);

// After a job that ended with `error`: the part file stays beside the job's
// own state file, from which a resume goes on, or when a checksum did not
// match (the data is kept, as that error says); otherwise nothing could
// resume it and it is removed, while it is still this open file. Blocking.
void keep_pair_or_nothing(const PartFileHandle& file, const StateFile& state_file, const EngineError& error);

// The job's outcome, after keep_pair_or_nothing for a failed job whose part
// file is still held here (`part` is empty when the job made none, and its
// file is gone once finish_file took it).
Task<JobOutcome> settle_part(std::optional<PartFile> part, JobOutcome outcome);

} // namespace tov::download
