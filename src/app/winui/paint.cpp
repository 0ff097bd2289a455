/*
 * Supplies widgets with theme values, right-to-left mirroring and sharp-edged shapes. Mirroring is
 * a per-thread stack: push_mirror adds a region, the returned scope removes it, and mirror_axis
 * reads the innermost one. pixel, pixel_line, etched_line and column_text_x mirror the x they are
 * given, while fill_rect, focus_ring and the rectangle of group_frame are taken as screen
 * positions, so a caller must not mirror twice. Focus cues depend on a flag that hangs on the
 * toolkit context through its hooks, is renewed each frame and is read by focus_ring.
 */
#include "app/winui/paint.hpp"

#include "app/winui/fit_audit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include <imgui_internal.h>

#include "app/theme/palette.hpp"
#include "app/theme/theme.hpp"

namespace tov::winui {
namespace {

// Left and right of each open region, innermost last; a pair of NaN marks a region that is not
// mirrored.
thread_local std::vector<std::pair<float, float>> t_mirrors;

// Rounds to a whole device pixel, not a whole point: at a scale of 1.5, 3 points are 4.5 pixels,
// which round to 5 and come back as 3.33 points.
float snap(float value, float p) {
  return std::round(p * value) / p;
}

float pixels_per_point() {
  float p = ImGui::GetIO().DisplayFramebufferScale.x;
  // snap divides by this, so a scale of zero must not get through.
  return p > 0 ? p : 1.0F;
}

} // namespace

const theme::Theme& look_theme() {
  return theme::current();
}
const theme::Palette& theme_palette() {
  return theme::palette_in_effect();
}
theme::Color colour(theme::Role role) {
  return theme_palette()[role];
}
float size(theme::Size which) {
  return look_theme().sizes[which];
}
std::uint8_t control(theme::Control which) {
  return look_theme().controls[which];
}

ImU32 to_imgui(theme::Color c) {
  // The toolkit blends with straight alpha, so the colour channels are divided back first.
  theme::Color plain = palette::unpremultiply(c);
  return IM_COL32(plain.r, plain.g, plain.b, plain.a);
}

// Removes whichever entry is on top, so scopes must close in the reverse order of their opening.
MirrorScope::~MirrorScope() {
  if (!t_mirrors.empty())
    t_mirrors.pop_back();
}

MirrorScope push_mirror(bool rtl, float left, float right) {
  const float none = std::numeric_limits<float>::quiet_NaN();
  // A left-to-right region gets an entry too: it hides the mirrored region around it and gives the
  // scope something to remove.
  t_mirrors.emplace_back(rtl ? left : none, rtl ? right : none);
  // Built directly in the caller's variable, so no temporary is destroyed here and the new entry
  // stays.
  return MirrorScope{};
}

std::optional<float> mirror_axis() {
  if (t_mirrors.empty() || std::isnan(t_mirrors.back().first))
    return std::nullopt;
  return t_mirrors.back().first + t_mirrors.back().second;
}

// The edges change places: in a region from 100 to 500 the axis is 600, and a rectangle from 110
// to 150 lands at 450 to 490.
Rect on_screen(Rect r) {
  if (const auto axis = mirror_axis())
    return {*axis - r.right, r.top, *axis - r.left, r.bottom};
  return r;
}

bool hovered(Rect r) {
  return ImGui::IsMouseHoveringRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom));
}

bool pointer_rests_on(Rect r) {
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  return ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && ImGui::IsMousePosValid() &&
         r.contains(mouse.x, mouse.y);
}

void fill_rect(ImDrawList& painter, Rect rect, theme::Color c) {
  const float p = pixels_per_point();
  const float left = snap(rect.left, p);
  const float top = snap(rect.top, p);
  // A thin rectangle whose edges snap to the same pixel would vanish, so it gets one device pixel:
  // at scale 1, 10.1 to 10.4 becomes 10 to 11. An empty one stays empty.
  const float right = std::max(snap(rect.right, p), left + (rect.left < rect.right ? 1 / p : 0));
  const float bottom = std::max(snap(rect.bottom, p), top + (rect.top < rect.bottom ? 1 / p : 0));
  // Four vertices of our own: the toolkit's rectangle would get an
  // anti-aliasing feather and blurred edges.
  const ImU32 col = to_imgui(c);
  // The white spot of the font texture, so that the vertex colour shows unchanged.
  const ImVec2 uv = painter._Data->TexUvWhitePixel;
  painter.PrimReserve(6, 4);
  // Read after the reservation, which may restart the vertex numbering, and before the writes,
  // which advance it. Exactly the reserved 4 vertices and 6 indices must follow.
  const auto base = static_cast<ImDrawIdx>(painter._VtxCurrentIdx);
  painter.PrimWriteVtx(ImVec2(left, top), uv, col);
  painter.PrimWriteVtx(ImVec2(right, top), uv, col);
  painter.PrimWriteVtx(ImVec2(left, bottom), uv, col);
  painter.PrimWriteVtx(ImVec2(right, bottom), uv, col);
  for (int index : {0, 1, 2, 2, 1, 3})
    painter.PrimWriteIdx(static_cast<ImDrawIdx>(base + index));
}

