/*
 * Runs native file dialogs on workers and hands each answer back through a slot kept under the
 * picker's id. pick_file_async adds the slot and starts run_dialog_on_thread, which stores the
 * answer and asks for a repaint; take_pick_answer later removes the slot on the owner's thread.
 * The map of slots is used without a lock, on the owner's thread alone, while the slot's contents
 * are guarded by its mutex.
 */
#include "app/core/desktop/pickers.hpp"

#include <cassert>
#include <exception>
#include <utility>

#include "base/log.hpp"

namespace tov::app {
namespace {

std::shared_ptr<spdlog::logger> picker_logger() {
  return log::logger("tolvane::winui");
}

} // namespace

void PickSlot::store(State answer) {
  std::lock_guard lock(mutex_);
  state_ = std::move(answer);
}

PickSlot::State PickSlot::take() {
  std::lock_guard lock(mutex_);
  // Leaving Pending behind means an answer can be taken once. A new slot is Pending as well, since
  // that is the variant's first alternative; reordering the alternatives would make new slots look
  // answered.
  return std::exchange(state_, Pending{});
}

Pickers::Pickers(WorkerStart start, std::function<void()> repaint)
    : start_(std::move(start)), repaint_(std::move(repaint)) {}

void Pickers::check_thread() const {
  // An assert, so builds with NDEBUG do not check this.
  assert(std::this_thread::get_id() == owner_ && "pickers are the owner thread's");
}

void run_dialog_on_thread(const DialogJob& job, PickSlot& slot, const std::function<void()>& repaint) {
  // Starting from Cancelled covers a job that returns no path as well as both catch branches.
  PickSlot::State answer = PickSlot::Cancelled{};
  // NOTE: a job that throws would leave the slot pending and its id blocked
  // for good; it answers as a cancel instead.
  try {
    if (auto path = job())
      answer = PickSlot::Chosen{std::move(*path)};
  } catch (const std::exception& error) {
    picker_logger()->warn("a file dialog failed: {}", error.what());
  } catch (...) {
    picker_logger()->warn("a file dialog failed");
  }
  // Stored before the repaint is asked for, so the frame it causes finds the answer.
  slot.store(std::move(answer));
  if (repaint)
    repaint();
}

void pick_file_async(Pickers& pickers, std::string_view picker_id, DialogJob job) {
  pickers.check_thread();
  if (pickers.slots_.contains(picker_id))
    return; // open, or answered and not taken yet: no second dialog
  // Shared with the worker, so the slot stays valid for it even if the Pickers object is destroyed
  // while the dialog is open.
  auto slot = std::make_shared<PickSlot>();
  pickers.slots_.emplace(std::string(picker_id), slot);
  // This error stands when start_ is empty, so that case takes the same way out as a failed start.
  Result<void> started = std::unexpected(Error("no worker threads"));
  if (pickers.start_) {
    try {
      started = pickers.start_([job = std::move(job), slot, repaint = pickers.repaint_] {
        run_dialog_on_thread(job, *slot, repaint);
      });
    } catch (const std::exception& error) {
      started = std::unexpected(Error(error.what()));
    }
  }
  if (!started) {
    // The id is free again at once: the next request may try anew.
    picker_logger()->warn("no thread for the {} dialog: {}", picker_id, started.error().message());
    pickers.slots_.erase(pickers.slots_.find(picker_id));
  }
}

std::optional<std::optional<std::filesystem::path>> take_pick_answer(Pickers& pickers,
                                                                     std::string_view picker_id) {
  pickers.check_thread();
  auto it = pickers.slots_.find(picker_id);
  if (it == pickers.slots_.end())
    return std::nullopt;
  // The slot is erased only after a real answer; on Pending it must stay, because the worker has
  // yet to store into it.
  PickSlot::State state = it->second->take();
  if (std::holds_alternative<PickSlot::Pending>(state))
    return std::nullopt;
  pickers.slots_.erase(it);
  if (auto* chosen = std::get_if<PickSlot::Chosen>(&state))
    return std::optional<std::filesystem::path>(std::move(chosen->path));
  // The outer optional is set and the inner one is empty, which means cancelled. Returning
  // std::nullopt here would read as no answer yet.
  return std::optional<std::filesystem::path>();
}

std::optional<std::filesystem::path> take_picked_path(Pickers& pickers, std::string_view picker_id) {
  // Folds open, cancelled and unknown into none. A cancel still frees the id, because
  // take_pick_answer has erased its slot.
  auto answer = take_pick_answer(pickers, picker_id);
  return answer ? std::move(*answer) : std::nullopt;
}

} // namespace tov::app
