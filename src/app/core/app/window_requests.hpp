#pragma once
// The one road to a window. Core, the commands, the channel's requests and
// the tray push a typed request for the window they want; the window layer
// takes the queue each frame and its opener table opens (or raises) each
// window in turn. Nothing in core calls up into the window layer.
//
// Without a window layer (headless mode, or a test without windows) nothing
// is queued: `push` says so, and the caller does what the program does
// without a window (adds the address directly, refuses the request, logs).
//
// Threads: the application object's owner.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/actions/address_list.hpp"
#include "app/core/actions/find.hpp"
#include "app/core/app/action_state.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/core/help/update_check.hpp"
#include "app/core/requests/show_window.hpp"
#include "app/core/torrents/torrent_requests.hpp"
#include "app/core/video/videodlg.hpp"
#include "base/url.hpp"

namespace tov::ipc {
struct Envelope;
}

namespace tov::app {

// The window of a command (options, scheduler, about...); a command on one
// download carries the download's id.
struct CommandWindow {
  UiCommand command;
  std::optional<std::uint64_t> download;
};

// The link grabber with the links a list file, a drop or a browser brought
// (none: the grabber as it is), and where they came from.
struct LinkGrabberWindow {
  std::vector<ListEntry> entries;
  std::string source;
};

// The new-download window for an address a request brought (its referrer,
// cookies, name...), queued behind the open one; its duplicate rule runs
// first.
struct AddressWindow {
  url::Url address;
  std::shared_ptr<const ipc::Envelope> request;
};

// A show name the window layer carries out ("menu:2", "progress:limit").
struct NamedWindow {
  ShowRequest request;
};

// The Find window, starting from `first`; one that is open already is
// brought forward, or, without `raise_open`, left as it is.
struct FindWindow {
  list::FindState first;
  bool raise_open = true;
};

// The video window for a browser's video page; it replaces an open one.
struct VideoPageWindow {
  videodlg::VideoDialog dialog;
};

// A "Download complete" window for a finished download (one per download).
struct CompleteWindow {
  CompleteNotice notice;
};

// The update window with the newer release the automatic check found.
struct ReleaseWindow {
  help::UpdateInfo release;
};

// Brings the open window `name` ("grabber", "progress-7") to the front;
// nothing when it is not open.
struct RaiseWindow {
  std::string name;
};

// A download's progress window: opened when it is not open; an open one is
// left as it is, or, with `show_again`, shown again (also from the
// notification area) and brought forward.
struct ProgressWindow {
  std::uint64_t id = 0;
  bool show_again = false;
};

// A download finished: its progress window closes, and the choices made
// there decide what follows: the when-done actions, or the "Download
// complete" window (`tell`: the settings show one), which a new-download
// window that started the download itself holds back.
struct FinishedDownload {
  CompleteNotice notice;
  bool tell = false;
};

// The question which queue new downloads go to; while one is asked, the
// downloads of a newer one go to the first queue.
struct QueueChoiceWindow {
  QueueChoice choice;
};

// A torrent request for the open-torrent window; the window takes them one
// at a time, in order.
struct TorrentWindow {
  TorrentRequest request;
};

// The download the open new-download window had started at once: the
// window holds it from now on.
struct StartedAtOnce {
  std::uint64_t id = 0;
};

// The language window: the first start's question, or the menu's choice
// (which never takes the first start's title, rows or Cancel).
struct LanguageWindow {
  bool first_start = false;
};

// The offer of the video helpers missing in the tools folder `tools`.
struct HelpersOfferWindow {
  std::filesystem::path tools;
};

// The theme `id` for every window: the window layer selects it and puts it
// into every open window; only a theme that loads becomes the settings'
// choice, so an id that names no theme changes nothing.
struct ThemeRequest {
  std::string id;
};

using WindowRequest = std::variant<CommandWindow, LinkGrabberWindow, AddressWindow, NamedWindow, FindWindow,
                                   VideoPageWindow, CompleteWindow, ReleaseWindow, RaiseWindow,
                                   ProgressWindow, FinishedDownload, QueueChoiceWindow, TorrentWindow,
                                   StartedAtOnce, LanguageWindow, HelpersOfferWindow, ThemeRequest>;

class WindowRequests {
public:
  // Out of line: the request types are many, and every source that reads
  // this header would instantiate their moves and destructors again.

  // The window layer takes the requests from now on (or no longer does).
  void set_window(bool window);
  // Whether a window layer takes requests.
  bool window() const { return window_; }

  // Queues `request` for the next frame; false, and nothing queued, when
  // there is no window layer.
  [[nodiscard]] bool push(WindowRequest request);

  // The requests waiting for the next frame, in the order they came.
  const std::vector<WindowRequest>& waiting() const { return queue_; }
  // The requests in the order they came; the queue is empty after.
  std::vector<WindowRequest> take();
  bool empty() const;

private:
  bool window_ = false;
  std::vector<WindowRequest> queue_;
};

} // namespace tov::app
