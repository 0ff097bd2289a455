#pragma once
// The notification-area icon and its menu: the entries in their order, the
// handlers that carry a click from the bus thread to the UI as a TrayItem,
// and what keeps the menu's marks, enabled states, tooltip and submenu of
// running downloads current. The rules that hide the main window there are
// tray_step's (tray_step.hpp).
//
// Threads: the UI thread, except the handlers, which run on the icon's bus
// thread and only queue an item and wake the loop.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/app/app.hpp"
#include "app/host/tray_item.hpp"
#include "platform/status_notifier.hpp"

namespace tov::tray {

using Entry = platform::StatusNotifier::Entry;

// From the handlers to the tray step; never closed.
class TrayChannel {
public:
  void send(app::TrayItem item);
  // Everything waiting, in the order it came.
  std::vector<app::TrayItem> take_all();

private:
  std::mutex mutex_;
  std::deque<app::TrayItem> items_;
};

// (entry id as text, item) of every fixed entry.
using FixedEntries = std::vector<std::pair<std::string, app::TrayItem>>;

// (entry id as text, download id) of the "Downloads in progress" entries;
// replaced whole by the refresh, read by the menu handler.
struct DownloadEntries {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::uint64_t>> pairs;
};

enum class TextKind : std::uint8_t { plain, check, submenu };
struct Translatable {
  TextKind kind = TextKind::plain;
  Entry entry = 0;
  std::string_view english;
};

struct Tray {
  std::shared_ptr<TrayChannel> channel = std::make_shared<TrayChannel>();
  std::unique_ptr<platform::StatusNotifier> icon;
  std::vector<Translatable> texts;
  Entry turn_on = 0;
  Entry turn_off = 0;
  Entry start_queue = 0;
  Entry stop_queue = 0;
  Entry downloads = 0;
  std::shared_ptr<DownloadEntries> download_entries = std::make_shared<DownloadEntries>();
  std::string last_tooltip;
  std::optional<std::chrono::steady_clock::time_point> tooltip_at;
  std::vector<std::pair<std::uint64_t, std::string>> last_running;
  // The marks last shown; none: not shown yet.
  std::optional<bool> limiter_mark;
  std::optional<bool> main_queue_mark;
  // The language the texts are in.
  std::string language;
};

// The product text of the tooltip (the main window's title).
std::string_view product_text();

// A plain entry, enabled, in `menu`, its text translated; noted in both maps.
Entry add_item(FixedEntries& fixed, std::vector<Translatable>& texts, platform::StatusNotifier& icon,
               Entry menu, std::string_view english, app::TrayItem item);

// The icon's primary activation: Show.
void on_icon_event(TrayChannel& channel, const std::function<void()>& wake);
// A menu choice: its fixed item, else its download; an unknown id sends
// nothing.
void on_menu_event(std::string_view id, const FixedEntries& fixed, DownloadEntries& downloads,
                   TrayChannel& channel, const std::function<void()>& wake);

// Every fixed entry and both submenus in the current language.
void retranslate(Tray& tray);

// The icon with its menu, or none when it cannot be made (logged at
// DEBUG). `bus_address`: none, the session bus.
std::optional<Tray> create_tray(const app::App& app, std::function<void()> wake,
                                std::optional<std::string> bus_address = std::nullopt);

// Marks, queue entries, tooltip and the running downloads' submenu brought
// up to date with the application.
void refresh(Tray& tray, const app::App& app, std::chrono::steady_clock::time_point now);

} // namespace tov::tray
