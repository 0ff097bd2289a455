#pragma once
// The progress on the program's button in the desktop's dock or task
// manager (Plasma's task manager, Dash to Dock, Plank and others): the
// launcher entry signal com.canonical.Unity.LauncherEntry.Update on the
// session bus, for "application://<desktop entry>", with "progress" (0 to 1)
// and "progress-visible". It is a signal: nobody has to listen for it to go
// out, and a dock that starts later learns the progress from the next one.
//
// Threads: `open` blocks on the bus (call it off the UI thread); `show`
// only queues a message, from one thread at a time.

#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace tov::platform {

class LauncherEntry {
public:
  // A connection of its own to the bus at `bus_address`, or to the session
  // bus when none; `desktop_entry` is the entry's file name
  // ("tolvane.desktop"). An error text when there is no bus.
  static std::expected<std::unique_ptr<LauncherEntry>, std::string>
  open(std::string desktop_entry, const std::optional<std::string>& bus_address = std::nullopt);
  ~LauncherEntry();
  LauncherEntry(const LauncherEntry&) = delete;
  LauncherEntry& operator=(const LauncherEntry&) = delete;

  // Shows the progress out of 1000 (kept between 0 and 1000), or hides it
  // for none; false when the signal could not be sent.
  bool show(std::optional<int> per_mille);

private:
  struct Bus;
  LauncherEntry(std::unique_ptr<Bus> bus, std::string desktop_entry);
  std::unique_ptr<Bus> bus_;
  std::string uri_;
  std::string path_;
};

} // namespace tov::platform
