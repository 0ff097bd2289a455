/*
 * Turns pointer input on a bar into a clamped offset and paints the result in the same frame, and
 * separately turns wheel notches into lines. scrollbar takes the geometry from the incoming offset
 * to interpret the pointer, and again from the new offset to paint. A drag lives between frames in
 * the toolkit's state storage under keys made from the bar's id. The wheel mark sits in the same
 * kind of storage under one fixed key, so areas sharing that storage see each other's use of the
 * wheel.
 */
#include "app/winui/scroll_bar.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <imgui_internal.h>

#include "app/winui/access.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/item.hpp"

namespace tov::winui {
namespace {

constexpr float k_min_thumb = 8;

// Coverage masks of the thumb's rounded ends and of the arrows; 23 is
// transparent, 149 full.
constexpr std::uint8_t k_thumb_end[4][6] = {
    {23, 86, 141, 141, 94, 23},
    {94, 149, 149, 149, 149, 85},
    {141, 149, 149, 149, 149, 141},
    {149, 149, 149, 149, 149, 149},
};
constexpr std::uint8_t k_arrow[6][8] = {
    {23, 23, 47, 134, 134, 47, 23, 23},     {23, 27, 129, 149, 149, 129, 27, 23},
    {23, 92, 149, 149, 149, 149, 92, 23},   {54, 149, 149, 149, 149, 149, 149, 54},
    {133, 149, 149, 149, 149, 149, 149, 133}, {127, 149, 149, 149, 149, 149, 149, 128},
};

theme::Color scaled(theme::Color c, float a) {
  const auto s = [a](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(std::floor(v * a + 0.5F), 0.0F, 255.0F));
  };
  return {s(c.r), s(c.g), s(c.b), s(c.a)};
}

// Maps the mask's range to 0..1: 23 gives 0, 86 gives 0.5 and 149 gives 1.
float coverage(std::uint8_t v) {
  return std::clamp((static_cast<float>(v) - 23) / 126, 0.0F, 1.0F);
}

// Cells and spans in the bar's own terms: across and along.
struct BarPainter {
  ImDrawList& painter;
  Rect bar;
  bool vertical;
  bool mirrored;

  // Both ends are inclusive, hence the added 1, and a reversed range paints nothing. A mirrored
  // bar counts along from its right edge: on a bar from 0 to 100, points 0..16 fill 83..100.
  void span(float a0, float a1, float b0, float b1, theme::Color c) const {
    if (a1 < a0 || b1 < b0)
      return;
    if (vertical) {
      fill_rect(painter, {bar.left + a0, bar.top + b0, bar.left + a1 + 1, bar.top + b1 + 1}, c);
    } else if (mirrored) {
      fill_rect(painter, {bar.right - 1 - b1, bar.top + a0, bar.right - b0, bar.top + a1 + 1}, c);
    } else {
      fill_rect(painter, {bar.left + b0, bar.top + a0, bar.left + b1 + 1, bar.top + a1 + 1}, c);
    }
  }
  void cell(float a, float b, theme::Color c) const { span(a, a, b, b, c); }
};

theme::Color part_colour(ScrollPart part, ScrollPart pressed, ScrollPart hot) {
  using theme::Role;
  if (pressed == part)
    return colour(Role::scroll_thumb_pressed);
  if (hot == part)
    return colour(Role::scroll_thumb_hot);
  return colour(Role::scroll_thumb);
}

ImGuiID marker_id() {
  return ImHashStr("wheel-used", 0, 0);
}

} // namespace

// For len 200, content 1000, viewport 200 and offset 400: the track is 166, the thumb 33, the
// largest offset 800, and the thumb covers 84..116. The offset is not clamped here, so one out of
// range puts the thumb outside the track.
ScrollGeometry scroll_geometry(float len, float content, float viewport, float offset) {
  ScrollGeometry g;
  g.track = std::max(len - 2 * k_scroll_arrow, 0.0F);
  // The lower limit shrinks with the track, because std::clamp needs its low bound no greater than
  // its high one.
  g.thumb = content > 0 ? std::clamp(std::round(viewport * g.track / content), std::min(g.track, k_min_thumb), g.track)
                        : g.track;
  g.max_offset = std::max(content - viewport, 0.0F);
  g.start = k_scroll_arrow;
  // Content that fits has no range to divide by; the thumb then stays right after the first arrow.
  if (g.max_offset > 0)
    g.start += std::round((g.track - g.thumb) * offset / g.max_offset);
  g.end = g.start + g.thumb - 1;
  return g;
}

