#pragma once
// "Add trackers" ("add-trackers"): tracker addresses typed for one torrent
// download, one a line. OK checks every line (an http, https or udp address
// with a host, and not one on this computer or the local network) and hands
// the list to the torrent, kept after the trackers it has.
//
// Threads: the UI thread, inside the main window's frame.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::torrentdlg {

struct AddTrackersState {
  std::string name;                   // the download's file name when the window opened
  std::string input;                  // the addresses typed, one a line
  std::optional<std::string> message; // why the last OK was refused
  std::uint64_t download_id = 0;
  bool focus_given = false;
};

AddTrackersState new_add_trackers_state(std::uint64_t download_id, std::string_view name);

// The typed text's trackers in order, each once; or the message that
// refuses the text ("Not a tracker address: ...", a tracker on the local
// network, or no tracker at all).
std::expected<std::vector<std::string>, std::string> typed_trackers(std::string_view input);

} // namespace tov::torrentdlg

namespace tov::dialogs {

inline constexpr std::string_view k_add_trackers_name = "add-trackers";
inline const ImVec2 k_add_trackers_size{460, 250};

struct AddTrackersAnswer {
  enum class Kind : std::uint8_t { none, ok, cancel } kind = Kind::none;
  std::vector<std::string> trackers{};
  bool is_none() const { return kind == Kind::none; }
  static AddTrackersAnswer closed(const AddTrackersAnswer&) { return {.kind = Kind::cancel}; }
};

// TorrentAddTrackers on a torrent download opens it afresh (a window open
// for another download is replaced).
bool open_add_trackers(app::App& app, Openers& openers, const app::UiCommand& command);

AddTrackersAnswer add_trackers_ui(torrentdlg::AddTrackersState& state, float width, float x, float y);

void show_add_trackers(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
