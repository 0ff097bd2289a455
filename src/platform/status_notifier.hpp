#pragma once
// The notification-area icon of freedesktop desktops: a StatusNotifierItem
// (org.kde.StatusNotifierItem at /StatusNotifierItem, registered with the
// desktop's org.kde.StatusNotifierWatcher) whose menu is exported as
// com.canonical.dbusmenu at /MenuBar, over the session bus.
//
// The bus side runs on a thread of its own with its own GLib main context:
// the owner's calls only change the kept menu, tooltip and marks under a
// short lock and ask that thread to tell the desktop, so no call blocks.
//
// Threads: create, the menu calls and set_tooltip on the owner's thread;
// shown from any thread. The handlers run on the bus thread: they must only
// hand the event on (a queue and a wake-up).

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::platform {

enum class TrayEntryKind : std::uint8_t { plain, check, submenu, separator };

class StatusNotifier {
public:
  using Entry = std::int32_t;
  // The menu itself; entries get ids from 1 up, never used twice.
  static constexpr Entry k_root = 0;

  struct Handlers {
    // The icon's primary activation (a left click on it).
    std::function<void()> activated;
    // A menu entry was clicked: its id as text. A check entry has flipped
    // its own mark first.
    std::function<void(std::string_view id)> chosen;
  };

  struct Setup {
    std::string id;    // the item's Id ("tolvane")
    std::string title; // its Title and the tooltip's first line until set
    // A square RGBA picture (width * height * 4 bytes); smaller copies are
    // offered beside it.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    // None: the session bus of the environment.
    std::optional<std::string> bus_address;
  };

  // Fails (with the reason) when there is no session bus to talk to, GIO
  // cannot be loaded, or the picture is not a square of whole pixels.
  // Nothing is on the bus until start().
  static std::expected<std::unique_ptr<StatusNotifier>, std::string> create(Setup setup);
  ~StatusNotifier();
  StatusNotifier(const StatusNotifier&) = delete;
  StatusNotifier& operator=(const StatusNotifier&) = delete;

  // Labels are menu texts: "&&" shows one ampersand, a single "&" marks the
  // next character as the entry's access key.
  Entry append(Entry parent, TrayEntryKind kind, std::string_view label, bool enabled = true,
               bool checked = false);
  void set_label(Entry entry, std::string_view label);
  void set_checked(Entry entry, bool checked);
  void set_enabled(Entry entry, bool enabled);
  void remove_children(Entry parent);
  std::vector<Entry> children(Entry parent) const;
  // The first line is the tooltip's title, the rest its text.
  void set_tooltip(std::string_view text);

  // Puts the item on the bus with these handlers (once). Fails when the
  // system refuses the thread that serves it.
  std::expected<void, std::string> start(Handlers handlers);

  // The desktop shows the item: a watcher owns its name, a host is
  // registered with it, and the item is among its registered items.
  bool shown() const;

  class Bus;

private:
  explicit StatusNotifier(std::unique_ptr<Bus> bus);
  std::unique_ptr<Bus> bus_;
};

// The label as dbusmenu shows it: "&&" becomes "&", "&x" the access key
// "_x", and a literal "_" is doubled.
std::string dbusmenu_label(std::string_view menu_text);

} // namespace tov::platform
