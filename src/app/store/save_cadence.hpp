#pragma once
// When the list goes to the saver, and which failed saves the user is told
// about. The logic step asks `due` once per frame: the list is handed off
// when it is marked changed and more than a second has passed since the last
// hand-off; while downloads run it is marked again once 30 seconds have
// passed, so progress reaches the file about every 30 seconds. A move of the
// sign-in store's change count marks it too (the settings then carry new
// keychain references). UI thread; the clock is the caller's.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/model/ui_language.hpp"
#include "app/store/saver.hpp"

namespace tov::store {

class SaveCadence {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds k_least_gap{1};
  static constexpr std::chrono::seconds k_progress_gap{30};

  // `start` counts as the last hand-off.
  explicit SaveCadence(Clock::time_point start) : last_handoff_(start) {}

  // The list changed.
  void mark_changed() { marked_ = true; }
  bool marked() const { return marked_; }
  // Marks the list changed when `count` differs from the count seen last
  // (the first count seen only sets the baseline).
  void note_secret_changes(std::uint64_t count);

  // Whether to serialise and hand off the list now; when it is, the mark is
  // cleared and `now` becomes the last hand-off (whether the serialisation
  // then succeeds or not, so a failing list is not retried every frame).
  bool due(Clock::time_point now, bool downloads_running);

private:
  bool marked_ = false;
  Clock::time_point last_handoff_;
  std::optional<std::uint64_t> secret_count_;
};

// A failed save is shown once per distinct text; a save that succeeds
// forgets the text, so the next failure is shown again.
class SaveNotices {
public:
  // The notice to show for `outcome`, if any.
  std::optional<std::string> take(const SaveOutcome& outcome,
                                  const model::UiLanguage& language = model::UiLanguage::current());
  // A list that could not be serialised is reported like a failed write.
  std::optional<std::string> take_failure(std::string text,
                                          const model::UiLanguage& language = model::UiLanguage::current());

private:
  std::optional<std::string> remembered_;
};

// The title of save notices.
inline constexpr std::string_view k_save_notice_title = "Kestrun Download Manager";

} // namespace tov::store
