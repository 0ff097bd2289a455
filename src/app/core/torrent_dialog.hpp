#pragma once
// The open-torrent window's state and what it does besides drawing: looking
// a .torrent file or magnet link up in the background (the session lists it
// without starting it), the peer search's counters while it looks, the file
// selection and its totals, and the request it hands to the list's add.
//
// Threads: the UI thread owns the state; the look-up runs on the runtime and
// answers through the result slot and the shared counters.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/result_slot.hpp"
#include "app/core/torrent_items.hpp"
#include "app/core/torrents.hpp"
#include "base/cancel.hpp"
#include "engine/download/engine_context.hpp"
#include "torrent/listing.hpp"
#include "torrent/search.hpp"

namespace tov::torrentdlg {

using Clock = std::chrono::steady_clock;
using LookupResult = std::expected<torrent::FetchedMetainfo, std::string>;

struct TorrentDialog {
  std::string text;                      // the magnet link, file path or web address typed or picked
  download::EngineContextRef engine;     // fetches a web address
  std::string folder;                    // the folder field
  std::filesystem::path torrents_folder; // the Torrents category's folder, taken when a torrent arrives
  std::vector<bool> selection;           // one per file of the torrent, padding files false
  std::optional<torrent::FetchedMetainfo> description;
  std::optional<std::string> error;
  std::optional<Clock::time_point> lookup_started;
  std::set<std::string> hashes_to_keep;
  std::optional<app::ResultSlot<LookupResult>> result_slot; // present exactly while a look-up runs
  std::optional<CancelToken> lookup_stop;
  std::shared_ptr<torrent::PeerSearch> stats; // of the last look-up, kept after it ends
  bool folder_edited = false;
  bool is_magnet = false;
  bool in_order = false;
  std::optional<bool> start_now;

  bool looking_up() const { return result_slot.has_value(); }
};

// Starts a look-up of the trimmed text (a magnet link, an http(s) address of
// a .torrent, else a file path with double quotes around it taken off); a
// running one is left to end unseen.
void start_lookup(TorrentDialog& dialog, const torrents::TorrentContext& context);
// Stops the running look-up; what it cleared stays cleared.
void stop_lookup(TorrentDialog& dialog);
// Takes a finished look-up's answer; true when one was taken.
bool take_lookup_result(TorrentDialog& dialog);

// The files chosen (padding files never count) and their bytes.
struct SelectionTotals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  friend bool operator==(const SelectionTotals&, const SelectionTotals&) = default;
};
SelectionTotals selection_totals(const TorrentDialog& dialog);
void select_all(TorrentDialog& dialog);
void select_none(TorrentDialog& dialog);
// Whether "Download Now" and "Later" may be used.
bool can_add(const TorrentDialog& dialog);

// The status row's text: the running look-up with its seconds (and, for a
// magnet link, what the peer search found), the error, or the torrent's name
// with its file count and size; empty otherwise.
std::string status_text(const TorrentDialog& dialog, Clock::time_point now);

// The peer search of a magnet look-up as the file panel tells it: what it
// does now, where it looks, and after 30 s without a peer a hint at the
// likely cause (empty when none). The engine does not say where each peer
// came from, so the places are named without their own peer counts.
struct SearchLines {
  std::string doing;
  std::string places;
  std::string hint;
  friend bool operator==(const SearchLines&, const SearchLines&) = default;
};
SearchLines search_lines(const torrent::PeerSearch& stats, std::optional<Clock::time_point> started,
                         Clock::time_point now);

// The request for the list's add (the description moved out); none while
// nothing may be added. `folder` is the folder field made absolute.
std::optional<app::TorrentAddRequest> add_request(TorrentDialog& dialog, const std::filesystem::path& folder);

} // namespace tov::torrentdlg
