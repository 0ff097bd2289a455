/*
 * Turns the clicked download and the selection into a list of targets, then builds the popup's
 * entries, enabling each from the state of those targets. Entries that make sense for one download
 * need exactly one target; the others are enabled as soon as one target qualifies, so a mixed
 * selection can offer both Stop and Resume. The submenus register their commands in the same
 * CommandMenu as the top level, because an action number means something only in the menu that
 * issued it. Nothing here changes the application; the chosen command is carried out elsewhere.
 */
#include "app/mainwin/context_menu.hpp"

#include <algorithm>
#include <array>

#include "app/core/actions/pick_lists.hpp"
#include "app/core/actions/selected.hpp"
#include "app/core/extract/extract_queue.hpp"
#include "app/core/torrents/torrents.hpp"

namespace tov::app {
namespace {

using chrome::MenuEntry;
using model::DownloadStatus;

bool finished(const model::Item& item) {
  return item.status == DownloadStatus::complete;
}

// False for an empty list, which is what disables the entries built on it when there are no
// targets.
template <class Pred> bool any_of(const std::vector<const model::Item*>& items, Pred pred) {
  return std::ranges::any_of(items, [&](const model::Item* item) { return pred(*item); });
}

// Scans the queues' id lists one after another, and runs once or more per target whenever the menu
// is built, so its cost grows with both the selection and the queues.
bool in_any_queue(const App& app, std::uint64_t id) {
  return std::ranges::any_of(
      app.queues, [id](const model::Queue& q) { return std::ranges::find(q.items, id) != q.items.end(); });
}

// The item must have a torrent, since it is dereferenced without a test; the caller checks this
// first. While the torrent is starting, the entries that act on the session are disabled, but the
// file list, the piece order and the magnet link stay available.
MenuEntry torrent_submenu(CommandMenu& menu, const model::Item& item, const TorrentFacts& facts) {
  const auto& spec = *item.torrent;
  std::vector<MenuEntry> entries;
  entries.push_back(menu.item("Files...", command::TorrentFiles{}, true));
  entries.push_back(MenuEntry::separator());
  // A queued torrent cannot be rechecked, though it can still be given trackers.
  entries.push_back(menu.item("Recheck files", command::TorrentRecheck{},
                              !facts.starting && item.status != DownloadStatus::queued));
  entries.push_back(menu.item("Reannounce", command::TorrentReannounce{}, !facts.starting && facts.active));
  entries.push_back(menu.item("Add trackers...", command::TorrentAddTrackers{}, !facts.starting));
  entries.push_back(MenuEntry::separator());
  entries.push_back(menu.item("Download in order", command::TorrentInOrder{}, true, spec.in_order));
  // The ends-first choice only means something while pieces come in order.
  entries.push_back(menu.item("First and last pieces first", command::TorrentEndsFirst{}, spec.in_order,
                              spec.in_order && spec.ends_first));
  entries.push_back(MenuEntry::separator());
  entries.push_back(menu.item("Copy magnet link", command::TorrentCopyMagnet{}, true));
  return MenuEntry::submenu("Torrent", std::move(entries));
}

bool not_sync(const model::Queue& queue) {
  return !queue.sync;
}

// One target already in a queue is enough to title the submenu "Move to queue" for the whole
// selection.
MenuEntry queue_submenu(CommandMenu& menu, const App& app, const std::vector<const model::Item*>& targets) {
  bool any_queued = any_of(targets, [&](const model::Item& item) { return in_any_queue(app, item.id); });
  // Finished downloads go only to synchronization queues.
  bool all_finished = std::ranges::all_of(targets, [](const model::Item* item) { return finished(*item); });
  // The ids are gathered in target order, as queue_menu_entries takes ids rather than items.
  std::vector<std::uint64_t> ids;
  for (const model::Item* item : targets)
    ids.push_back(item->id);
  std::vector<MenuEntry> entries;
  // The predicate is passed only when every target is finished; one unfinished download in the
  // selection lifts the restriction. With no targets all_finished is true as well, but the submenu
  // is then disabled as a whole.
  for (const QueueMenuEntry& entry :
       queue_menu_entries(app.queues, ids, {true, all_finished ? not_sync : nullptr, "Create new queue"})) {
    // An entry without a queue number stands for creating a new one. Both kinds of label are
    // handed to the menu to keep, because the entries outlive this loop.
    if (entry.queue)
      entries.push_back(menu.item(menu.keep(entry.text), command::AddToQueue{*entry.queue}, true));
    else
      entries.push_back(menu.item(menu.keep(entry.text), command::NewQueue{}, true));
  }
  return MenuEntry::submenu(any_queued ? "Move to queue" : "Add to queue", std::move(entries),
                            !targets.empty());
}

} // namespace

// An item without a torrent gets both facts false.
TorrentFacts app_torrent_facts(const App& app, const model::Item& item) {
  TorrentFacts facts;
  if (!item.torrent)
    return facts;
  if (app.torrent_side.context)
    facts.starting = torrents::session_has(*app.torrent_side.context, item.torrent->hash);
  // A complete status counts too, because a finished torrent whose task still runs is seeding.
  facts.active = item.is_running() && !facts.starting &&
                 (item.status == DownloadStatus::downloading || item.status == DownloadStatus::complete);
  return facts;
}

CommandMenu download_context_menu(const App& app, bool clicked, std::uint64_t clicked_id,
                                  const TorrentLookup& torrent) {
  // Ids that no longer resolve to a download are skipped, so the number of targets can be smaller
  // than the selection. If two are selected and one is gone, the menu treats the other as a single
  // target.
  std::vector<const model::Item*> targets;
  if (clicked)
    for (auto id : target_ids(app.selection, true, clicked_id))
      if (const auto* item = app.find(id))
        targets.push_back(item);
  bool single = targets.size() == 1;
  // Null unless there is exactly one target. Each use below tests single first, and that order has
  // to stay or the menu would dereference null.
  const model::Item* one = single ? targets.front() : nullptr;

  CommandMenu menu;
  auto& e = menu.entries;
  auto sep = [&] { e.push_back(MenuEntry::separator()); };
  bool single_finished = single && finished(*one);
  e.push_back(menu.item("Open", command::Open{}, single_finished));
  e.push_back(menu.item("Open with...", command::OpenWith{}, single_finished));
  // A torrent's folder can be opened before the download finishes; other downloads have to be
  // complete.
  e.push_back(menu.item("Open folder", command::OpenFolder{}, single && (finished(*one) || one->torrent)));
  sep();
  // A target qualifies when it is idle and either finished or still without any data. One stopped
  // at 500 bytes does not, while one stopped at 0 does.
  e.push_back(
      menu.item("Move/Rename (Ctrl-M)", command::MoveRename{}, any_of(targets, [](const model::Item& i) {
                  return !i.is_running() && (finished(i) || i.downloaded == 0);
                })));
  sep();
  // Torrents and videos are left out, as is a download that is running.
  e.push_back(menu.item("Redownload", command::Redownload{},
                        single && !one->is_running() && !one->torrent && !one->video));
  sep();
  // Running targets are ruled out first, since their status alone could still match. A finished
  // download can be resumed only if it is a gallery; other finished ones have nothing to resume.
  e.push_back(menu.item("Resume Download", command::Resume{}, any_of(targets, [](const model::Item& i) {
                          if (i.is_running())
                            return false;
                          return i.status == DownloadStatus::queued || i.status == DownloadStatus::stopped ||
                                 i.status == DownloadStatus::error || (finished(i) && i.gallery.has_value());
                        })));
  e.push_back(menu.item("Stop Download", command::Stop{},
                        any_of(targets, [](const model::Item& i) { return i.is_running(); })));
  sep();
  e.push_back(menu.item("Refresh download address", command::RefreshAddress{},
                        single && !one->is_running() && !finished(*one)));
  e.push_back(menu.item("Verify checksum...", command::VerifyChecksum{}, single));
  // An empty lookup falls back to the App's own facts; a caller that passes one supplies them
  // instead.
  if (single && one->torrent)
    e.push_back(torrent_submenu(menu, *one, torrent ? torrent(*one) : app_torrent_facts(app, *one)));
  e.push_back(menu.item("Extract", command::Extract{}, any_of(targets, [](const model::Item& i) {
                          return finished(i) && !i.torrent && !i.video && extractq::is_archive(i.file_name);
                        })));
  sep();
  // One idle target enables both removal entries, even when other targets are running.
  bool some_idle = any_of(targets, [](const model::Item& i) { return !i.is_running(); });
  e.push_back(menu.item("Remove", command::Remove{}, some_idle));
  e.push_back(menu.item("Remove with files", command::RemoveWithFiles{}, some_idle));
  sep();
  e.push_back(queue_submenu(menu, app, targets));
  e.push_back(menu.item("Delete from queue", command::RemoveFromQueue{},
                        any_of(targets, [&](const model::Item& i) { return in_any_queue(app, i.id); })));
  sep();
  // This is a setting, not an action on the targets, so it is offered even when there are none.
  // Each radio item carries the value it sets, and exactly one of the two is marked.
  bool open_on_double_click = app.settings.double_click_open;
  std::vector<MenuEntry> double_click;
  double_click.push_back(menu.radio("Open", command::DoubleClickOpen{true}, open_on_double_click));
  double_click.push_back(menu.radio("Properties", command::DoubleClickOpen{false}, !open_on_double_click));
  e.push_back(MenuEntry::submenu("On Double click", std::move(double_click)));
  sep();
  e.push_back(menu.item("Properties", command::Properties{}, single));
  return menu;
}

} // namespace tov::app

