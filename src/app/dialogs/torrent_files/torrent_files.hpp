#pragma once
// What the torrent files window shows of one torrent download: a row per
// file (padding files left out) with its choice and the bytes of it on the
// disk, and a heading; and the magnet link of a download's kept .torrent.
//
// Threads: the UI thread; nothing here waits for the session.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/core/torrents/torrents.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/model/item.hpp"
#include "torrent/listing.hpp"

namespace tov::torrents {

struct TorrentFileRow {
  std::string path; // relative to the torrent's folder
  std::uint64_t size = 0;
  std::uint64_t index = 0; // in the torrent's full file list, padding files counted
  bool chosen = true;
  std::uint64_t done = 0; // bytes of it on the disk, at most `size`
  // As the torrent gives them (hidden, link, padding, executable).
  torrent::FileAttributes attributes{};
  friend bool operator==(const TorrentFileRow&, const TorrentFileRow&) = default;
};

// A change of the ticks waiting to be applied: the chosen rows' indices in
// row order, whether every row is chosen, and their bytes.
struct FileChoice {
  std::vector<std::uint64_t> indices;
  bool all = true;
  std::uint64_t total = 0;
  friend bool operator==(const FileChoice&, const FileChoice&) = default;
};

struct TorrentFilesState {
  std::vector<TorrentFileRow> rows;
  std::filesystem::path folder; // the torrent's content folder
  std::optional<FileChoice> choice;
  std::string heading; // "{file name}  ({n} files, {size})"
  std::optional<std::string> message;
  std::uint64_t id = 0;
  bool complete = false;
};

// The rows of a torrent download: its files and each file's bytes done from
// the running session when it holds the torrent and knows its files, else
// the files of its kept .torrent and their bytes on the disk; none for a
// download that is no torrent, or when neither list can be had.
std::optional<TorrentFilesState> file_list_state(const model::Item& item, const TorrentContext& context);

// The magnet link of the download's kept .torrent; none without one.
std::optional<std::string> kept_magnet(const TorrentContext& context, std::string_view key);

// The ticks' rules: "Select all" ticked chooses every row, unticked every
// row but the last; a toggled row flips, but at least one row stays chosen.
void choose_all(TorrentFilesState& state, bool all);
void toggle_row(TorrentFilesState& state, std::size_t row);
FileChoice file_choice(const TorrentFilesState& state);

} // namespace tov::torrents

namespace tov::dialogs {

// "torrent-files-{id}".
std::string torrent_files_name(std::uint64_t id);

// What the body answers: stay (with any change of the ticks in the state's
// choice), or close; and the file it asks to open.
struct TorrentFilesAnswer {
  enum class Kind : std::uint8_t { none, close } kind = Kind::none;
  std::optional<std::filesystem::path> open_file{};
  bool open_folder = false;
  bool is_none() const { return kind == Kind::none; }
  static TorrentFilesAnswer closed(const TorrentFilesAnswer&) { return {.kind = Kind::close}; }
};

// TorrentFiles on a torrent download opens its window (or raises it).
bool open_torrent_files(app::App& app, Openers& openers, const app::UiCommand& command);

TorrentFilesAnswer torrent_files_ui(torrents::TorrentFilesState& state, float width, float x, float y);

void show_torrent_files(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
