#pragma once
// File and folder pickers that never make the UI wait. A native dialog blocks
// the thread that shows it, so each picker runs its dialog on a worker thread
// of its own and answers through a slot kept under its picker id ("app-import",
// "torrent-file", "rss-folder", ...); the window that started it looks every
// frame and takes the answer once. While a picker's slot exists (its dialog
// is open, or its answer has not been taken) a new request with the same id
// is dropped, so a second click opens no second dialog. Different ids have
// dialogs open side by side.
//
// A picker whose worker cannot start frees its id at once, and one whose
// dialog job fails answers as cancelled: an id is never left blocked.
//
// Threads: `Pickers` and the functions below belong to the owner's thread
// (the UI thread, or the headless loop's); only the slot is shared with the
// worker, which stores the answer there and then asks for a frame.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "base/error.hpp"

namespace tov::app {

// One picker's answer cell, shared by the owner and the worker.
class PickSlot {
public:
  struct Pending {
    friend bool operator==(Pending, Pending) = default;
  };
  struct Cancelled {
    friend bool operator==(Cancelled, Cancelled) = default;
  };
  struct Chosen {
    std::filesystem::path path;
    friend bool operator==(const Chosen&, const Chosen&) = default;
  };
  using State = std::variant<Pending, Cancelled, Chosen>;

  // The worker's answer.
  void store(State answer);
  // The state as it is now, leaving Pending behind.
  State take();

private:
  std::mutex mutex_;
  State state_;
};

// Shows the native dialog and gives the chosen path, or none when the user
// cancelled. It owns everything the dialog needs: it runs on the worker.
using DialogJob = std::function<std::optional<std::filesystem::path>()>;

// Runs `work` on a new thread; fails when no thread can be made (`work` has
// not run then).
using WorkerStart = std::function<Result<void>(std::function<void()> work)>;

// The pickers of one program: their slots by picker id.
class Pickers {
public:
  // `start` makes the workers' threads (empty: none can be made, so every
  // picker answers at once as cancelled); `repaint` asks the windows for a
  // new frame and may be called from any thread (empty: nobody to wake).
  explicit Pickers(WorkerStart start = {}, std::function<void()> repaint = {});

  // Ids whose slot exists: a dialog is open or its answer is not taken.
  std::size_t open() const { return slots_.size(); }
  bool holds(std::string_view picker_id) const { return slots_.contains(picker_id); }

private:
  friend void pick_file_async(Pickers& pickers, std::string_view picker_id, DialogJob job);
  friend std::optional<std::optional<std::filesystem::path>> take_pick_answer(Pickers& pickers,
                                                                              std::string_view picker_id);
  void check_thread() const;

  std::map<std::string, std::shared_ptr<PickSlot>, std::less<>> slots_;
  WorkerStart start_;
  std::function<void()> repaint_;
  std::thread::id owner_ = std::this_thread::get_id();
};

// Starts the job's dialog on a worker under `picker_id`, unless a slot for
// that id exists: then the job is dropped without running. Never blocks.
void pick_file_async(Pickers& pickers, std::string_view picker_id, DialogJob job);

// The path once, when the user chose one; none while the dialog is open,
// after a cancel, and for an id never started. An answer taken (a path or a
// cancel) frees the id for the next request.
std::optional<std::filesystem::path> take_picked_path(Pickers& pickers, std::string_view picker_id);

// The same, for a caller that must tell a cancel from an open dialog: none
// while open or never started, else the answer (a path, or none for a cancel).
std::optional<std::optional<std::filesystem::path>> take_pick_answer(Pickers& pickers,
                                                                     std::string_view picker_id);

// The body of every picker's worker: runs the job, stores its answer (a job
// that fails counts as a cancel) and asks for a frame.
void run_dialog_on_thread(const DialogJob& job, PickSlot& slot, const std::function<void()>& repaint);

} // namespace tov::app
