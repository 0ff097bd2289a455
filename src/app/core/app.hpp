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

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/model/item.hpp"
#include "app/model/layout.hpp"
#include "app/model/queue.hpp"
#include "app/settings/settings.hpp"
#include "app/store/load.hpp"
#include "app/store/saver.hpp"
#include "engine/download/engine_context.hpp"
#include "ipc/queue.hpp"

namespace tov::app {

enum class StartVisibility : std::uint8_t { normal, hidden, minimized };

// Everything construction takes; the list is moved in.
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
};

// Shared with the background refresh that fills it.
struct FreeSpaceCache {
  std::mutex mutex;
  std::optional<std::chrono::steady_clock::time_point> refreshed;
  std::optional<std::uint64_t> bytes;
};

struct App {
  download::EngineContextRef engine;
  std::function<void()> wake;

  std::vector<model::Item> items;
  std::uint64_t next_id = 1;
  std::vector<model::Queue> queues; // never fewer than the two built-in ones
  settings::Settings settings;
  std::filesystem::path downloads_dir;
  std::optional<model::Layout> columns;
  std::optional<model::Layout> workspace_columns;

  // Which queues run (by position; the list file does not keep it).
  std::vector<bool> running_queues;
  bool queue_running(std::size_t index) const {
    return index < running_queues.size() && running_queues[index];
  }
  void set_queue_running(std::size_t index, bool running);

  // The language picker's preselected code when it is to be shown.
  std::optional<std::string> language_picker;
  bool hidden_in_tray = false;

  // The list changed since it was last handed to the saver.
  bool list_dirty = false;
  // Ids the user (or a channel client) stopped: queues leave them alone.
  std::vector<std::uint64_t> user_paused;

  bool headless = false;
  // The two quit requests: the Exit command, and closing the main window.
  bool exit_requested = false;
  bool close_requested = false;

  std::chrono::steady_clock::time_point started_at;
  std::chrono::steady_clock::time_point last_handoff;
  std::chrono::steady_clock::time_point last_poll;
  std::optional<std::string> last_save_error;

  std::optional<ipc::QueueReceiver> automation;
  std::shared_ptr<FreeSpaceCache> free_space = std::make_shared<FreeSpaceCache>();

  std::optional<std::filesystem::path> list_path;
  std::shared_ptr<store::ListSaveSlot> saver;
  std::jthread saver_thread;

  model::Item* find(std::uint64_t id);
};

// The default download folder: $XDG_DOWNLOAD_DIR when absolute, else the home
// folder's "Downloads" when it exists, else ".".
std::filesystem::path default_downloads_dir();

// Builds the object; never fails (missing pieces get their defaults).
std::unique_ptr<App> app_new(AppStart start);

// How long teardown waits for the saver thread to finish a save under way.
inline constexpr std::chrono::seconds k_saver_wait{5};

// Ends the object: waits for the saver (at most `saver_wait`; a stuck saver is
// logged and left behind, the last good list stays on disk), saves the list
// one last time and drops everything. Never reports an error.
void app_teardown(std::unique_ptr<App> app, std::chrono::milliseconds saver_wait = k_saver_wait);

// The bytes of the list as the saver writes them, or the refusal/error text.
std::expected<std::string, std::string> list_bytes(const App& app);

} // namespace tov::app
