#pragma once
// The saver thread and the one-job slot through which the UI thread hands it
// finished list bytes. A job placed before the saver took the previous one
// replaces it: only the newest list is ever written. The outcome of each
// write waits in the slot until the UI thread takes it.
//
// Threads: place/take_outcome/wait_idle from the UI thread; run() is the body
// of the one saver thread. Nothing is held locked while a file is written.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "app/store/write.hpp"

namespace tov::store {

struct Saved {
  // The backups the write could not make (the list itself was written).
  std::vector<BackupMissed> backups_missed;
  friend bool operator==(const Saved&, const Saved&) = default;
};
struct SaveFailed {
  std::string text;
  friend bool operator==(const SaveFailed&, const SaveFailed&) = default;
};
// Nothing new to report, saved, or failed with the error's text.
using SaveOutcome = std::variant<std::monostate, Saved, SaveFailed>;

struct SaveJob {
  std::filesystem::path path;
  std::string bytes;
};

class ListSaveSlot {
public:
  using Writer =
      std::function<std::expected<void, i18n::IoError>(const std::filesystem::path&, std::string_view)>;
  // A writer that says what it did besides writing (write_list_file).
  using TellingWriter = std::function<std::expected<ListWritten, i18n::IoError>(const std::filesystem::path&,
                                                                                std::string_view)>;

  // `writer` defaults to write_list_file.
  explicit ListSaveSlot(Writer writer = {});
  explicit ListSaveSlot(TellingWriter writer);

  // Places a job, replacing one the saver has not taken yet, and wakes it.
  void place(SaveJob job);
  // The outcome of the last finished write, once; monostate when none.
  SaveOutcome take_outcome();
  // Waits until no job is pending and the saver is not writing.
  void wait_idle();
  // The same, at most `limit`; false when the saver is still busy then.
  bool wait_idle_for(std::chrono::milliseconds limit);

  // The saver's body: writes jobs until `stop` is requested (never, in the
  // program: the thread lives as long as the process).
  void run(std::stop_token stop);

private:
  TellingWriter writer_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<SaveJob> pending_;
  bool busy_ = false;
  SaveOutcome outcome_;
};

// The body of the process's saver thread: `slot.run` until the process ends.
void saver_thread(ListSaveSlot& slot);

} // namespace tov::store
