#pragma once
// The running program's one application object: the download list, its
// queues and settings, the saver of the list, and the handles through which
// the logic step reaches the engine. Window mode and headless mode build it
// the same way (app_new) and end it the same way (app_teardown); the window's
// own state will sit beside these fields.
//
// Threads: made, used and ended on the one thread that owns it (the UI
// thread, or the headless loop's main thread). The saver thread and the
// engine's tasks share only the records they are handed.

#include <array>
#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/core/actions/address_file.hpp"
#include "app/core/actions/address_list.hpp"
#include "app/core/actions/find.hpp"
#include "app/core/actions/move_rename.hpp"
#include "app/core/actions/pickers.hpp"
#include "app/core/app/action_hooks.hpp"
#include "app/core/app/action_state.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/app/list_changes.hpp"
#include "app/core/app/notice.hpp"
#include "app/core/app/notice_queue.hpp"
#include "app/core/app/result_slot.hpp"
#include "app/core/app/window_requests.hpp"
#include "app/core/app/workers.hpp"
#include "app/core/desktop/desktop_watch.hpp"
#include "app/core/desktop/session_wait.hpp"
#include "app/core/desktop/tray_visible.hpp"
#include "app/core/health/adapter_watch.hpp"
#include "app/core/health/hang_watch.hpp"
#include "app/core/health/memory_trim.hpp"
#include "app/core/help/update_schedule.hpp"
#include "app/core/requests/show_window.hpp"
#include "app/core/rss/service.hpp"
#include "app/core/schedule/limit_state.hpp"
#include "app/core/schedule/scheduler_state.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/core/torrents/torrent_requests.hpp"
#include "app/core/video/gallerydlg.hpp"
#include "app/core/video/playlistdlg.hpp"
#include "app/core/video/videodlg.hpp"
#include "app/model/item.hpp"
#include "app/model/layout.hpp"
#include "app/model/queue.hpp"
#include "app/settings/settings.hpp"
#include "app/store/load.hpp"
#include "app/store/saver.hpp"
#include "base/thread.hpp"
#include "engine/core/limiter.hpp"
#include "engine/download/engine_context.hpp"
#include "ipc/queue.hpp"

namespace tov::app {

class PairingRemote;
struct DebridSide;

enum class StartVisibility : std::uint8_t { normal, hidden, minimized };

// Everything construction takes; the list is moved in.
// An answer that waits for tasks to end before it goes out, at most until
// `until`.
struct HeldAnswer {
  ipc::ReplySender reply;
  std::string text;
  std::vector<std::uint64_t> after_stop;
  std::chrono::steady_clock::time_point until;
};

struct AppStart {
  download::EngineContextRef engine;
  store::DownloadList list;
  // Where the list is saved; none without a data folder (nothing is written).
  std::optional<std::filesystem::path> list_path;
  // Shortens the owner's wait for the next pass; may be called from any thread.
  std::function<void()> wake;
  StartVisibility visibility = StartVisibility::normal;
  // The receiving end of the process's automation queue; none: no requests.
  std::optional<ipc::QueueReceiver> automation;
  // The saver's writer; empty: the list file writer. Tests hand in a stuck one.
  store::ListSaveSlot::Writer writer;
  // Where the RSS store is read from and saved; none: the empty store, never
  // written.
  std::optional<std::filesystem::path> rss_path;
  // Holds the computer awake; empty: logind's inhibitor lock.
  wake::KeepAwakeSystem keep_awake_system;
  // Makes the wake timer; empty: a waking alarm timer where allowed.
  WakeTimerMaker wake_timer;
};

// Shared with the background refresh that fills it.
struct FreeSpaceCache {
  std::mutex mutex;
  std::optional<std::chrono::steady_clock::time_point> refreshed;
  std::optional<std::uint64_t> bytes;
};

struct App {
  // Every shared record made afresh. Made in the source file: the records'
  // templates then compile there, not again in every file that includes
  // this one.
  App();

