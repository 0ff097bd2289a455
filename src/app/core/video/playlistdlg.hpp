#pragma once
// The list part of the video window: the entries a playlist listing has
// found so far, one chosen mark per entry, how far the listing is, more
// entries page by page or to the end, and the quality choices offered for a
// whole list. What the view shows and what its buttons do are the window's
// (dialogs/video/list_model.hpp).
//
// Threads: the UI thread. The listing runs on a thread of its own; the view
// only copies its summary and its new entries once per frame.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cookies.hpp"
#include "tools/playlist.hpp"

namespace tov::playlistdlg {

struct ListChoice {
  std::string label; // English; the audio ones as "Audio only {type}"
  std::string selector;
  std::string container;
  friend bool operator==(const ListChoice&, const ListChoice&) = default;
};

// Eight choices without ffmpeg, fifteen with it.
std::vector<ListChoice> list_choices(bool has_ffmpeg);

// The "Add many downloads" question and the button that asked (0 Later,
// 1 Download Now).
struct ListQuestion {
  std::string text;
  std::uint8_t asked_by = 1;
};

struct PlaylistView {
  std::optional<std::uint64_t> total;
  // The list's accessible name.
  std::string list_label;
  std::filesystem::path ytdlp;
  std::string address;
  tools::BrowserContext browser;
  std::string title;
  std::size_t quality = 3;
  std::string container = "mp4";
  std::optional<ListQuestion> question;
  std::vector<tools::playlist::PlaylistEntry> entries;
  std::vector<bool> chosen;
  std::optional<std::string> note;
  std::optional<tools::playlist::PlaylistRun> run;
  std::uint64_t taken = 0;
  std::uint64_t chosen_count = 0;
  bool paged = false;
  bool more = false;
  bool capped = false;
};

// The view for a list the look-up found; its first listing is started.
PlaylistView new_view(std::filesystem::path ytdlp, std::string address, tools::BrowserContext browser,
                      std::optional<std::uint64_t> total, std::string title);

// Starts a listing from the 1-based position `from` (a page of 50 when paged).
void list_from(PlaylistView& view, std::uint64_t from);

// One frame's take from the running listing; true while it still runs (the
// window then asks for a frame in 250 ms).
bool poll(PlaylistView& view);
// The same from a summary and the entries found since the last take.
bool absorb(PlaylistView& view, const tools::playlist::PlaylistSummary& summary,
            std::vector<tools::playlist::PlaylistEntry> fresh);

void stop_listing(PlaylistView& view);

// The built-in sample list; `argument` picks its quality.
PlaylistView demo_playlist(std::string_view argument);
inline constexpr std::string_view k_demo_address = "https://course.example/playlist";

} // namespace tov::playlistdlg
