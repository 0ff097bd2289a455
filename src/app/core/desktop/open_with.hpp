#pragma once
// Opening a file with a program the user picks: the desktop's own chooser
// of programs, through the XDG desktop portal (OpenFile of
// org.freedesktop.portal.OpenURI with "ask" set) over sd-bus; where no
// portal answers, the program the desktop associates with the file's type
// (`xdg-open`), so the file still opens.
//
// Threads: any but the UI thread: the call waits for the bus's answer (at
// most five seconds) and, on the fallback, for `xdg-open` to end.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tov::launch {

// How the file went out.
enum class OpenWithRoute : std::uint8_t {
  chooser,         // the portal shows its chooser (what the user picks there is the portal's)
  default_program, // no portal: the desktop's program for the type opened it
};

// The error names both failures: the portal's and the fallback's.
std::expected<OpenWithRoute, std::string> open_with_chooser(const std::filesystem::path& file);

// `open_with_chooser` on a short-lived thread of its own, for the UI
// thread: returns at once, a failure is logged.
void open_with_detached(std::filesystem::path file);

// The same against other peers (tests): a bus address instead of the
// session bus, and the fallback's program instead of `xdg-open`.
struct OpenWithPeers {
  std::optional<std::string> bus_address;
  std::string opener = "xdg-open";
};
std::expected<OpenWithRoute, std::string> open_with_chooser(const std::filesystem::path& file,
                                                            const OpenWithPeers& peers);

} // namespace tov::launch
