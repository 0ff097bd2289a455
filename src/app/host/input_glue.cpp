#include "app/host/input_glue.hpp"

#include <optional>
#include <utility>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/host/caption_frame.hpp"
#include "app/host/typed_chars.hpp"
#include "app/host/viewport.hpp"
#include "app/host/x11_window.hpp"
#include "app/theme/context_scope.hpp"
#include "base/log.hpp"

namespace tov::viewport {
namespace {

std::uint64_t t_events = 0; // only the UI thread runs callbacks

NativeWindow* owner_of(GLFWwindow* glfw) {
  ++t_events;
  return static_cast<NativeWindow*>(glfwGetWindowUserPointer(glfw));
}

void on_cursor(GLFWwindow* glfw, double x, double y) {
  if (auto* window = owner_of(glfw)) {
    window->input.cursor_x = x;
    window->input.cursor_y = y;
    window->input.inside = true;
    (void)caption_motion(*window);
  }
}

void on_enter(GLFWwindow* glfw, int entered) {
  if (auto* window = owner_of(glfw))
    window->input.inside = entered != 0;
}

void on_button(GLFWwindow* glfw, int button, int action, int mods) {
  auto* window = owner_of(glfw);
  if (!window || button < 0 || button >= 3)
    return;
  log::logger("tolvane::viewport")
      ->debug("{}: button {} {} at {}, {}", window->spec().title, button,
              action == GLFW_PRESS ? "down" : "up", window->input.cursor_x, window->input.cursor_y);
  // A press on the title bar or an edge moves, resizes or maximizes the
  // window; the widgets never see it.
  if (caption_button_event(*window, button, action == GLFW_PRESS))
    return;
  WindowInput& input = window->input;
  const WindowInput::Place at{input.cursor_x, input.cursor_y};
  // A press before the last one was shown going up waits its turn.
  if (action == GLFW_PRESS && (input.clicks_later[button] > 0 || input.pressed[button] ||
                               (input.shown_down[button] && !input.down[button]))) {
    if (input.clicks_later[button] < 255)
      ++input.clicks_later[button];
    input.last_later_held[button] = true;
    input.press_mods |= mods;
    return;
  }
  if (action != GLFW_PRESS && input.clicks_later[button] > 0) {
    input.last_later_held[button] = false;
    return;
  }
  if (action == GLFW_PRESS) {
    input.pressed[button] = true;
    input.press_mods |= mods;
  }
  // Where the pointer was when the button moved, for the frame that shows
  // it: a later motion in the same batch of events must not carry the click
  // elsewhere (onto the title bar's Close, say).
  if (action != GLFW_PRESS && input.pressed[button] && !input.release_at)
    input.release_at = at;
  else if (!input.first_button_at)
    input.first_button_at = at;
  input.down[button] = action == GLFW_PRESS;
}

void on_scroll(GLFWwindow* glfw, double dx, double dy) {
  if (auto* window = owner_of(glfw)) {
    theme::ContextScope scope(window->context());
    ImGui::GetIO().MouseWheelH += static_cast<float>(dx);
    ImGui::GetIO().MouseWheel += static_cast<float>(dy);
  }
}

bool is_modifier(int key) {
  return key >= GLFW_KEY_LEFT_SHIFT && key <= GLFW_KEY_RIGHT_SUPER;
}

// A key held when the window opened: its presses here are the repeats of
// the keyboard, until the key is seen up.
bool held_from_before(WindowInput& input, int key, int scancode, int action) {
  if (scancode < 0 || std::size_t(scancode) >= input.held_at_opening.size() ||
      !input.held_at_opening.test(std::size_t(scancode)))
    return false;
  if (action == GLFW_RELEASE) {
    input.held_at_opening.reset(std::size_t(scancode));
    return false;
  }
  return !is_modifier(key);
}

void on_key(GLFWwindow* glfw, int key, int scancode, int action, int mods) {
  auto* window = owner_of(glfw);
  if (!window || held_from_before(window->input, key, scancode, action))
    return;
  theme::ContextScope scope(window->context());
  ImGuiIO& io = ImGui::GetIO();
  static_assert(IM_ARRAYSIZE(io.KeysDown) <= WindowInput::k_keys);
  if (key >= 0 && key < IM_ARRAYSIZE(io.KeysDown)) {
    const auto at = static_cast<std::size_t>(key);
    WindowInput& input = window->input;
    if (action == GLFW_PRESS) {
      if (!is_modifier(key) && (input.keys_release_next.test(at) || input.keys_press_now.test(at) ||
                                input.keys_released_early.test(at) || input.taps_later[at] > 0)) {
        // A tap of this key while one that no frame has shown going up yet
        // is there: pressed now, the two would be one press to the window,
        // so it waits its turn behind the others.
        if (input.taps_later[at] < UINT8_MAX)
          ++input.taps_later[at];
        input.keys_press_later_released.reset(at);
      } else {
        // A modifier's taps do not wait their turn: each went with the keys
        // pressed while it was down, and held again frames later it would
        // go with the keys after them (Enter after quickly typed capitals
        // arrived as Shift+Enter). A modifier is down while it is held, and
        // for the frame of a key it was let go before.
        input.keys_pressed.set(at);
        input.keys_released_early.reset(at);
        input.keys_release_next.reset(at);
        io.KeysDown[key] = true;
      }
    } else if (action == GLFW_RELEASE) {
      // A modifier let go before the key it went with (Alt up, then V up)
      // still holds for the frame that sees that key.
      if (input.taps_later[at] > 0)
        input.keys_press_later_released.set(at);
      else if (input.keys_press_now.test(at))
        input.keys_press_now_released.set(at);
      else if (input.keys_pressed.test(at) || (is_modifier(key) && input.keys_pressed.any()))
        input.keys_released_early.set(at); // the next frame still sees it down
      else
        io.KeysDown[key] = false;
    }
  }
  // NOTE: X reports the modifiers as they were before the event, so the
  // press of Shift itself says Shift is up and its release that it is still
  // down, which left a modifier held after its key went up.
  const auto own = [&](int left, int right, int bit) {
    if (key == left || key == right)
      mods = action == GLFW_RELEASE ? mods & ~bit : mods | bit;
  };
  own(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL, GLFW_MOD_CONTROL);
  own(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT, GLFW_MOD_SHIFT);
  own(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT, GLFW_MOD_ALT);
  own(GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER, GLFW_MOD_SUPER);
  window->input.mods = mods;
  io.KeyCtrl = (mods & GLFW_MOD_CONTROL) != 0;
  io.KeyShift = (mods & GLFW_MOD_SHIFT) != 0;
  io.KeyAlt = (mods & GLFW_MOD_ALT) != 0;
  io.KeySuper = (mods & GLFW_MOD_SUPER) != 0;
}

// The focus went elsewhere: what the keyboard still holds down here would
// never see its release, which goes to the window that has the focus now.
void on_focus(GLFWwindow* glfw, int focused) {
  if (auto* window = owner_of(glfw); window && focused == GLFW_FALSE)
    clear_keys(*window);
}

void on_char(GLFWwindow* glfw, unsigned codepoint) {
  if (auto* window = owner_of(glfw)) {
    theme::ContextScope scope(window->context());
    winui::type_char(char32_t(codepoint));
  }
}

// Every typed character with its modifiers: those typed with Alt or Ctrl
// held, which the plain character callback never gets, go aside for the
// menu bar's access keys.
void on_char_mods(GLFWwindow* glfw, unsigned codepoint, int mods) {
  const bool alt = (mods & GLFW_MOD_ALT) != 0, ctrl = (mods & GLFW_MOD_CONTROL) != 0;
  if (!alt && !ctrl)
    return; // the plain callback has it
  if (auto* window = owner_of(glfw)) {
    theme::ContextScope scope(window->context());
    winui::type_modified_char(char32_t(codepoint), alt, ctrl);
  }
}

// Exposed or resized: what the window showed is gone, so the next frame is
// drawn even when it paints the same as the last.
void on_damage(GLFWwindow* glfw) {
  if (auto* window = owner_of(glfw))
    window->damaged = true;
}

void on_size(GLFWwindow* glfw, int width, int height) {
  auto* window = owner_of(glfw);
  if (!window)
    return;
  ++window->input.geometry_changes;
  if (window->input.sizes) {
    window->input.sizes->width = width;
    window->input.sizes->height = height;
  }
}

void on_framebuffer_size(GLFWwindow* glfw, int width, int height) {
  auto* window = owner_of(glfw);
  if (!window)
    return;
  ++window->input.geometry_changes;
  if (window->input.sizes) {
    window->input.sizes->fb_width = width;
    window->input.sizes->fb_height = height;
  }
}

void on_position(GLFWwindow* glfw, int x, int y) {
  if (auto* window = owner_of(glfw)) {
    window->input.position = std::pair{x, y};
    window->input.asked.reset();
    ++window->input.geometry_changes;
  }
}

void on_state(GLFWwindow* glfw, int) {
  if (auto* window = owner_of(glfw))
    ++window->input.geometry_changes;
}

void on_iconify(GLFWwindow* glfw, int iconified) {
  if (auto* window = owner_of(glfw)) {
    window->input.iconified = iconified == GLFW_TRUE;
    ++window->input.geometry_changes;
  }
}

void on_close(GLFWwindow* glfw) {
  if (auto* window = owner_of(glfw))
    window->input.close_requested = true;
  // The program decides when a window goes; the flag is its question.
  glfwSetWindowShouldClose(glfw, GLFW_FALSE);
}

void map_keys(ImGuiIO& io) {
  const std::pair<ImGuiKey, int> keys[] = {
      {ImGuiKey_Tab, GLFW_KEY_TAB},
      {ImGuiKey_LeftArrow, GLFW_KEY_LEFT},
      {ImGuiKey_RightArrow, GLFW_KEY_RIGHT},
      {ImGuiKey_UpArrow, GLFW_KEY_UP},
      {ImGuiKey_DownArrow, GLFW_KEY_DOWN},
      {ImGuiKey_PageUp, GLFW_KEY_PAGE_UP},
      {ImGuiKey_PageDown, GLFW_KEY_PAGE_DOWN},
      {ImGuiKey_Home, GLFW_KEY_HOME},
      {ImGuiKey_End, GLFW_KEY_END},
      {ImGuiKey_Insert, GLFW_KEY_INSERT},
      {ImGuiKey_Delete, GLFW_KEY_DELETE},
      {ImGuiKey_Backspace, GLFW_KEY_BACKSPACE},
      {ImGuiKey_Space, GLFW_KEY_SPACE},
      {ImGuiKey_Enter, GLFW_KEY_ENTER},
      {ImGuiKey_Escape, GLFW_KEY_ESCAPE},
      {ImGuiKey_KeyPadEnter, GLFW_KEY_KP_ENTER},
      {ImGuiKey_A, GLFW_KEY_A},
      {ImGuiKey_C, GLFW_KEY_C},
      {ImGuiKey_V, GLFW_KEY_V},
      {ImGuiKey_X, GLFW_KEY_X},
      {ImGuiKey_Y, GLFW_KEY_Y},
      {ImGuiKey_Z, GLFW_KEY_Z},
  };
  for (auto [imgui_key, glfw_key] : keys)
    io.KeyMap[imgui_key] = glfw_key;
}

} // namespace

void install_input(GLFWwindow* glfw, NativeWindow* window) {
  glfwSetWindowUserPointer(glfw, window);
  glfwSetCursorPosCallback(glfw, on_cursor);
  glfwSetCursorEnterCallback(glfw, on_enter);
  glfwSetMouseButtonCallback(glfw, on_button);
  glfwSetScrollCallback(glfw, on_scroll);
  glfwSetKeyCallback(glfw, on_key);
  glfwSetCharCallback(glfw, on_char);
  glfwSetCharModsCallback(glfw, on_char_mods);
  glfwSetWindowCloseCallback(glfw, on_close);
  glfwSetWindowFocusCallback(glfw, on_focus);
  glfwSetWindowRefreshCallback(glfw, on_damage);
  glfwSetWindowSizeCallback(glfw, on_size);
  glfwSetFramebufferSizeCallback(glfw, on_framebuffer_size);
  glfwSetWindowPosCallback(glfw, on_position);
  glfwSetWindowIconifyCallback(glfw, on_iconify);
  glfwSetWindowMaximizeCallback(glfw, on_state);
  theme::ContextScope scope(window->context());
  map_keys(ImGui::GetIO());
}

std::uint64_t input_events() {
  return t_events;
}

void clear_keys(NativeWindow& window) {
  WindowInput& input = window.input;
  input.keys_pressed.reset();
  input.keys_released_early.reset();
  input.keys_release_next.reset();
  input.taps_later.fill(0);
  input.keys_press_later_released.reset();
  input.keys_press_now.reset();
  input.keys_press_now_released.reset();
  input.mods = 0;
  input.press_mods = 0;
  theme::ContextScope scope(window.context());
  ImGuiIO& io = ImGui::GetIO();
  for (bool& down : io.KeysDown)
    down = false;
  io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
}

void ignore_held_keys(NativeWindow& window) {
  window.input.held_at_opening = keys_held_now();
}

WindowInput::Sizes window_sizes(NativeWindow& window) {
  // NOTE: each ask is a round trip to the X server; the callbacks tell every
  // change that the display reports, ours and the window manager's.
  auto& sizes = window.input.sizes;
  if (!sizes) {
    sizes.emplace();
    glfwGetWindowSize(window.glfw(), &sizes->width, &sizes->height);
    glfwGetFramebufferSize(window.glfw(), &sizes->fb_width, &sizes->fb_height);
  }
  return *sizes;
}

void forget_sizes(NativeWindow& window) {
  window.input.sizes.reset();
  forget_position(window);
}

void forget_position(NativeWindow& window) {
  window.input.asked.reset();
  ++window.input.geometry_changes;
}

std::pair<int, int> window_position(NativeWindow& window) {
  WindowInput& input = window.input;
  if (input.position)
    return *input.position;
  if (!input.asked) {
    int x = 0, y = 0;
    glfwGetWindowPos(window.glfw(), &x, &y);
    input.asked = std::pair{x, y};
  }
  return *input.asked;
}

void feed_input(NativeWindow& window, double now) {
  ImGuiIO& io = ImGui::GetIO();
  // Typed characters past U+FFFF wait for the focused editor; while some
  // wait, the loop draws the next frame at once.
  winui::start_typed_frame();
  if (winui::typed_waiting())
    ++t_events;
  const auto [width, height, fb_width, fb_height] = window_sizes(window);
  // Points are the window system's units divided by the zoom.
  const float zoom = window.zoom > 0 ? window.zoom : 1.0F;
  io.DisplaySize = ImVec2(float(width) / zoom, float(height) / zoom);
  if (width > 0 && height > 0)
    io.DisplayFramebufferScale =
        ImVec2(float(fb_width) / float(width) * zoom, float(fb_height) / float(height) * zoom);
  WindowInput& input = window.input;
  // A key held at the opening that went up unseen (its release went to
  // another window) counts as a press here again.
  if (input.held_at_opening.any())
    input.held_at_opening &= keys_held_now();
  io.DeltaTime = now > input.last_time ? float(now - input.last_time) : 1.0F / 60.0F;
  input.last_time = now;
  // A press and its release between two frames are shown in two frames,
  // each where it happened; otherwise a frame that sees a button move sees
  // the pointer where that happened, and the others where it is now.
  std::optional<WindowInput::Place> replayed = std::exchange(input.release_next_at, std::nullopt);
  if (!replayed)
    replayed = input.first_button_at;
  input.first_button_at.reset();
  for (int i = 0; i < 3; ++i)
    if (input.pressed[i] && !input.down[i] && input.release_at)
      input.release_next_at = input.release_at;
  input.release_at.reset();
  if (replayed)
    io.MousePos = ImVec2(float(replayed->first) / zoom, float(replayed->second) / zoom);
  else
    io.MousePos = input.inside ? ImVec2(float(input.cursor_x) / zoom, float(input.cursor_y) / zoom)
                               : ImVec2(-FLT_MAX, -FLT_MAX);
  for (int i = 0; i < 3; ++i) {
    // The next waiting click, once a frame showed the one before it up.
    if (input.clicks_later[i] > 0 && !input.shown_down[i] && !input.pressed[i] && !input.down[i]) {
      input.pressed[i] = true;
      if (--input.clicks_later[i] == 0)
        input.down[i] = input.last_later_held[i];
    }
    if (input.clicks_later[i] > 0)
      ++t_events;
    const bool was_down = io.MouseDown[i];
    io.MouseDown[i] = input.pressed[i] || input.down[i];
    input.shown_down[i] = io.MouseDown[i];
    input.pressed[i] = false;
    // A press let go before this frame goes up in the next one, and what a
    // click changed (a tab chosen, a box ticked) shows only in the frame
    // after it: a frame whose buttons changed counts as input, so the loop
    // draws the next one at once instead of waiting for the next event.
    if (io.MouseDown[i] != was_down)
      ++t_events;
  }
  if (input.release_next_at)
    ++t_events;
  // A tap the last frame saw goes up now; one that came and went since the
  // last frame is down for this one frame, and the frame after lets it go.
  // A tap that came before the one ahead of it was shown going up is down in
  // the frame after the one that lets that one go, and so on.
  const WindowInput::Keys releasing = input.keys_release_next;
  const WindowInput::Keys pressing = input.keys_press_now & ~releasing;
  const WindowInput::Keys waiting = input.keys_press_now & releasing;
  for (std::size_t key = 0; key < std::size_t(IM_ARRAYSIZE(io.KeysDown)); ++key) {
    if (releasing.test(key))
      io.KeysDown[key] = false;
    else if (pressing.test(key))
      io.KeysDown[key] = true;
  }
  // A modifier tapped round a click since the last frame holds for it too
  // (Shift+click from a quick hand or a test's xdotool), and so do those the
  // display reported with the press: the key may have gone up before this
  // frame, in a later batch of events than its press.
  const auto held = [&](int left, int right) { return io.KeysDown[left] || io.KeysDown[right]; };
  const int mods = input.mods | input.press_mods;
  input.press_mods = 0;
  io.KeyCtrl = (mods & GLFW_MOD_CONTROL) != 0 || held(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL);
  io.KeyShift = (mods & GLFW_MOD_SHIFT) != 0 || held(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT);
  io.KeyAlt = (mods & GLFW_MOD_ALT) != 0 || held(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT);
  io.KeySuper = (mods & GLFW_MOD_SUPER) != 0 || held(GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER);
  input.keys_release_next = input.keys_released_early | (input.keys_press_now_released & pressing);
  input.keys_released_early.reset();
  input.keys_pressed.reset();
  // A press still waiting for its key to go up keeps its place; else the
  // first tap waiting behind it comes forward.
  input.keys_press_now_released &= waiting;
  input.keys_press_now = waiting;
  for (std::size_t key = 0; key < WindowInput::k_keys; ++key) {
    if (input.taps_later[key] == 0 || waiting.test(key))
      continue;
    input.keys_press_now.set(key);
    if (--input.taps_later[key] > 0) {
      input.keys_press_now_released.set(key); // another came after it
      continue;
    }
    if (input.keys_press_later_released.test(key))
      input.keys_press_now_released.set(key);
    input.keys_press_later_released.reset(key);
  }
  if (input.keys_release_next.any() || input.keys_press_now.any())
    Viewport::wake(); // the release comes at once, not at the next event
}

} // namespace tov::viewport
