#pragma once
// Downloads the new-download window started and then gave up: each is
// stopped, and once its task has ended it leaves the list with its file,
// part file and resume state.
//
// Threads: the UI thread.

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/core/app/app.hpp"
#include "app/dialogs/frame/states.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_leaving_name = "file-info-leaving";

struct LeavingDownloads {
  std::vector<std::uint64_t> ids;
};

// Stops the download and puts it on the list of those leaving.
void leave_with_files(app::App& app, DialogStates& states, std::uint64_t id);
// Each frame: removes the ones whose task has ended.
void remove_left_downloads(app::App& app, DialogStates& states);

} // namespace tov::dialogs
