#pragma once
// The state the "Add trackers" window opens with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tov::torrentdlg {

struct AddTrackersState {
  std::string name;                   // the download's file name when the window opened
  std::string input;                  // the addresses typed, one a line
  std::optional<std::string> message; // why the last OK was refused
  std::uint64_t download_id = 0;
  bool focus_given = false;
};

AddTrackersState new_add_trackers_state(std::uint64_t download_id, std::string_view name);

} // namespace tov::torrentdlg
