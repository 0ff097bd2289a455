/*
 * Tries the desktop's dialog first; when that gives no answer at all, queues a numbered question,
 * wakes the UI and blocks the calling worker on a condition variable. The UI side drains the queue
 * and stores its answer under the same number, which releases the worker. One mutex guards the
 * queue, the answers and the closed flag.
 */
#include "app/dialogs/file_picker/own_dialogs.hpp"

#include <utility>

namespace tov::dialogs {

OwnPickerDialogs::OwnPickerDialogs(std::shared_ptr<platform::FileDialogs> desktop, std::function<void()> wake)
    : desktop_(std::move(desktop)), wake_(std::move(wake)) {}

std::optional<std::filesystem::path> OwnPickerDialogs::show(const platform::DialogRequest& request) {
  if (desktop_) {
    auto desktop = desktop_->ask(request);
    if (desktop)
      return std::move(*desktop);
  }
  std::uint64_t number = 0;
  {
    std::lock_guard lock(mutex_);
    if (closed_)
      return std::nullopt;
    number = next_++;
    asked_.push_back({number, request});
    // The empty entry marks the question as waiting: `answer` fills only an entry it finds, so an
    // answer to a number already erased is dropped.
    answers_[number];
  }
  if (wake_)
    wake_();
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [&] { return closed_ || answers_[number].has_value(); });
  auto answer = std::move(answers_[number]);
  answers_.erase(number);
  // An outer none means closed before an answer, an inner none means cancelled; the caller gets
  // none for both.
  return answer ? std::move(*answer) : std::nullopt;
}

std::vector<OwnPickerDialogs::Question> OwnPickerDialogs::take_questions() {
  std::lock_guard lock(mutex_);
  std::vector<Question> out(std::make_move_iterator(asked_.begin()), std::make_move_iterator(asked_.end()));
  asked_.clear();
  return out;
}

void OwnPickerDialogs::answer(std::uint64_t number, std::optional<std::filesystem::path> chosen) {
  std::lock_guard lock(mutex_);
  if (auto at = answers_.find(number); at != answers_.end())
    at->second = std::move(chosen);
  answered_.notify_all();
}

void OwnPickerDialogs::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  asked_.clear();
  answered_.notify_all();
}

} // namespace tov::dialogs
