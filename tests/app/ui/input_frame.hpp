#pragma once
// A toolkit context without a window, fed the windowing layer's key numbers
// frame by frame: keys pressed and released, characters typed, pointer
// presses and the wheel, with the test's widgets drawn in one body window.
// The clipboard is a stand-in the test reads and fills.

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/core/desktop/clipboard.hpp"
#include "app/host/typed_chars.hpp"
#include "app/host/window_theme.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/keys.hpp"
#include "support/env_guard.hpp"

namespace tov::winui {

// The windowing layer's key numbers (letters are their upper-case ASCII).
enum Key : int {
  escape = 256,
  enter = 257,
  tab = 258,
  backspace = 259,
  del = 261,
  right = 262,
  left = 263,
  down = 264,
  up = 265,
  page_up = 266,
  page_down = 267,
  home = 268,
  end = 269,
  f10 = k_key_f10,
};

inline std::optional<std::string> g_clipboard;
inline std::vector<std::string> g_copied;

class InputFrame : public testing::Test {
protected:
  InputFrame() {
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    theme::setup_context(*context_);
    // As every native window's context is set up.
    keep_tab_order(*context_);
    move_focus_by_arrows(*context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(400, 300);
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    const std::pair<ImGuiKey, int> keys[] = {
        {ImGuiKey_Tab, tab},
        {ImGuiKey_LeftArrow, left},
        {ImGuiKey_RightArrow, right},
        {ImGuiKey_UpArrow, up},
        {ImGuiKey_DownArrow, down},
        {ImGuiKey_Home, home},
        {ImGuiKey_End, end},
        {ImGuiKey_Delete, del},
        {ImGuiKey_Backspace, backspace},
        {ImGuiKey_Space, 32},
        {ImGuiKey_Enter, enter},
        {ImGuiKey_Escape, escape},
        {ImGuiKey_PageUp, page_up},
        {ImGuiKey_PageDown, page_down},
        {ImGuiKey_KeyPadEnter, 335},
        {ImGuiKey_A, 'A'},
        {ImGuiKey_C, 'C'},
        {ImGuiKey_V, 'V'},
        {ImGuiKey_X, 'X'},
        {ImGuiKey_Y, 'Y'},
        {ImGuiKey_Z, 'Z'},
    };
    for (auto [imgui_key, key] : keys)
      io.KeyMap[imgui_key] = key;
    g_clipboard.reset();
    g_copied.clear();
    hooks_ = app::set_clipboard_hooks({[] { return g_clipboard; },
                                       [](const std::string& t) {
                                         g_copied.push_back(t);
                                         return true;
                                       }});
  }
  ~InputFrame() override {
    app::set_clipboard_hooks(hooks_);
    ImGui::DestroyContext(context_);
  }

  // One frame with `body` drawn in the body window.
  void frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0F / 60;
    start_typed_frame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
    if (body)
      body();
    ImGui::End();
    ImGui::Render();
    io.MouseWheel = 0;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i)
      frame();
  }
  // A key pressed with modifiers for one frame and released.
  void press(int key, bool ctrl = false, bool shift = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    io.KeyShift = shift;
    io.KeysDown[key] = true;
    frame();
    io.KeysDown[key] = false;
    io.KeyCtrl = io.KeyShift = false;
    frame();
  }
  void type(const char* characters) {
    ImGui::GetIO().AddInputCharactersUTF8(characters);
    frame();
  }
  // Characters as the window's glue hands them on, one by one, then
  // `frames` frames.
  void type_keys(std::u32string_view characters, int frames = 1) {
    for (const char32_t c : characters)
      type_char(c);
    for (int i = 0; i < frames; ++i)
      frame();
  }
  void click(float x, float y, int button = 0) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[button] = true;
    frame();
    io.MouseDown[button] = false;
    frame();
  }
  // One notch of the wheel (negative: towards the end) over (x, y).
  void wheel(float x, float y, float notches, bool ctrl = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.KeyCtrl = ctrl;
    io.MouseWheel = notches;
    frame();
    io.KeyCtrl = false;
  }

  std::function<void()> body;
  ImGuiContext* context_;
  app::ClipboardHooks hooks_;
  // Every case runs as on the desktop unless it sets the off-screen switch.
  tov::test::EnvGuard no_offscreen_{"TOV_OFFSCREEN", nullptr};
};

} // namespace tov::winui
