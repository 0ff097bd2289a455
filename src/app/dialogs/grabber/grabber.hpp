#pragma once
// "Link grabber": many links at once, grouped into packages, checked online
// (the checks run on the runtime, a few at a time), ticked or not, and
// added in one step: "Add to queue" leaves them waiting in the first
// queue, "Start" starts that queue too. Links arrive from the browser,
// dropped texts, imported lists and the clipboard; further links join the
// open grabber. The rules live in model.hpp.
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/dialogs/grabber/model.hpp"
#include "app/dialogs/routine/frame/answer.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/winui/paint.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_grabber_name = "grabber";

inline DialogWindowSpec grabber_window() {
  return {.name = k_grabber_name,
          .title = "Link grabber",
          .size = ImVec2{640, 476},
          .minimize = true,
          .escape = EscapeKey::close,
          .enter = EnterKey::default_button};
}

struct GrabberAnswer {
  enum class Kind : std::uint8_t { add_to_queue = 0, start = 1, none = 2, cancel = 4 };
  Kind kind = Kind::none;
  bool is_none() const { return kind == Kind::none; }
  static GrabberAnswer closed(const GrabberAnswer&) { return {Kind::cancel}; }
};

// Opens the grabber when it is closed (from the settings) and adds the
// links; `source` names where they came from (empty: nothing to name).
void open_grabber(app::App& app, DialogStates& states, std::vector<grabber::LinkEntry> links,
                  std::string_view source);

GrabberAnswer grabber_ui(grabber::GrabberState& state, float width, float x, float y);
void links_list_ui(grabber::GrabberState& state, winui::Rect rect);

// The ticked, shown links into the list, one package tag per package, all in
// the first queue; the first queue starts with `start` when any was added.
// The new ids.
std::vector<std::uint64_t> add_grabbed(app::App& app, const std::vector<grabber::GrabberPackageJob>& jobs,
                                       bool start);

// Starts the checks that may start, takes the outcomes that came, draws it
// while open and carries out its answer.
void show_grabber(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
