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

KeyView::~KeyView() {
  ImGuiIO& io = ImGui::GetIO();
  for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) {
    io.KeysDown[it->key] = it->down;
    io.KeysDownDuration[it->key] = it->duration;
  }
  if (mods_saved_) {
    io.KeyCtrl = ctrl_;
    io.KeyShift = shift_;
    io.KeyAlt = alt_;
    io.KeySuper = super_;
    io.KeyMods = mods_;
  }
}

void KeyView::save(int key) {
  ImGuiIO& io = ImGui::GetIO();
  keys_.push_back({key, io.KeysDown[key], io.KeysDownDuration[key]});
}

void KeyView::press(int key) {
  ImGuiIO& io = ImGui::GetIO();
  if (key < 0 || key >= IM_ARRAYSIZE(io.KeysDown))
    return;
  save(key);
  io.KeysDown[key] = true;
  io.KeysDownDuration[key] = 0.0F;
}

void KeyView::hide(int key) {
  ImGuiIO& io = ImGui::GetIO();
  if (key < 0 || key >= IM_ARRAYSIZE(io.KeysDown))
    return;
  save(key);
  io.KeysDown[key] = false;
  io.KeysDownDuration[key] = -1.0F;
}

void KeyView::modifiers(bool ctrl, bool shift) {
  ImGuiIO& io = ImGui::GetIO();
  if (!mods_saved_) {
    mods_saved_ = true;
    ctrl_ = io.KeyCtrl;
    shift_ = io.KeyShift;
    alt_ = io.KeyAlt;
    super_ = io.KeySuper;
    mods_ = io.KeyMods;
  }
  io.KeyCtrl = ctrl;
  io.KeyShift = shift;
  io.KeyAlt = false;
  io.KeySuper = false;
  io.KeyMods = (ctrl ? ImGuiKeyModFlags_Ctrl : 0) | (shift ? ImGuiKeyModFlags_Shift : 0);
}

} // namespace tov::winui
