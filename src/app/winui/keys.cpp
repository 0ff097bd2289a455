#include "app/winui/keys.hpp"

#include <imgui.h>

#include "app/winui/paint.hpp"

namespace tov::winui {

bool take_key_press(int key) {
  ImGuiIO& io = ImGui::GetIO();
  if (key < 0 || key >= IM_ARRAYSIZE(io.KeysDown) || !ImGui::IsKeyPressed(key, true))
    return false;
  // A negative duration reads as "not down" for every later question.
  io.KeysDownDuration[key] = -1.0F;
  io.KeysDown[key] = false;
  return true;
}

bool access_key_pressed(char character) {
  ImGuiIO& io = ImGui::GetIO();
  if (!io.KeyAlt)
    return false;
  char upper = character;
  if (upper >= 'a' && upper <= 'z')
    upper = static_cast<char>(upper - 'a' + 'A');
  // The windowing layer numbers letter and digit keys by their upper-case
  // ASCII code.
  if (!((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9')))
    return false;
  return take_key_press(upper);
}

bool access_keys_visible() {
  return ImGui::GetIO().KeyAlt || theme_palette().access_keys_always;
}

} // namespace tov::winui