  download::EngineContextRef engine;
  std::function<void()> wake;

  std::vector<model::Item> items;
  std::uint64_t next_id = 1;
  std::vector<model::Queue> queues; // never fewer than the two built-in ones
  settings::Settings settings;
  // The regional choice the date and time texts were last told (logic step).
  std::optional<regional::Regional> published_regional;
  std::filesystem::path downloads_dir;
  std::optional<model::Layout> columns;
  std::optional<model::Layout> workspace_columns;
  // The downloads workspace is in effect (the main window decides it each
  // frame): the list in use, and so what the column commands change, is the
  // workspace's.
  bool workspace = false;

  // Which queues run (by position; the list file does not keep it).
  std::vector<bool> running_queues;
  bool queue_running(std::size_t index) const {
    return index < running_queues.size() && running_queues[index];
  }
  void set_queue_running(std::size_t index, bool running);

  // The browser extension offer was considered in this run (it is, once).
  bool extension_offered = false;
  bool hidden_in_tray = false;
  // While it is hidden there: when the heap's spare memory goes back.
  MemoryTrim memory_trim;
  // Started hidden with the desktop session: the wait for the notification
  // area (cleared when the window is shown).
  SessionWait session_wait;
  // Whether the notification-area icon is shown (the window layer fills
  // its side once the icon exists).
  TrayWatch tray_watch;
  // The windows' accessibility trees are served to assistive technology:
  // long lists then describe more than the rows they draw.
  bool assistive_tech = false;
  // Asked by show_main_window; the window layer takes it on its next frame.
  std::optional<MainWindowRaise> main_window_raise;
  // The drop-target window's place on the screen while it is shown, in the
  // window system's units (its menu opens beside it).
  std::optional<std::array<float, 2>> drop_target_position;

  // The list changed since it was last handed to the saver; its count grows
  // with every change of a download, the list or the queues.
  ListChanges list_dirty;
  // The sign-in store's count of stored secrets as the finished-work pass
  // last saw it.
  std::uint64_t signin_changes = 0;
  // Ids the user (or a channel client) stopped: queues leave them alone.
  std::vector<std::uint64_t> user_paused;
  // Answers to pauses, sent once the paused tasks have ended (requests.hpp).
  std::vector<HeldAnswer> held_answers;

  SchedulerState scheduler;

  bool headless = false;
  // The two quit requests: the Exit command, and closing the main window.
  bool exit_requested = false;
  bool close_requested = false;

  std::chrono::steady_clock::time_point started_at;
  std::chrono::steady_clock::time_point last_handoff;
  std::optional<std::string> last_save_error;
  // The reasons a backup of the list could not be made that the user was
  // told of (once each for the run), and the English texts told, in order:
  // headless mode prints those it has not printed yet.
  std::vector<std::string> told_backup_reasons;
  std::vector<std::string> backup_notes;

  std::optional<ipc::QueueReceiver> automation;
  // The remote-control server's pairing side; none while there is no server.
  std::shared_ptr<PairingRemote> remote;
  // Why there is no server although one was asked for (the system refused
  // its thread); none while there is one.
  std::optional<std::string> remote_failure;
  std::shared_ptr<FreeSpaceCache> free_space;

  std::optional<std::filesystem::path> list_path;
  std::shared_ptr<store::ListSaveSlot> saver;
  StoppableThread saver_thread;

  // ---- Actions on downloads: finished work, limits, removal, confirmations
  // and commands (one block, so that other blocks merge beside it). ----
  // The questions and notices waiting for an answer (asks.hpp).
  Asks asks;
  DownloadLimitState download_limit;
  SpeedSplitState speed_split;
  // The downloads list and the main window's state.
  Selection selection;
  ExtractionQueue extraction_queue;
  bool categories_panel_shown = true;
  bool all_downloads_open = true;
  bool unfinished_open = true;
  bool finished_open = true;
  bool queues_open = true;
  float interface_zoom = 1.0F;
  // The themes read from files (the themes folder, pywal's colours), as the
  // window's periodic theme check last listed them: the View menu's own.
  struct FileTheme {
    std::string id;
    std::string name;
    friend bool operator==(const FileTheme&, const FileTheme&) = default;
  };
  std::vector<FileTheme> file_themes;
  // The last search the Find window ran (Find Next repeats it).
  std::optional<list::FindQuery> last_find;
  // A download the list brings into view in its next frame (a search's
  // match), then forgets.
  std::optional<std::uint64_t> reveal_in_list;
  ActionHooks hooks;

