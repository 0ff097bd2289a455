#include "app/winui/keys.hpp"

#include <imgui.h>
#include <imgui_internal.h>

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

bool key_pressed(int key) {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl || io.KeySuper)
    return false;
  return take_key_press(key);
}

bool enter_pressed() {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.KeyAlt || io.KeyCtrl || io.KeyShift || io.KeySuper)
    return false;
  return ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Enter], true);
}

bool escape_pressed() {
  return ImGui::IsKeyPressed(ImGui::GetIO().KeyMap[ImGuiKey_Escape], true);
}

std::optional<std::size_t> tab_switch_keys(std::size_t count, std::size_t current) {
  const ImGuiIO& io = ImGui::GetIO();
  if (count == 0 || !io.KeyCtrl)
    return std::nullopt;
  const int tab = io.KeyMap[ImGuiKey_Tab];
  if ((!io.KeyShift && take_key_press(tab)) || take_key_press(io.KeyMap[ImGuiKey_PageDown]))
    return (current + 1) % count;
  if ((io.KeyShift && take_key_press(tab)) || take_key_press(io.KeyMap[ImGuiKey_PageUp]))
    return (current % count + count - 1) % count;
  return std::nullopt;
}

namespace {

struct TabOrder {
  ImGuiID init_pending = 0; // the first control a new window is about to give the focus record
  ImGuiID init_chosen = 0;  // the control holding it since, until a Tab
};

} // namespace

void keep_tab_order(ImGuiContext& context) {
  auto* order = new TabOrder;
  ImGuiContextHook before;
  before.Type = ImGuiContextHookType_NewFramePre;
  before.UserData = order;
  before.Callback = [](ImGuiContext* ctx, ImGuiContextHook* hook) {
    static_cast<TabOrder*>(hook->UserData)->init_pending = ctx->NavInitResultId;
  };
  ImGuiContextHook after;
  after.Type = ImGuiContextHookType_NewFramePost;
  after.UserData = order;
  after.Callback = [](ImGuiContext* ctx, ImGuiContextHook* hook) {
    ImGuiContext& g = *ctx;
    TabOrder& t = *static_cast<TabOrder*>(hook->UserData);
    if (t.init_pending != 0 && g.NavId == t.init_pending)
      t.init_chosen = g.NavId;
    // The frame's Tab request is made and no control has been seen yet.
    // Going on from the focused control is what the toolkit does only for
    // one being edited. The record a new window gives its first control is
    // no focus the user gave: the first Tab starts from the first control.
    if ((g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) && g.NavMoveScoringItems && g.NavTabbingDir == 0 &&
        g.NavId != 0) {
      if (g.NavId == t.init_chosen)
        t.init_chosen = 0;
      else
        g.NavTabbingDir = +1;
    }
  };
  ImGuiContextHook end;
  end.Type = ImGuiContextHookType_Shutdown;
  end.UserData = order;
  end.Callback = [](ImGuiContext*, ImGuiContextHook* hook) { delete static_cast<TabOrder*>(hook->UserData); };
  for (const ImGuiContextHook* hook : {&before, &after, &end})
    ImGui::AddContextHook(&context, hook);
}

ImGuiID child_id(std::string_view kind, std::string_view key) {
  const ImGuiID seed = ImHashStr(kind.data(), kind.size(), ImGui::GetCurrentWindow()->ID);
  return ImHashStr(key.data(), key.size(), seed);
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
