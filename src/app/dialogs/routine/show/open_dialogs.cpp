/*
 * Drains the queue of window requests and hands each one to the code that opens, raises or updates
 * its window. One visitor object handles a whole batch: a command is tried against a fixed table
 * of openers and then the caller's extra ones, while the other kinds of request call their own
 * dialog's function directly. Much of the work goes through the shared `Openers` object, whose
 * states table lets a request see what earlier ones left open. Named show requests open nothing
 * here; they are gathered in the visitor and returned to the caller.
 */
#include "app/dialogs/routine/show/open_dialogs.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "app/dialogs/about/about.hpp"
#include "app/dialogs/add_torrent/add_torrent.hpp"
#include "app/dialogs/add_trackers/add_trackers.hpp"
#include "app/dialogs/add_url/add_url.hpp"
#include "app/dialogs/batch/batch.hpp"
#include "app/dialogs/category/category_editor.hpp"
#include "app/dialogs/checksum/checksum.hpp"
#include "app/dialogs/complete/complete.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/dialogs/file_info/intake.hpp"
#include "app/dialogs/find/find_host.hpp"
#include "app/dialogs/grabber/grabber.hpp"
#include "app/dialogs/helpers/offer.hpp"
#include "app/dialogs/open_with/open_with.hpp"
#include "app/dialogs/progress/progress.hpp"
#include "app/dialogs/properties/properties.hpp"
#include "app/dialogs/queue_pick/queue_pick.hpp"
#include "app/dialogs/routine/show/show_dialogs.hpp"
#include "app/dialogs/rss/rss.hpp"
#include "app/dialogs/scheduler/scheduler.hpp"
#include "app/dialogs/shortcuts/shortcuts.hpp"
#include "app/dialogs/speed_settings/speed_settings.hpp"
#include "app/dialogs/tell_friend/tell_friend.hpp"
#include "app/dialogs/torrent_files/torrent_files.hpp"
#include "app/dialogs/torrent_settings/torrent_settings.hpp"
#include "app/dialogs/update/update_window.hpp"
#include "app/dialogs/video/video.hpp"
#include "base/log.hpp"

namespace tov::dialogs {
bool open_dialog(app::App& app, Openers& openers, const app::UiCommand& command) {
  // The order is the priority: the first opener that returns true takes the command and the later
  // ones are not asked. An opener must therefore return false for a command that is not its own,
  // or it hides those after it.
  static constexpr std::array openers_table{
      Opener{open_about},
      Opener{open_updates},
      Opener{open_add_url},
      Opener{open_batch},
      Opener{open_properties_window},
      Opener{open_checksum_window},
      Opener{open_category_editor},
      Opener{open_speed_settings},
      Opener{open_shortcuts},
      Opener{open_tell_friend},
      Opener{open_scheduler},
      Opener{open_torrent_settings},
      Opener{open_add_trackers},
      Opener{open_torrent_files},
      Opener{video::open_video_window},
      Opener{open_rss},
      Opener{open_open_with},
  };
  for (Opener opener : openers_table)
    if (opener(app, openers, command))
      return true;
  return false;
}

namespace {

// Opens one request's window.
struct Opening {
  app::App& app;
  Openers& openers;
  // A view, not a copy: the caller's array must stay alive until the batch is done.
  std::span<const Opener> more;
  // The show names carried out by the window layer before the main window draws.
  std::vector<app::ShowRequest> shown;

  void operator()(const app::CommandWindow& asked) {
    // Openers have no parameter for the download, so it reaches them through this shared field,
    // set before the first one runs.
    openers.download = asked.download;
    // `more` is asked only when the table returned false, and it too stops at the first opener
    // that accepts.
    const bool opened =
        open_dialog(app, openers, asked.command) ||
        std::ranges::any_of(more, [&](Opener opener) { return opener(app, openers, asked.command); });
    // The field belongs to this command alone; left set, it would still be there for the next
    // request in the batch.
    openers.download.reset();
    if (!opened)
      log::logger("tolvane::app")->info("{}: no window to open here", app::text_form(asked.command));
  }
  void operator()(const app::LinkGrabberWindow& asked) {
    std::vector<grabber::LinkEntry> links;
    for (const app::ListEntry& entry : asked.entries)
      links.push_back(grabber::from_list_entry(entry));
    open_grabber(app, openers.states, std::move(links), asked.source);
  }
  void operator()(app::AddressWindow& asked) {
    take_typed_address(app, openers.states, std::move(asked.address), std::nullopt, std::move(asked.request));
  }
  void operator()(app::NamedWindow& asked) { shown.push_back(std::move(asked.request)); }
  void operator()(const app::FindWindow& asked) { open_find(openers, asked); }
  // A browser's page replaces the open window.
  void operator()(app::VideoPageWindow& asked) {
    video::open_video_state(openers.states, std::move(asked.dialog), true);
  }
  void operator()(app::CompleteWindow& asked) { open_complete(openers.states, std::move(asked)); }
  void operator()(const app::ReleaseWindow& asked) { open_release(openers.states, asked); }
  void operator()(const app::RaiseWindow& asked) {
    // A raise never opens a window: with the dialog closed, or no raise callback set, the request
    // is dropped.
    if (openers.raise && openers.states.is_open(asked.name))
      openers.raise(asked.name);
  }
  void operator()(const app::ProgressWindow& asked) { open_progress_window(app, openers, asked); }
  // The progress window's choices first; the "Download complete" window
  // only where they ask for it and the new-download window does not hold
  // the download (it is told when that window is answered).
  void operator()(app::FinishedDownload& asked) {
    const std::uint64_t id = asked.notice.id;
    // `end_progress_window` stands first because it must run for every finished download. Behind
    // `asked.tell`, a finish with `tell` false would skip it; as written, that finish still ends
    // the progress window and then opens nothing.
    if (!end_progress_window(openers.states, id) && asked.tell && !holds_started(openers.states, id))
      open_complete(openers.states, app::CompleteWindow{std::move(asked.notice)});
  }
  void operator()(app::QueueChoiceWindow& asked) { open_queue_pick(openers.states, std::move(asked.choice)); }
  void operator()(app::TorrentWindow& asked) {
    wait_for_torrent_window(openers.states, std::move(asked.request));
  }
  void operator()(const app::StartedAtOnce& asked) { hold_started(openers.states, asked.id); }
  void operator()(const app::LanguageWindow& asked) {
    open_language_window(app, openers.states, asked.first_start);
  }
  void operator()(const app::HelpersOfferWindow& asked) { open_helpers_offer(openers.states, asked.tools); }
  // The id is moved only when there is a callback, so the other branch can still log it.
  void operator()(app::ThemeRequest& asked) {
    if (openers.theme)
      openers.theme(std::move(asked.id));
    else
      log::logger("tolvane::app")
          ->info("theme {}: no window loop keeps a theme here; nothing changed", asked.id);
  }
};

} // namespace

std::vector<app::ShowRequest> open_requested(app::App& app, Openers& openers, std::span<const Opener> more) {
  Opening opening{app, openers, more, {}};
  // The visitor is passed as an lvalue, so `shown` grows in one object across the loop. The
  // requests are taken by non-const reference because several overloads move their contents out;
  // each may be visited only once.
  for (app::WindowRequest& request : app.window_requests.take())
    std::visit(opening, request);
  // A member is not moved implicitly on return; without `std::move` the list would be copied.
  return std::move(opening.shown);
}

} // namespace tov::dialogs
