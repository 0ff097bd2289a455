#pragma once
// The body of the drop-target window: a small square showing the program's
// icon, lit while a drag that carries links or files is over it. A drag on
// it moves the window, a double click shows the program, a right click asks
// for its menu. Drops themselves come through the drop target of the window
// (shell/drop_targets), not through the body.
//
// Threads: the UI thread, inside the window's frame.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

namespace tov::chrome {

inline constexpr const char* k_drop_target_title = "Tolvane drop target";
// The window's side in points.
inline constexpr float k_drop_target_side = 56;

struct DropTargetEvent {
  enum class Kind : std::uint8_t { dropped, open, menu, moved };
  Kind kind = Kind::open;
  std::string text; // dropped
  float x = 0;      // menu: the screen point; moved: the new outer position
  float y = 0;
  friend bool operator==(const DropTargetEvent&, const DropTargetEvent&) = default;
};

// What the body asks of its native window this frame.
struct DropTargetBody {
  // A drag started on it: the window manager is to move the window with
  // the pointer from this screen point.
  std::optional<ImVec2> move_from;
};

// `image`: the program's icon as a texture, none while it cannot be shown;
// `origin`: the window's inner position on the screen and `zoom` the
// window system's units per point; screen points are in those units.
DropTargetBody drop_target_window(bool hovering, std::optional<ImTextureID> image, ImVec2 origin, float zoom,
                                  std::vector<DropTargetEvent>& events);

} // namespace tov::chrome
