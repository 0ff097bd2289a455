/*
 * Hands list bytes from the thread that calls place to the one that sits in run. mutex_ guards the
 * waiting job, the busy flag and the outcome, and changed_ signals both a new job and a finished
 * write. run takes the job under the lock, writes it with the lock released, then stores the
 * outcome until take_outcome moves it out or the next write overwrites it.
 */
#include "app/store/saver.hpp"

#include "base/error.hpp"

namespace tov::store {

ListSaveSlot::ListSaveSlot(Writer writer) {
  if (writer)
    writer_ = [plain =
                   std::move(writer)](const std::filesystem::path& path,
                                      std::string_view bytes) -> std::expected<ListWritten, i18n::IoError> {
      TRY(plain(path, bytes));
      return ListWritten{};
    };
  else
    writer_ = [](const std::filesystem::path& path, std::string_view bytes) {
      return write_list_file(path, bytes);
    };
}

ListSaveSlot::ListSaveSlot(TellingWriter writer) : writer_(std::move(writer)) {}

void ListSaveSlot::place(SaveJob job) {
  {
    std::lock_guard lock(mutex_);
    pending_ = std::move(job);
  }
  // Waiters of both kinds share changed_, so notify_one could wake a wait_idle caller and leave
  // run asleep.
  changed_.notify_all();
}

SaveOutcome ListSaveSlot::take_outcome() {
  std::lock_guard lock(mutex_);
  return std::exchange(outcome_, std::monostate{});
}

void ListSaveSlot::wait_idle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !pending_ && !busy_; });
}

bool ListSaveSlot::wait_idle_for(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return !pending_ && !busy_; });
}

void ListSaveSlot::run(std::stop_token stop) {
  while (true) {
    std::optional<SaveJob> job;
    {
      std::unique_lock lock(mutex_);
      // The result is the predicate's: a job already waiting when stop is requested is still
      // written before the loop ends.
      if (!changed_.wait(lock, stop, [&] { return pending_.has_value(); }))
        return;
      job = std::exchange(pending_, std::nullopt);
      // Set under the same lock that empties pending_; with a gap between the two, wait_idle could
      // return before the write began.
      busy_ = true;
    }
    auto written = writer_(job->path, job->bytes);
    SaveOutcome outcome = written ? SaveOutcome{Saved{std::move(written->backups_missed)}}
                                  : SaveOutcome{SaveFailed{written.error().message()}};
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
      outcome_ = std::move(outcome);
    }
    changed_.notify_all();
    job.reset();
  }
}

void saver_thread(ListSaveSlot& slot) {
  // A default token has no stop state, so run does not return.
  slot.run(std::stop_token{});
}

} // namespace tov::store