bool scrollbar(ImGuiID id, Rect bar, bool vertical, float content, float viewport, float line, float& offset) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiIO& io = g.IO;
  const float entry = offset;
  const bool mirrored = !vertical && mirror_axis().has_value();
  const float len = vertical ? bar.height() : bar.width();
  const auto along = [&](ImVec2 p) {
    if (vertical)
      return p.y - bar.top;
    return mirrored ? bar.right - p.x : p.x - bar.left;
  };

  ScrollGeometry geo = scroll_geometry(len, content, viewport, offset);
  const ImRect bb(bar.left, bar.top, bar.right, bar.bottom);
  winui::add_item(bb, id);
  bool hovered = false, held = false;
  ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiID grab_id = ImHashStr("grab", 0, id);
  const ImGuiID grabbing_id = ImHashStr("grabbing", 0, id);
  const bool known = ImGui::IsMousePosValid(&io.MousePos);
  const float position = along(io.MousePos);

  if (held && ImGui::IsMouseClicked(0)) {
    const float r = along(io.MouseClickedPos[0]);
    // Only a press that begins on the thumb starts a drag. The distance from the thumb's start is
    // kept so that the thumb does not jump to the pointer.
    if (geo.start <= r && r < geo.start + geo.thumb) {
      storage.SetFloat(grab_id, r - geo.start);
      storage.SetBool(grabbing_id, true);
    }
  }
  const bool grabbing = storage.GetBool(grabbing_id, false);
  // The offset comes from the pointer's place, not from its movement, so a drag beyond the end and
  // back stays in step. With the numbers above, a grab 6 points into the thumb and the pointer at
  // 150 give 127 / 133 * 800, about 764. A thumb filling the track would divide by zero.
  if (held && grabbing && known && geo.thumb < geo.track)
    offset = (position - storage.GetFloat(grab_id) - k_scroll_arrow) / (geo.track - geo.thumb) * geo.max_offset;
  if (!held)
    storage.SetBool(grabbing_id, false);
  // An arrow or the track repeats while held, wherever the pointer is.
  if (repeat_button(id, Response{.id = id, .hovered = true, .held = held && !grabbing && known})) {
    // Paging stops once the thumb reaches the pointer. Held at 150 in the same example, the offset
    // goes from 400 to 600 (thumb 117..149) and then to 800 (thumb from 150), where neither track
    // case applies.
    const ScrollGeometry now = scroll_geometry(len, content, viewport, offset);
    if (position < k_scroll_arrow)
      offset -= line;
    else if (position >= len - k_scroll_arrow)
      offset += line;
    else if (position < now.start)
      offset -= viewport;
    else if (position >= now.start + now.thumb)
      offset += viewport;
  }
  // This runs without any input too: when the content shrinks, the offset is pulled back and the
  // function returns true although the user did nothing.
  offset = std::min(std::max(offset, 0.0F), geo.max_offset);

  // Assistive technology reads the offset within 0..M.
  AccessNode node;
  node.id = id;
  node.role = AccessRole::scrollbar;
  node.rect = bar;
  add_access_node(std::move(node));
  set_access_range(id, {offset, 0, geo.max_offset, line});

  // Painting.
  BarPainter paint{*ImGui::GetWindowDrawList(), bar, vertical, mirrored};
  fill_rect(paint.painter, bar, colour(theme::Role::scroll_track));
  geo = scroll_geometry(len, content, viewport, offset);
  ScrollPart pressed = ScrollPart::none, hot = ScrollPart::none;
  const bool dragged = held && grabbing;
  if (held && known) {
    // A drag keeps the thumb pressed even when the pointer leaves it. Otherwise the part under the
    // pointer counts, so a thumb that paging brought there shows as pressed as well.
    if (dragged)
      pressed = ScrollPart::thumb;
    else if (geo.start <= position && position <= geo.end && k_scroll_arrow <= position &&
             position < len - k_scroll_arrow)
      pressed = ScrollPart::thumb;
    else if (position < k_scroll_arrow)
      pressed = ScrollPart::first_arrow;
    else if (position < len - k_scroll_arrow)
      pressed = ScrollPart::track;
    else
      pressed = ScrollPart::second_arrow;
  } else if (hovered && known) {
    if (position < k_scroll_arrow)
      hot = ScrollPart::first_arrow;
    else if (position >= len - k_scroll_arrow)
      hot = ScrollPart::second_arrow;
    else if (geo.start <= position && position <= geo.end)
      hot = ScrollPart::thumb;
    else
      hot = ScrollPart::track;
  }
  // A bar of 34 points or less has no track, and neither thumb nor arrows are painted.
  if (geo.thumb <= 0)
    return offset != entry;
  const bool overlay = control(theme::Control::scroll) == 0;
  // Testing held as well keeps the full look while a drag strays off the bar.
  if (overlay && !hovered && !held) {
    const theme::Color c = colour(theme::Role::scroll_thumb);
    paint.span(8, 9, geo.start, geo.end, c);
    const theme::Color end_cell = scaled(c, 110.0F / 126);
    for (float a : {8.0F, 9.0F}) {
      paint.cell(a, geo.start, end_cell);
      paint.cell(a, geo.end, end_cell);
    }
    return offset != entry;
  }
  const theme::Color thumb = part_colour(ScrollPart::thumb, pressed, hot);
  if (overlay) {
    for (int n = 0; n < 4; ++n)
      for (int c = 0; c < 6; ++c) {
        const float a = coverage(k_thumb_end[n][c]);
        if (k_thumb_end[n][c] == 23)
          continue;
        // The same mask row serves both ends, counted inwards from each, so the far end is the
        // near one flipped.
        paint.cell(6 + float(c), geo.start + float(n), scaled(thumb, a));
        paint.cell(6 + float(c), geo.end - float(n), scaled(thumb, a));
      }
    // At the minimum thumb of 8 the two ends already meet and this span is reversed, so it paints
    // nothing.
    paint.span(6, 11, geo.start + 4, geo.end - 4, thumb);
  } else {
    paint.span(2, 14, geo.start, geo.end, thumb);
  }
  const theme::Color first = part_colour(ScrollPart::first_arrow, pressed, hot);
  const theme::Color second = part_colour(ScrollPart::second_arrow, pressed, hot);
  const float o = vertical ? 6 : 5;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 8; ++c) {
      if (k_arrow[r][c] == 23)
        continue;
      const float a = coverage(k_arrow[r][c]);
      paint.cell(5 + float(c), o + float(r), scaled(first, a));
      // The second arrow is the first one flipped: row 0, the tip, lies nearest the bar's far end.
      paint.cell(5 + float(c), (len - 6) - float(r), scaled(second, a));
    }
  return offset != entry;
}

float wheel_lines_per_notch() {
  // X11 has no desktop-wide setting; GNOME and KDE scroll 3 lines.
  return 3;
}

// The notches are read but not consumed, so a second call in the frame returns them again; callers
// ask wheel_used_this_pass first. One notch up gives -3 lines. With a modifier held the result is
// zero and no mark is left.
float wheel_scroll(float points_per_line, float lines_per_page) {
  (void)points_per_line; // the windowing layer reports notches, never points
  (void)lines_per_page;
  ImGuiIO& io = ImGui::GetIO();
  float sum = -0.0F;
  if (!io.KeyCtrl && !io.KeyShift && !io.KeySuper)
    sum += -io.MouseWheel * wheel_lines_per_notch();
  if (sum != 0 || std::isnan(sum))
    ImGui::GetStateStorage()->SetInt(marker_id(), ImGui::GetFrameCount());
  return sum;
}

// The mark is a frame number, so it expires by itself in the next frame; the default of -1 matches
// no frame.
bool wheel_used_this_pass() {
  return ImGui::GetStateStorage()->GetInt(marker_id(), -1) == ImGui::GetFrameCount();
}

} // namespace tov::winui
