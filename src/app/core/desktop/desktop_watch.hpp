#pragma once
// Three small periodic services of the logic step: the clipboard watch
// (an address of a captured file type copied to the clipboard is added), the
// taskbar progress (the combined progress of the running downloads) and the
// crash context (a summary of the program's state kept current in the crash
// monitor). The desktop's clipboard, taskbar and monitor are reached through
// hooks the window and the crash handling fill; without them each service
// does nothing.
//
// Threads: the application object's owner; the clipboard is read on a
// worker.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/app/result_slot.hpp"
#include "base/json_record.hpp"

namespace tov::app {

struct App;

// The clipboard watch: the read running on a worker, when it started, and
// the text last seen (outer none: not read yet).
struct ClipboardWatch {
  std::optional<ResultSlot<std::optional<std::string>>> read;
  std::optional<std::chrono::steady_clock::time_point> started_at;
  std::optional<std::optional<std::string>> last;
};

// What the desktop offers the services.
struct DesktopHooks {
  // Reads the clipboard's text (blocking; run on a worker); none: no text.
  std::function<std::optional<std::string>()> read_clipboard;
  // Shows the progress out of 1000 on the main window's taskbar button, or
  // none; false when the window was not found (tried again next frame).
  std::function<bool(std::optional<int> value)> set_taskbar_progress;
  // The names of the windows the last frame showed and the interface scale.
  std::function<std::pair<std::vector<std::string>, std::optional<float>>()> ui_state;
};

// The crash context record.
struct AppState {
  std::uint64_t downloads = 0;
  std::uint64_t running = 0;
  std::uint64_t queues = 0;
  std::vector<std::string> windows; // ascending
  double scale = 1.0;               // 1 (unscaled) when unknown or not finite
  friend bool operator==(const AppState&, const AppState&) = default;
};

// Compact JSON in the order above.
std::string app_state_json(const AppState& state);

// The connection to the crash monitor for the context: the state last sent
// and the send of message kind 10.
struct CrashContext {
  std::mutex mutex;
  std::optional<AppState> last_sent;
  std::function<void(std::uint8_t kind, std::string payload)> send;
};

// The clipboard watch; asks for a frame within 1 s while it is on (the
// returned time).
std::optional<std::chrono::milliseconds> clipboard_step(App& app);

// The taskbar's value: round(done / total × 1000) over the running downloads
// of known size; none when there is none.
std::optional<int> taskbar_value(const App& app);
void taskbar_step(App& app);

// At most every 2 seconds, sends the state when it changed.
void crash_context_step(App& app);

} // namespace tov::app

template <> struct tov::json::Describe<tov::app::AppState> {
  static constexpr std::string_view name = "AppState";
  static constexpr auto fields = std::tuple{
      json::field("downloads", &tov::app::AppState::downloads),
      json::field("running", &tov::app::AppState::running),
      json::field("queues", &tov::app::AppState::queues),
      json::field("windows", &tov::app::AppState::windows),
      json::field("scale", &tov::app::AppState::scale),
  };
};
