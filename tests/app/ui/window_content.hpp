#pragma once
// A dialog's body drawn as its window draws it, in the test's body window:
// through the content host, with Escape and Enter meaning what the
// window's spec says.

#include <imgui.h>

#include "app/dialogs/routine/frame/content.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

// Body: Answer(float width, float x, float y); the host's answer.
template <class Body> auto through_window(const DialogWindowSpec& spec, Body&& body) {
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  ContentInputs in;
  in.window_width = size.x;
  in.name = spec.name;
  in.body_size = spec.size;
  in.escape = spec.escape;
  in.enter = spec.enter;
  return fit_dialog_content(in, {0, 0, size.x, size.y}, body);
}

} // namespace tov::dialogs
