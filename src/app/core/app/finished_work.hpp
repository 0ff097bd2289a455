#pragma once
// The finished-work pass of each logic step: takes what background work
// produced since the previous pass and turns it into list changes, sounds and
// notices, in one fixed order: move results, download progress, the download
// limit, the end of downloads, the scheduler tick, the completion follow-ups,
// the watch on the sign-in store, and the hand-off of the changed list to the saver. It never waits.
//
// Threads: the application object's owner.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/core/app/app.hpp"

namespace tov::app {

inline constexpr std::chrono::milliseconds k_task_wake{250};
inline constexpr std::chrono::milliseconds k_move_wake{200};
inline constexpr std::chrono::seconds k_save_interval{1};
inline constexpr std::chrono::seconds k_running_save{30};

// How soon the pass wants the next one; none: no earlier than usual.
std::optional<std::chrono::milliseconds> handle_finished_work(App& app);

// The sign-in store's step: whether it has writes queued or under way (the
// pass then wants a frame soon); a new count of stored secrets marks the list
// changed, so the next save refers to them.
bool watch_sign_in_store(App& app);

// None: saved. A new error text sets the notice once; the same text again
// does nothing until a save succeeds.
void report_save_outcome(App& app, std::optional<std::string> error);

// Tells the user of the backups a save could not make: one notice for each
// reason not told before in the run (a full disk would otherwise tell it at
// every save).
void report_backups_missed(App& app, const std::vector<store::BackupMissed>& missed);

// Hands the list to the saver when it changed and a second has passed since
// the last hand-off, then takes the saver's outcome.
void hand_off_list(App& app, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

} // namespace tov::app
