#pragma once
// What the progress window's torrent tabs show of one torrent, gathered
// from the session's last look each frame: its files with the user's
// choice and progress, its peers, its trackers and its pieces; and the
// tabs' texts and the file choice, without a window.
//
// Threads: the UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/progress/model.hpp"
#include "torrent/session.hpp"

namespace tov::dialogs::progress {

struct FileRow {
  std::string path;
  std::uint64_t length = 0;
  std::uint64_t index = 0; // in the torrent's file list, padding counted
  bool chosen = true;
  std::uint64_t done = 0;
  friend bool operator==(const FileRow&, const FileRow&) = default;
};

struct TorrentView {
  std::uint64_t live_peers = 0, known_peers = 0, downloaded = 0;
  std::vector<FileRow> files{};                   // folders first, then by name ignoring case
  std::vector<torrent::TorrentPeer> peers{};      // most received first, then by address
  std::vector<std::string> trackers{};            // by address
  std::vector<torrent::RefusedTracker> refused{}; // named by the torrent, never called
  std::vector<std::uint8_t> have{};               // one per piece
  std::uint32_t piece_length = 0;
  // A running torrent the session cannot describe yet: its tables are
  // empty and its statistics are not the session's.
  bool empty = false;
};

// The view of a torrent the session holds; padding files are left out, the
// files are listed as the open-torrent window lists them (folders first,
// then by name), and a torrent in error shows no pieces.
TorrentView make_view(const torrent::TorrentState& state, torrent::TorrentDetail detail,
                      const std::vector<std::uint64_t>& file_progress);

// "Skipped", or the share done with one decimal ("100%" for an empty file).
std::string file_done_text(const FileRow& row);
// The choice after flipping `row`; none when no file would stay chosen.
std::optional<FilesChoice> toggle_file(const std::vector<FileRow>& files, std::size_t row);
// The Trackers tab's rows: the trackers called, or the sentence that peers
// come from elsewhere when the torrent names none; then each tracker the
// torrent names that is not called, with why.
std::vector<std::string> tracker_rows(const TorrentView& view);
// The status of a running torrent that names trackers and calls none of
// them (each was refused), while no peer is connected: "No tracker called"
// instead of a "Connecting..." that never ends; none otherwise.
std::optional<std::string> refused_trackers_status(const TorrentView& view, const model::Item& item);
// "{have} of {total} pieces ({size} each)".
std::string pieces_summary(const TorrentView& view);
// The General tab's (property, value) rows.
std::vector<std::pair<std::string, std::string>> general_rows(const TorrentView* view,
                                                              const model::Item& item, bool keep_sharing);

} // namespace tov::dialogs::progress
