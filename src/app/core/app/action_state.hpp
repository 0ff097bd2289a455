#pragma once
// The records the actions on downloads keep in the application object: the
// progress windows and "Download complete" windows, what the asks about
// removals and categories hold (asks.hpp), the list selection and the
// extraction queue's handles. Plain data; the application object's owner
// reads and writes them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/app/notice.hpp"
#include "app/core/app/result_slot.hpp"
#include "app/model/category.hpp"
#include "extract/error.hpp"
#include "extract/place.hpp"

namespace tov::app {

// A progress window's when-done choices, as it hands them back when its
// download finished.
struct StatusWindow {
  std::uint64_t id = 0;
  bool show_complete = true; // "Show download complete dialog"
  bool hang_up = false;      // "Hang up modem when done"
  std::uint8_t exit_when_done = 0;
  bool turn_off = false;         // "Turn off computer when done"
  std::uint8_t power_action = 0; // 0 to 2
  bool force = false;            // "Force processes to terminate"
};

// A "Download complete" window waiting to be shown.
struct CompleteNotice {
  std::string url;
  std::filesystem::path path;
  std::vector<std::string> notes;
  std::uint64_t id = 0;
  std::uint64_t size = 0;
  bool view_a = false;
  bool view_b = false;
};

// The downloads list's selection.
struct Selection {
  std::vector<std::uint64_t> ids; // in selection order
  std::optional<std::uint64_t> anchor;
  std::optional<std::uint64_t> focus;
  // The selection as it stood when a rubber-band drag began; only during it.
  std::optional<std::vector<std::uint64_t>> marquee_base{};
};

// A removal waiting for the confirm-delete window.
struct RemoveRequest {
  std::vector<std::uint64_t> ids;
  std::string name; // the first download's file name
  std::size_t count = 0;
  bool single_unfinished = false;
  bool delete_files = false;   // "Also delete the file from disk"
  bool dont_ask_again = false; // "Don't show this dialog again"
  bool remember_choice = true; // the box's state goes back to `delete_files_too`
};

struct DeleteCategoryRequest {
  model::Category category;
  bool remove_downloads = false; // clear: "Move its downloads to General"
};

// What the window layer does with the main window on its next frame: shows
// it, not minimised, and gives it the focus when asked.
struct MainWindowRaise {
  bool focus = true;
  // For a request another program handed over: no focus is taken from
  // another window of ours the user is in.
  bool by_itself = false;
};

// New downloads waiting for the user to pick their queue ("queue-pick"):
// the queues' names as they were when the choice opened, in list order.
struct QueueChoice {
  std::vector<std::uint64_t> ids;
  std::vector<std::string> names;
  std::optional<std::size_t> selected; // reset when it opens
};

// A job of the extraction queue: the downloads it reads (the first volume's
// first), what the worker needs, and its cancel flag, which the worker reads.
struct ExtractionJob {
  std::vector<std::uint64_t> ids;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  std::filesystem::path archive;              // the first volume's file
  std::vector<std::filesystem::path> volumes; // every file, in volume order
  std::string address;
  std::optional<std::string> password;
  std::optional<std::string> referrer;
  bool delete_after = false;
  bool manual = false; // asked for with the Extract command
  bool typed = false;  // its password is one the user typed
  std::uint8_t subfolder = 0;
};

// What became of the archive's files after a successful run.
enum class Recycled : std::uint8_t { failed = 0, moved = 1, not_asked = 2 };

// The worker's answer for one job.
struct ExtractionOutcome {
  std::expected<extract::Extracted, extract::ExtractError> result;
  Recycled recycled = Recycled::not_asked;
};

// The password window's state.
struct ArchivePasswordPrompt {
  std::string text;
  bool wrong = false;
  bool prepared = false;
  // The user's own Extract, or the password they typed, led to the
  // question: its window takes the focus. Else it came by itself.
  bool asked = false;
};

struct ExtractionQueue {
  std::optional<ExtractionJob> current;
  std::optional<ResultSlot<ExtractionOutcome>> slot; // the current job's
  std::deque<ExtractionJob> waiting;
  std::optional<ExtractionJob> password_job;
  ArchivePasswordPrompt password_prompt;
  std::optional<std::string> seven_zip_prompt; // the archive's name while its window is shown
  bool seven_zip_asked = false;                // that window answers the user's own Extract
  bool seven_zip_shown = false;
  // Archives queued, running or extracted since the program started.
  std::set<std::filesystem::path> in_hand;
};

} // namespace tov::app
