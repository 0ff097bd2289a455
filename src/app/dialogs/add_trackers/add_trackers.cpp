#include "app/dialogs/add_trackers/add_trackers.hpp"

namespace tov::torrentdlg {

AddTrackersState new_add_trackers_state(std::uint64_t download_id, std::string_view name) {
  return AddTrackersState{std::string(name), {}, std::nullopt, download_id, false};
}

} // namespace tov::torrentdlg
