/*
 * Turns Ctrl key presses into a new interface size, either returned directly or left in a
 * per-thread slot for a later take. The slot holds one percentage, so a second request before the
 * take replaces the first.
 */
#include "app/winui/zoom_keys.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/core/app/zoom.hpp"
#include "app/host/viewport.hpp"
#include "app/winui/keys.hpp"

namespace tov::winui {
namespace {

thread_local std::optional<std::uint16_t> t_asked;

bool ctrl_held() {
  const ImGuiIO& io = ImGui::GetIO();
  return io.KeyCtrl || io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
}

} // namespace

std::optional<std::uint16_t> zoom_key_step(float current) {
  // Checked before any key is taken, so without Ctrl these presses stay available to other code.
  if (!ctrl_held())
    return std::nullopt;
  std::optional<main_window::ZoomKey> key;
  // The chain stops at the first press found, so one call takes at most one key, reset before in
  // before out.
  if (take_key_press(GLFW_KEY_0) || take_key_press(GLFW_KEY_KP_0))
    key = main_window::ZoomKey::reset;
  else if (take_key_press(GLFW_KEY_EQUAL) || take_key_press(GLFW_KEY_KP_ADD))
    key = main_window::ZoomKey::in;
  else if (take_key_press(GLFW_KEY_MINUS) || take_key_press(GLFW_KEY_KP_SUBTRACT))
    key = main_window::ZoomKey::out;
  if (!key)
    return std::nullopt;
  const std::uint16_t next = main_window::zoom_step(current, *key);
  // Compared with the snapped current size, since the factor may lie between steps; the press
  // stays taken even when nothing is returned.
  if (next == main_window::snap_zoom_percent(current))
    return std::nullopt;
  return next;
}

bool zoom_keys(float current) {
  const auto percent = zoom_key_step(current);
  if (!percent)
    return false;
  t_asked = *percent;
  viewport::Viewport::wake();
  return true;
}

std::optional<float> take_asked_zoom() {
  // The exchange empties the slot, so a request is delivered once; 125 comes back as 1.25.
  const auto asked = std::exchange(t_asked, std::nullopt);
  if (!asked)
    return std::nullopt;
  return float(*asked) / 100.0F;
}

} // namespace tov::winui
