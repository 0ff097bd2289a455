#pragma once
// The file and folder dialogs of window mode: the desktop's first; where no
// desktop dialog can be shown (no portal answers, as under a plain window
// manager), the program's own picker window instead. A picker's worker asks
// here as it asks the desktop and waits for the answer the same way; the
// window takes the question on the UI thread and hands the answer back, so
// that every picker of the program (Move, Browse...) works unchanged.
//
// Threads: `show` on the pickers' workers; the rest on the UI thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/file_dialog.hpp"

namespace tov::dialogs {

class OwnPickerDialogs final : public platform::FileDialogs {
public:
  // `desktop` none: no desktop dialog at all. `wake` asks for a frame.
  OwnPickerDialogs(std::shared_ptr<platform::FileDialogs> desktop, std::function<void()> wake);

  std::optional<std::filesystem::path> show(const platform::DialogRequest& request) override;

  // A question for the program's own window.
  struct Question {
    std::uint64_t number = 0;
    platform::DialogRequest request;
  };
  // The questions asked since the last call.
  std::vector<Question> take_questions();
  // The window's answer to question `number` (none: cancelled).
  void answer(std::uint64_t number, std::optional<std::filesystem::path> chosen);
  // Every question still waiting answers as cancelled, and so does every
  // later one at once (the windows are going).
  void close();

  const std::shared_ptr<platform::FileDialogs>& desktop() const { return desktop_; }

private:
  std::shared_ptr<platform::FileDialogs> desktop_;
  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable answered_;
  bool closed_ = false;
  std::uint64_t next_ = 1;
  std::deque<Question> asked_;
  std::map<std::uint64_t, std::optional<std::optional<std::filesystem::path>>> answers_;
};

} // namespace tov::dialogs
