#pragma once
// The open-torrent window's state and what it does besides drawing: looking
// a .torrent file, address or magnet link up in the background (the session
// lists it without starting it), the peer search's counters while it looks,
// the file tree and selection with their totals, the create-folder and
// existing-files questions of the confirmation, and the request it hands to
// the list's add.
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

#include "app/core/app/result_slot.hpp"
#include "app/core/torrents/torrent_fetch.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/core/torrents/torrents.hpp"
#include "app/dialogs/add_torrent/tree.hpp"
#include "app/dialogs/create_folder/create_folder.hpp"
#include "app/dialogs/routine/frame/answer.hpp"
#include "base/cancel.hpp"
#include "engine/download/engine_context.hpp"
#include "torrent/listing.hpp"
#include "torrent/search.hpp"

namespace tov::torrentdlg {

using Clock = std::chrono::steady_clock;
using LookupResult = std::expected<torrent::FetchedMetainfo, std::string>;

struct TorrentDialog {
  std::string text;                  // the magnet link, file path or web address typed or picked
  download::EngineContextRef engine; // fetches a web address
  // The caught .torrent address the window was opened for, with its
  // request's network settings; used for exactly that address only.
  std::optional<torrents::TorrentSource> net_settings;
  std::string folder;                    // the folder field
  std::filesystem::path torrents_folder; // the Torrents category's folder, taken when a torrent arrives
  std::vector<bool> selection;           // one per file of the torrent, padding files false
  FileTree tree;                         // made when a description arrives
  TreeView view;                         // reset by each look-up
  std::optional<torrent::FetchedMetainfo> description;
  std::optional<std::string> error;
  std::optional<Clock::time_point> lookup_started;
  std::set<std::string> hashes_to_keep;
  std::optional<app::ResultSlot<LookupResult>> result_slot; // present exactly while a look-up runs
  std::optional<CancelToken> lookup_stop;
  std::shared_ptr<torrent::PeerSearch> stats; // of the last look-up, kept after it ends
  bool folder_edited = false;
  bool is_magnet = false;
  bool focus_given = false;
  // Opened for a request another program handed over: the window takes no
  // focus from another window of ours the user is in.
  bool from_outside = false;
  bool in_order = false;
  std::optional<bool> start_now;
  // The confirmation's questions while they are open: whether to create the
  // folder (its absolute path), and whether to use the torrent's files found
  // in its content folder.
  std::optional<dialogs::CreateFolderPrompt> folder_question;
  std::optional<std::vector<std::filesystem::path>> existing_question;
  // The existing-files window's answer of this frame: that window is drawn
  // with the help windows, before this one, which takes the answer.
  dialogs::DialogAnswer existing_answer = dialogs::DialogAnswer::none;

  bool looking_up() const { return result_slot.has_value(); }
};

// Starts a look-up of the trimmed text (a magnet link, an http(s) address of
// a .torrent, else a file path with double quotes around it taken off); a
// running one is left to end unseen.
void start_lookup(TorrentDialog& dialog, const torrents::TorrentContext& context);
// The network settings a look-up of `address` fetches with: those the
// window was opened with when they are for exactly this address, else the
// program's own (proxy, DNS, adapter).
torrents::TorrentSource fetch_settings(const TorrentDialog& dialog, const url::Url& address);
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
// A click on a node's check square (or Space on its row).
void toggle_check(TorrentDialog& dialog, std::size_t node);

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

// The window body's answer in a frame, and the open question's.
enum class Outcome : std::uint8_t { stay = 0, confirmed = 1, cancelled = 2 };
enum class Answer : std::uint8_t { none, yes, no };

// What the frame does with the window after its body.
struct Finish {
  enum class Kind : std::uint8_t { stay, close, add };
  Kind kind = Kind::stay;
  std::optional<app::TorrentAddRequest> request; // with add
};

// Runs the confirmation after the body: a cancel closes the window and its
// questions; a confirmation asks first whether to create a missing folder,
// then whether to use the torrent's files already in its content folder
// (no to either returns to the window as it was), and then hands over the
// request. `answer` is the open question's answer this frame. A folder the
// user agreed to create that cannot be made is left to the download, which
// says why it cannot write there.
Finish finish_dialog(TorrentDialog& dialog, Outcome outcome, Answer answer);

} // namespace tov::torrentdlg
