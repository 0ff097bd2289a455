#pragma once
// What a start leaves in the data folder about its renderer, for the next
// start to read: the start marker (a start that never showed its first
// frame leaves it behind), the failure record (why the renderer failed
// here, kept until the user chooses again in View → Draw with) and the time
// of the last lost device. The files keep the names every copy of the
// program gives them ("direct3d-starting", "direct3d-failed.txt",
// "direct3d-lost"), whichever renderer draws. Without a data folder nothing
// is read or written. Every file error is ignored: a file that cannot be
// read counts as missing.
//
// Threads: any; each call works on the files alone, except the last
// failure kind, a process-wide value under its own lock.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/health/renderer_failure.hpp"

namespace tov::renderer {

using DataDir = std::optional<std::filesystem::path>;

// data folder / ("direct3d-" + name); none without a data folder.
std::optional<std::filesystem::path> data_file_path(const DataDir& data_dir, std::string_view name);

// "no-adapter", "no-first-frame", "ended-early", "lost-twice" or "other".
std::string_view record_name(RendererFailure failure);

struct RecordedFailure {
  RendererFailure kind = RendererFailure::other;
  std::string detail;
  friend bool operator==(const RecordedFailure&, const RecordedFailure&) = default;
};

// The record's text: its first line names the kind, the rest is the detail
// (both trimmed). A first line that names no kind is "other" with the whole
// trimmed text as its detail.
RecordedFailure parse_failure_record(std::string_view text);

// Replaces the failure record with "{kind}\n{detail}".
void record_failure(const DataDir& data_dir, RendererFailure kind, std::string_view detail);
std::optional<RecordedFailure> read_failure(const DataDir& data_dir);

bool start_marker_exists(const DataDir& data_dir);
void write_start_marker(const DataDir& data_dir);
void remove_start_marker(const DataDir& data_dir);

// The user chose the renderer again: the record and the marker go, and the
// next start is watched again.
void forget_failure(const DataDir& data_dir);

// The kind the View menu explains; none until a failure is known.
void set_last_failure(std::optional<RendererFailure> kind);
std::optional<RendererFailure> last_failure();

// An unsigned 64-bit decimal number, trimmed, with one optional leading '+'
// (the loss marker's time and the slow-start test's delay).
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

enum class LossReason : std::uint8_t { unknown, destroyed };

// What a lost device comes to; none when the program destroyed the device
// itself (`destroyed`, not on purpose for a test) and nothing happens.
struct LossVerdict {
  std::string reason; // for the restart's log line
  bool lost_twice = false;
};

// Notes a lost device at `now_seconds` (since 1970): a loss within 600 s of
// the time kept in "direct3d-lost" records lost-twice and leaves the file;
// any other rewrites it with `now_seconds`. The caller restarts the program.
std::optional<LossVerdict> note_device_loss(const DataDir& data_dir, LossReason reason,
                                            bool destroyed_for_test, std::string_view message,
                                            std::uint64_t now_seconds);

} // namespace tov::renderer