namespace tov::main_window {

// The returned entry has to go into the same menu that was passed in: its action numbers continue
// after the commands already there. In another menu they would select unrelated commands.
chrome::MenuEntry sort_menu(app::CommandMenu& menu, std::uint64_t sort_column,
                            model::SortDirection direction) {
  namespace command = app::command;
  struct ByColumn {
    std::string_view label;
    std::uint64_t column;
  };
  // The numbers are the list's column indices, not positions in this menu: "By Date Added" carries
  // 8 and stands before "By Description" with 7. Reordering the lines is harmless, but each label
  // must keep its number.
  static constexpr std::array<ByColumn, 8> k_columns{{
      {"By &File Name", 0},
      {"By &Size", 2},
      {"By St&atus", 3},
      {"By &Time Left", 4},
      {"By Transfer &Rate", 5},
      {"By &Last Try Date", 6},
      {"By Date &Added", 8},
      {"By &Description", 7},
  }};
  // While unsorted, sort_column is ignored. With column 0 and no order, only "By Order Of
  // Addition" is ticked and "By File Name" is not; with column 2 and an order, only "By Size" is.
  bool unsorted = direction == model::SortDirection::unsorted;
  std::vector<chrome::MenuEntry> entries;
  entries.push_back(menu.item("By &Order Of Addition", command::Arrange{std::nullopt}, true, unsorted));
  for (const auto& by : k_columns)
    entries.push_back(
        menu.item(by.label, command::Arrange{by.column}, true, !unsorted && sort_column == by.column));
  for (auto label : {"By Save &Path", "By R&eferer", "By Parent &Web Page"})
    entries.push_back(menu.item(label, command::Nothing{}, false));
  return chrome::MenuEntry::submenu("Arrange files", std::move(entries));
}

} // namespace tov::main_window
