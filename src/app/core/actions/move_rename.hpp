#pragma once
// Giving downloads' files a new name or folder. A finished file moves on a
// worker thread and the list takes the new path only once the move
// succeeded; a download that has written nothing yet only gets its target
// path changed. Running downloads and unfinished ones with data are refused.
//
// Threads: the application object's owner.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "app/core/actions/move_worker.hpp"
#include "app/core/app/notice.hpp"
#include "app/core/app/result_slot.hpp"
#include "app/model/item.hpp"

namespace tov::app {

struct App;

// A move running on a worker thread.
struct PendingMove {
  std::filesystem::path new_path;
  std::uint64_t id = 0;
  ResultSlot<MoveOutcome> outcome;
};

// The moves asked for and under way.
struct MoveState {
  std::optional<std::uint64_t> picked;    // the single-file picker's download
  std::vector<std::uint64_t> picked_many; // the folder picker's downloads
  std::vector<PendingMove> running;       // moves running on workers
};

// In the list, not running, and complete or without a byte written.
bool is_movable(const model::Item& item);

// "Move/Rename": only a finished download, or one not started yet, moves.
Notice move_refusal_text();

// One download: refuses it, or remembers it and opens the save picker.
void move_rename_dialog(App& app, std::uint64_t id);

// Several downloads into one folder: remembers them and opens the folder
// picker, or refuses when none may move.
void move_or_rename(App& app, std::span<const std::uint64_t> ids);

// Moves or renames one download's file to `new_path`.
void start_move(App& app, std::uint64_t id, std::filesystem::path new_path);

// The file name becomes the new path's last component; the target path the
// new path.
void apply_moved_path(model::Item& item, const std::filesystem::path& new_path);

// Takes the two pickers' answers and starts the moves they ask for.
void take_move_answers(App& app);

// Applies the moves that finished; true while any is still running.
bool poll_moves(App& app);

} // namespace tov::app
