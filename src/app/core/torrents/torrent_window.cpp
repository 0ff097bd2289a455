/*
 * Turns torrent requests into at most one dialog at a time. A request is first offered to the
 * debrid service; what that does not take joins the queue in the App, and the head of the queue
 * becomes the dialog once none is set. The dialog's look-up runs beside the frames: the call
 * before the body collects its result, the call after the body applies the outcome and pulls in
 * the next request. No lock guards this state, so the calls belong on one thread.
 */
#include "app/core/torrents/torrent_window.hpp"

#include "app/core/app/app.hpp"
#include "app/core/debrid/debrid_transfers.hpp"
#include "app/core/desktop/clipboard.hpp"
#include "app/core/desktop/show_main.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/model/category_folder.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "torrent/names.hpp"

namespace tov::app {
namespace {

std::filesystem::path folder_of(const App& app, model::CategoryKind kind) {
  return model::category_folder(model::Category{kind}, app.downloads_dir, app.settings.category_dirs);
}

// The dialog moves into the App before the look-up starts, because start_lookup takes it by
// reference and must work on the object that stays. Clipboard text counts only if it reads as a
// magnet link; blank text starts no look-up.
void open_window(App& app, TorrentRequest request) {
  torrentdlg::TorrentDialog dialog;
  if (request.text) {
    dialog.text = std::move(*request.text);
  } else if (auto clipboard = winui::clipboard_text()) {
    if (auto magnet = torrent::as_magnet(*clipboard))
      dialog.text = std::move(*magnet);
  }
  dialog.engine = app.engine;
  dialog.net_settings = std::move(request.source);
  dialog.folder = folder_of(app, model::CategoryKind::general).string();
  dialog.torrents_folder = folder_of(app, model::CategoryKind::torrents);
  dialog.hashes_to_keep = torrent_hashes_to_keep(app);
  app.torrent_dialog = std::move(dialog);
  if (!text::trim(app.torrent_dialog->text).empty()) {
    if (const torrents::TorrentContext* context = torrent_context(app))
      torrentdlg::start_lookup(*app.torrent_dialog, *context);
    else
      app.torrent_dialog->error = std::string(i18n::tr("no data folder for torrents"));
  }
  show_main_window(app);
}

// A magnet link handed to the debrid service; false when it is not one for
// it.
bool through_debrid(App& app, const TorrentRequest& request) {
  // A request without text is not offered, so a magnet link found on the clipboard still opens the
  // window.
  return !request.source && request.text && magnet_through_debrid(app, *request.text);
}

// Requests the debrid service takes open no window, so the loop goes on to the next one.
void open_next(App& app) {
  while (!app.torrent_dialog && !app.torrent_requests.empty()) {
    TorrentRequest next = std::move(app.torrent_requests.front());
    app.torrent_requests.pop_front();
    if (!through_debrid(app, next))
      open_window(app, std::move(next));
  }
}

} // namespace

void add_magnet_or_torrent(App& app, std::optional<std::string> text,
                           std::optional<torrents::TorrentSource> source) {
  TorrentRequest request{std::move(text), std::move(source)};
  if (through_debrid(app, request))
    return;
  // One window at a time: the others wait their turn.
  app.torrent_requests.push_back(std::move(request));
  open_next(app);
}

void torrent_window_before(App& app) {
  if (app.torrent_dialog)
    (void)torrentdlg::take_lookup_result(*app.torrent_dialog);
}

void torrent_window_after(App& app, torrentdlg::Outcome outcome, torrentdlg::Answer answer) {
  if (!app.torrent_dialog) {
    open_next(app);
    return;
  }
  torrentdlg::Finish finish = torrentdlg::finish_dialog(*app.torrent_dialog, outcome, answer);
  if (finish.kind == torrentdlg::Finish::Kind::stay)
    return;
  // A look-up still running ends unseen.
  app.torrent_dialog.reset();
  // The finish result is a separate value, so its request outlives the dialog reset above.
  if (finish.request)
    (void)add_torrent_from_source(app, std::move(*finish.request));
  open_next(app);
}

} // namespace tov::app
