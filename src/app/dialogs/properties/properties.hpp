#pragma once
// A download's properties window ("File Properties"): its type, status,
// size and server, the target path with "Move", the address, description,
// referer and sign-in, "Open" for a finished file and OK. One window per
// download, named "properties-<id>"; what OK changes is applied by the host
// after the body has drawn.
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstdint>
#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/properties/model.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_properties_title = "File Properties";
inline const ImVec2 k_properties_size{477, 420};
// The design-system look is larger: 560 x 664.
ImVec2 properties_size();

struct PropertiesAnswer {
  enum class Kind : std::uint8_t { none, ok, cancel };
  Kind kind = Kind::none;
  // OK's change set.
  properties::PropertyEdit edit{};
  // Asked while the window stays: the folder picker, the finished file,
  // a torrent's file list.
  bool pick_folder = false;
  bool open_file = false;
  bool files = false;

  bool is_none() const { return kind == Kind::none; }
  static PropertiesAnswer closed(const PropertiesAnswer&) { return {.kind = Kind::cancel}; }
};

// What the body shows of the download besides its state.
struct PropertiesView {
  const model::Item& item;
  // A folder picker of this window is open: "Move" opens no second one.
  bool picking = false;
};

// The Properties command on one download opens its window (or raises it).
bool open_properties_window(app::App& app, Openers& openers, const app::UiCommand& command);

// The body, its box's top-left corner at (x, y).
PropertiesAnswer properties_ui(properties::PropertiesState& state, const PropertiesView& view, float width,
                               float x, float y);

// Draws every open properties window; applies OK's change set, starts the
// pickers and opens the files they ask for; closes a window whose download
// left the list.
void show_properties(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