void pixel(ImDrawList& painter, float x, float y, theme::Color c) {
  // x is the left edge of a one-point cell, hence the extra 1: with axis 600, the cell 10 to 11
  // mirrors to 589 to 590.
  if (auto a = mirror_axis())
    x = *a - 1 - x;
  fill_rect(painter, {x, y, x + 1, y + 1}, c);
}

void pixel_line(ImDrawList& painter, float x1, float y1, float x2, float y2, theme::Color c) {
  if (auto a = mirror_axis()) {
    x1 = *a - 1 - x1;
    x2 = *a - 1 - x2;
  }
  // Both ends belong to the line, and mirroring swaps them: 10 to 20 round axis 600 gives 589 and
  // 579, filled from 579 to 590.
  fill_rect(painter, {std::min(x1, x2), y1, std::max(x1, x2) + 1, y2 + 1}, c);
}

void etched_line(ImDrawList& painter, float x, float y, float n) {
  // Only the place is mirrored, not the shading: the light end point stays on the right of the
  // screen.
  if (auto a = mirror_axis())
    x = *a - (x + n);
  audit_separator(painter, {x, y, x + n, y + 2});
  fill_rect(painter, {x, y, x + n - 1, y + 1}, colour(theme::Role::etch_shadow));
  fill_rect(painter, {x + n - 1, y, x + n, y + 1}, colour(theme::Role::etch_light));
  fill_rect(painter, {x, y + 1, x + n, y + 2}, colour(theme::Role::etch_light));
}

std::pair<float, float> column_text_x(float left, float right) {
  // The pair is computed whole before tie assigns it, so the new right still uses the old left.
  // Columns 100 to 200 round axis 600 become 400 to 500, and the text runs from 406 to 494.
  if (auto a = mirror_axis())
    std::tie(left, right) = std::pair{*a - right, *a - left};
  return {left + 6, right - 6};
}

namespace {

// Whether focus cues show in a context's window, brought up to date at the
// start of each of its frames, so that a navigation key counts even in a
// frame where no control with the focus asks (a Tab from no focus at all).
struct KeyboardUse {
  bool on = false;
};

// Runs after the toolkit has taken in the frame's input, so the presses it sees are this frame's.
void update_keyboard_use(ImGuiContext* context, ImGuiContextHook* hook) {
  auto& use = *static_cast<KeyboardUse*>(hook->UserData);
  const ImGuiIO& io = context->IO;
  bool navigation = false;
  for (ImGuiKey key :
       {ImGuiKey_DownArrow, ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow, ImGuiKey_Tab,
        ImGuiKey_Enter, ImGuiKey_Space, ImGuiKey_Home, ImGuiKey_End, ImGuiKey_PageUp, ImGuiKey_PageDown})
    navigation = navigation || ImGui::IsKeyPressed(io.KeyMap[key], true);
  constexpr int k_f6 = 295; // the windowing layer's key number, as KeysDown holds it
  navigation = navigation || ImGui::IsKeyPressed(k_f6, true);
  bool pointer_press = false;
  for (int button = 0; button < 3; ++button)
    pointer_press = pointer_press || ImGui::IsMouseClicked(button);
  // A navigation key wins over a pointer press in the same frame; with neither, the last state
  // holds.
  use.on = navigation || (use.on && !pointer_press);
}

// The callback's address identifies our hook, so the context itself carries the flag and no
// separate table is needed.
KeyboardUse* keyboard_use_of(ImGuiContext& context) {
  for (const ImGuiContextHook& hook : context.Hooks)
    if (hook.Type == ImGuiContextHookType_NewFramePost && hook.Callback == &update_keyboard_use)
      return static_cast<KeyboardUse*>(hook.UserData);
  return nullptr;
}

} // namespace

// Both hooks share one KeyboardUse, which the shutdown hook deletes, so it lives as long as the
// context. The early return keeps a second call from adding another pair.
void track_keyboard_use(ImGuiContext& context) {
  if (keyboard_use_of(context))
    return;
  auto* use = new KeyboardUse;
  ImGuiContextHook update;
  update.Type = ImGuiContextHookType_NewFramePost;
  update.UserData = use;
  update.Callback = &update_keyboard_use;
  ImGuiContextHook end;
  end.Type = ImGuiContextHookType_Shutdown;
  end.UserData = use;
  end.Callback = [](ImGuiContext*, ImGuiContextHook* hook) {
    delete static_cast<KeyboardUse*>(hook->UserData);
  };
  // The toolkit copies the hook, so these locals may go.
  ImGui::AddContextHook(&context, &update);
  ImGui::AddContextHook(&context, &end);
}

