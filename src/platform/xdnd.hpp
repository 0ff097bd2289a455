#pragma once
// Drag and drop with other programs on X11 (the XDND protocol, version 5),
// on a display connection of its own. As a target: a window handed to
// `take_drops` gets an XdndProxy property naming this connection's hidden
// window, so the sources' messages (and the dropped data) come here and
// never to the windowing library. It accepts text/x-moz-url, text/uri-list,
// UTF8_STRING and text/plain with the copy action. The data is fetched
// during the drag, at its first position, without waiting (each conversion
// answers later): the drag is accepted only when what came holds something
// `usable` takes, and the finished drop is handed out by `step`. As a source: `drag_out` offers a
// text/uri-list while the pointer moves, and drops it where the button is let go.
//
// Threads: the UI thread for everything; `wake` (given to `open`) is called
// from a watcher thread whenever the connection has something to read, so
// that the UI loop runs `step` soon.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tov::platform {

// What one drop carried, in the forms the source offered (UTF-8 each).
struct DropData {
  std::optional<std::string> moz_url;  // text/x-moz-url, still UTF-16 little-endian
  std::optional<std::string> uri_list; // text/uri-list
  std::optional<std::string> text;     // UTF8_STRING or text/plain
  friend bool operator==(const DropData&, const DropData&) = default;
};

struct XdndDrop {
  std::uint64_t window = 0; // the X window it was dropped on
  DropData data;
};

// Where a drag out stands.
enum class DragState : std::uint8_t { idle, dragging, dropped };

class Xdnd {
public:
  // Connects to the display named by DISPLAY; an error text without one.
  // `usable` judges a drag's data (none: any data is taken).
  static std::expected<std::unique_ptr<Xdnd>, std::string>
  open(std::function<void()> wake, std::function<bool(const DropData&)> usable = {});
  ~Xdnd();
  Xdnd(const Xdnd&) = delete;
  Xdnd& operator=(const Xdnd&) = delete;

  // Drops on the top-level X window `window` come here from now on; false
  // when the display refused.
  bool take_drops(std::uint64_t window);
  // Its drops no longer come here (the window may be gone already).
  void stop_taking(std::uint64_t window);
  // A drag that carries something we take is over the window.
  bool hovering(std::uint64_t window) const;

  // Handles everything the connection holds; the drops whose data has all
  // arrived since the last call, in drop order.
  std::vector<XdndDrop> step();

  // Starts dragging `uri_list` (a text/uri-list) from the pointer's place;
  // the pointer and keyboard are held by this connection until the button
  // is let go or Escape is pressed. `image` (square, straight RGBA) follows
  // the pointer meanwhile. An error text when a drag runs already or the
  // pointer cannot be held.
  struct DragImage {
    std::uint32_t side = 0;
    std::vector<std::uint8_t> rgba;
  };
  std::expected<void, std::string> drag_out(std::string uri_list,
                                            std::optional<DragImage> image = std::nullopt);
  DragState drag_state() const;

  // The connection's hidden window (the proxy named on our windows).
  std::uint64_t proxy_window() const;

private:
  struct Impl;
  explicit Xdnd(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

} // namespace tov::platform
