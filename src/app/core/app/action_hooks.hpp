#pragma once
// What the actions on downloads ask of subsystems that are not part of the
// application core (torrent session, extraction, sounds, desktop, windows).
// Each is empty until that subsystem is connected; an empty hook means the
// step is skipped (logged once where a user would notice). Tests hand in
// their own.
//
// Threads: called on the application object's owner; each returns at once.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tov::app {

struct App;

struct ActionHooks {
  // Plays a sound file once, without waiting.
  std::function<void(const std::filesystem::path&)> play_sound;
  // Offers a finished download to the extraction queue; `by_user` for the
  // Extract command, clear for the automatic offer after a completion.
  std::function<void(App&, std::uint64_t id, bool by_user)> queue_finished_archive;

  // The running BitTorrent session: a torrent download's byte count (none
  // when the session or the torrent is not found), the session's download
  // limit (on, bytes per second), removal by info hash (detached; its
  // outcome is dropped), and the .torrent file kept for a hash.
  std::function<std::optional<std::uint64_t>(const App&, std::uint64_t id)> torrent_downloaded;
  std::function<void(bool on, std::uint64_t bytes_per_second)> set_torrent_limit;
  std::function<void(const std::string& info_hash, bool delete_files)> remove_torrent;
  // Makes the program the desktop's handler of magnet links and .torrent
  // files (or stops it being one); nothing is registered without it.
  std::function<void(bool on)> register_torrent_association;
  // Writes or removes the entry that starts the program with the session.
  std::function<void(bool on)> set_autostart;
  std::function<std::optional<std::filesystem::path>(const std::string& info_hash)> kept_torrent_file;

  // Milliseconds since the user's last input; none when it cannot be asked.
  std::function<std::optional<std::uint32_t>()> idle_ms;

  // Starts dragging finished files out to another program (drag and drop);
  // the drag goes on after the call returns. An error text when it cannot
  // start; empty: no drag source (headless mode).
  std::function<std::expected<void, std::string>(const std::vector<std::filesystem::path>&)> drag_files_out;
  // Opens a file, folder or page with the desktop's program; empty: the
  // detached opener (launch::open_path_detached).
  std::function<void(std::string)> open_path;
  // Shows a file selected in its folder; empty: the file manager
  // (desktop/reveal.hpp).
  std::function<void(const std::filesystem::path&)> reveal_path;
  // The ids the main window's list shows, in display order: the side
  // panel's view, the workspace's tab and search, the column filters, the
  // sort. Empty without a window, where the view and the sort are all there
  // is.
  std::function<std::vector<std::uint64_t>()> ids_in_view;
};

} // namespace tov::app