bool keyboard_in_use() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (KeyboardUse* use = keyboard_use_of(g))
    return use->on;
  // A context nobody set up: tracked from now on, this frame judged now.
  track_keyboard_use(g);
  // The hook just added first runs at the next frame's start. This stand-alone one only carries
  // the shared flag to the same function.
  ImGuiContextHook now;
  now.UserData = keyboard_use_of(g);
  update_keyboard_use(&g, &now);
  return static_cast<KeyboardUse*>(now.UserData)->on;
}

void focus_ring(ImDrawList& painter, Rect rect, float radius) {
  focus_ring(painter, rect, radius, colour(theme::Role::focus_ring));
}

void focus_ring(ImDrawList& painter, Rect rect, float radius, theme::Color c) {
  if (!keyboard_in_use())
    return;
  const float rounding = std::clamp(std::round(radius), 0.0F, 255.0F);
  switch (control(theme::Control::focus)) {
  case 0: // dotted
    // Dots sit on every second point from the left: a rectangle from 0 to 10 gets them at 0, 2, 4,
    // 6 and 8.
    for (float x = rect.left; x <= rect.right - 1; x += 2) {
      fill_rect(painter, {x, rect.top, x + 1, rect.top + 1}, c);
      fill_rect(painter, {x, rect.bottom - 1, x + 1, rect.bottom}, c);
    }
    for (float y = rect.top; y <= rect.bottom - 1; y += 2) {
      fill_rect(painter, {rect.left, y, rect.left + 1, y + 1}, c);
      fill_rect(painter, {rect.right - 1, y, rect.right, y + 1}, c);
    }
    break;
  case 1: // ring
    // A stroke spreads to both sides of its path, so the inset keeps it inside the rectangle.
    painter.AddRect(ImVec2(rect.left + 1, rect.top + 1), ImVec2(rect.right - 1, rect.bottom - 1), to_imgui(c),
                    rounding, 0, 2);
    break;
  default: // frame
    painter.AddRect(ImVec2(rect.left + 0.5F, rect.top + 0.5F), ImVec2(rect.right - 0.5F, rect.bottom - 0.5F),
                    to_imgui(c), rounding, 0, 1);
    break;
  }
}

void group_frame(ImDrawList& painter, Rect rect, std::optional<std::pair<float, float>> title_gap) {
  std::optional<std::pair<float, float>> gap;
  if (title_gap) {
    // The gap's ends are cells in logical x, unlike rect, so only they are mirrored, with the same
    // extra 1 as in pixel; min and max then restore their order.
    auto [a, b] = *title_gap;
    if (auto axis = mirror_axis()) {
      a = *axis - 1 - a;
      b = *axis - 1 - b;
    }
    gap = std::pair{std::min(a, b), std::max(a, b)};
  }
  const auto [x0, y0, x1, y1] = rect;
  const theme::Color line = colour(theme::Role::group_line);
  if (control(theme::Control::group) == 1) { // card
    // Limited to a third of the height, so a frame 12 high gets a radius of at most 4.
    const float radius =
        std::clamp(std::round(std::min(size(theme::Size::radius) + 1, (y1 - y0) / 3)), 0.0F, 255.0F);
    painter.AddRect(ImVec2(x0 + 0.5F, y0 + 0.5F), ImVec2(x1 - 0.5F, y1 - 0.5F), to_imgui(line), radius, 0, 1);
    // The rounded outline is drawn in one piece, so its opening is painted over in the window
    // colour, which has to happen after the outline.
    if (gap)
      fill_rect(painter, {gap->first - 2, y0 - 1, gap->second + 3, y0 + 2}, colour(theme::Role::window));
    return;
  }
  if (gap) {
    // The edge is left out between the two pieces: a gap from 20 to 60 in a frame from 10 to 200
    // leaves 10 to 20 and 61 to 200. A gap reaching past a corner makes that piece empty rather
    // than reversed.
    fill_rect(painter, {x0, y0, std::max(x0, gap->first), y0 + 1}, line);
    fill_rect(painter, {std::min(gap->second + 1, x1), y0, x1, y0 + 1}, line);
  } else {
    fill_rect(painter, {x0, y0, x1, y0 + 1}, line);
  }
  fill_rect(painter, {x0, y0, x0 + 1, y1}, line);
  fill_rect(painter, {x1 - 1, y0, x1, y1}, line);
  fill_rect(painter, {x0, y1 - 1, x1, y1}, line);
}

} // namespace tov::winui
