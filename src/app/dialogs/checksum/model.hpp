#pragma once
// The rules of a download's checksum window, on plain values: the text the
// user typed, the check of a finished file that runs on a worker, the
// status line, and storing an expected checksum (OK on an unfinished
// download; a close, once a check exists, keeps what was checked).
//
// Threads: the UI thread; the check's answer arrives through its slot.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/actions/checksum_check.hpp"
#include "app/core/app/result_slot.hpp"
#include "app/model/item.hpp"
#include "engine/core/verify.hpp"

namespace tov::app {
struct App;
} // namespace tov::app

namespace tov::dialogs::checksum {

struct ChecksumState {
  std::uint64_t id = 0;
  std::string text{};
  // The file, when the download was finished at the opening: the window
  // then checks it instead of storing a checksum.
  std::optional<std::filesystem::path> finished_file{};
  // The running check (its report flag tells a check that outlives the
  // window to answer as a notice), and its answer once it came.
  std::optional<app::ChecksumCheck> check{};
  std::optional<app::ResultSlot<app::ChecksumAnswer>> slot{};
  std::optional<app::ChecksumAnswer> answer{};
  bool focus_given = false;
};

// The window's name: "checksum-7".
std::string window_name(std::uint64_t id);

// The first state: the download's expected checksum as text ("sha256:..."),
// and its file when it is finished.
ChecksumState first_state(const model::Item& item);

// A check runs: started, its answer not taken yet.
bool checking(const ChecksumState& state);

// Takes the check's answer when it came.
void take_answer(ChecksumState& state);

// The text was edited: the check's answer no longer applies.
void forget_check(ChecksumState& state);

enum class Tone : std::uint8_t { plain, good, bad };
struct StatusLine {
  std::string text{};
  Tone tone = Tone::plain;
  friend bool operator==(const StatusLine&, const StatusLine&) = default;
};
// What the status line says about the text and the check.
StatusLine status_line(const ChecksumState& state);

// The file's own checksum, after a check that found another one.
std::optional<verify::Hash> file_checksum(const ChecksumState& state);

// Starts checking the finished file against the parsed text; false when
// there is nothing to check or no worker could start (the answer then says
// why the file could not be read).
bool start_check(app::App& app, ChecksumState& state);

// Stores `hash` as the download's expected checksum and logs it.
void store_checksum(app::App& app, std::uint64_t id, const verify::Hash& hash);

// What a close (Close, Escape, the title bar) stores: the typed checksum
// once a check of it exists (running or done), since the user checked the
// file against it; nothing before a check or when the text reads as none.
std::optional<verify::Hash> checksum_kept_on_close(const ChecksumState& state);

// The window goes: a check still running tells its answer as a notice.
void window_closed(ChecksumState& state);

} // namespace tov::dialogs::checksum
