#pragma once
// Downloads the new-download window started and then gave up or sent
// elsewhere: each is stopped, and once its task has ended it either leaves
// the list with its file, part file and resume state, or (a new Save As)
// has what it fetched moved to the new place and goes on from there.
//
// Threads: the application object's owner.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tov::app {

struct App;

// One download on its way out, or to a new place.
struct LeavingDownload {
  std::uint64_t id = 0;
  // None: removed with its files. A path: its files go there.
  std::optional<std::filesystem::path> to{};
  // Started again (with its status window) once it is there.
  bool start_after = false;
  // The move was handed to the worker.
  bool moving = false;
};

using Leaving = std::vector<LeavingDownload>;

// Stops the download and puts it on the list of those leaving.
void leave_with_files(App& app, Leaving& leaving, std::uint64_t id);
// Stops the download; once stopped, what it fetched moves to `to` (a free
// name in that folder), and with `start_after` it goes on there.
void relocate(App& app, Leaving& leaving, std::uint64_t id, std::filesystem::path to, bool start_after);
// Each frame: removes the ones whose task has ended, and moves the others.
void step_leaving(App& app, Leaving& leaving);

} // namespace tov::app