  // ---- Background work and its answers: pickers, moves, watches (the one
  // pending notices are in the asks above). ----
  // Notices raised by workers on their own threads.
  std::shared_ptr<NoticeQueue> queued_notices;
  MoveState moves;
  // Address files being read on workers, in the order they were asked for.
  std::deque<ListReadUnderWay> list_reads;
  std::shared_ptr<platform::FileDialogs> file_dialogs; // none: every dialog answers as cancelled
  // The open pickers by id, shared by the windows and the commands.
  app::Pickers pickers;
  // The frame steps' marks read by the hang watch (window mode); none headless.
  std::shared_ptr<FrameBeat> frame_beat;
  // The watch that follows the network adapters.
  AdapterState adapter;
  ClipboardWatch clipboard;
  // When the crash context was last looked at.
  std::optional<std::chrono::steady_clock::time_point> context_sent_at;
  std::shared_ptr<CrashContext> crash_context; // none without a crash monitor
  DesktopHooks desktop;
  // The windows asked for, until the window layer opens them.
  WindowRequests window_requests;
  // ---- The program's own updates. ----
  UpdateSchedule updates;
  // ---- BitTorrent: the session, its records and the adds being opened. ----
  TorrentSide torrent_side;
  // The saved sharing rules were applied once this run (first window pass).
  bool torrent_sharing_started = false;
  // ---- Debrid accounts and cloud transfers (debrid_accounts.hpp); made on
  // first use. ----
  std::shared_ptr<DebridSide> debrid;
  // ---- RSS feeds and download rules (named in full: the member is
  // called as the namespace is). ----
  tov::rss::Service rss;
  // ---- Helper-program windows (video_windows.hpp). ----
  // The look at the tools folder the video helpers offer's rule started
  // (helpers_offer.hpp): the folder, and whether yt-dlp or ffmpeg is
  // missing there.
  std::optional<std::pair<std::filesystem::path, ResultSlot<bool>>> helpers_look;

  // Last, so its threads are joined before the fields above go.
  Workers workers;

  model::Item* find(std::uint64_t id);
  const model::Item* find(std::uint64_t id) const;
};

// The default download folder, always a full path: the XDG download folder
// ($XDG_DOWNLOAD_DIR, else user-dirs.dirs), else ~/Downloads (made when
// missing), else the home.
std::filesystem::path default_downloads_dir();

// What the program's own object starts from (window and headless mode
// alike): the list saved to the list file, the process's automation queue.
AppStart program_start(download::EngineContextRef engine, store::DownloadList list,
                       std::function<void()> wake, ipc::QueueReceiver automation);

// Builds the object: missing pieces get their defaults. Fails only when the
// system refuses the list saver's thread, without which nothing is saved.
Result<std::unique_ptr<App>> app_new(AppStart start);

// How long teardown waits for the saver thread to finish a save under way.
inline constexpr std::chrono::seconds k_saver_wait{5};

// Ends the object: waits for the saver (at most `saver_wait`; a stuck saver is
// logged and left behind, the last good list stays on disk), saves the list
// one last time and drops everything. Never reports an error.
void app_teardown(std::unique_ptr<App> app, std::chrono::milliseconds saver_wait = k_saver_wait);

// The bytes of the list as the saver writes them, or the refusal/error text.
std::expected<std::string, std::string> list_bytes(const App& app);

} // namespace tov::app
