#include "app/winui/meter.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/icons/window_icon.hpp"
#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/fit_audit.hpp"
#include "app/winui/gradient.hpp"
#include "app/winui/image_painter.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"

namespace tov::winui {
namespace {

using theme::Role;

constexpr float k_banner_width = 520;
constexpr float k_banner_height = 84;
constexpr float k_banner_text = 422;

// The banner's window grows by the height kept here from frame to frame.
ImGuiID grow_slot(std::string_view key) {
  return ImHashStr(key.data(), key.size(), ImGui::GetID("grow"));
}

// A progress bar in percent for assistive technology; the caller may name
// it (`set_access_label` with `meter_id`).
void describe_meter(Rect rect, float fraction) {
  const ImGuiID id = meter_id(rect);
  AccessNode node;
  node.id = id;
  node.role = AccessRole::progressbar;
  node.rect = rect;
  add_access_node(std::move(node));
  const double percent = std::round(static_cast<double>(fraction) * 1000) / 10;
  set_access_range(id, {percent, 0, 100, 0, fmt::format("{}%", percent)});
}

} // namespace

ImGuiID meter_id(Rect rect) {
  return widget_id_at("meter", rect);
}

void meter(ImDrawList& painter, Rect rect, float fraction) {
  const float theme_radius = size(theme::Size::radius);
  const float quarter = rect.height() / 4;
  const float r = std::floor(std::isnan(theme_radius) ? quarter : std::min(theme_radius, quarter));
  const float f = std::clamp(std::isnan(fraction) ? 0.0F : fraction, 0.0F, 1.0F);
  describe_meter(rect, f);
  // A text lies wholly on the bar or clear of it.
  audit_box(painter, rect);
  if (styled_progress_fill(painter, rect, 0, f, colour(Role::meter_fill), false))
    return;
  painter.AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom),
                        to_imgui(colour(Role::meter_track)), r);
  const float b = size(theme::Size::border);
  const float w = std::floor(f * (rect.right - b - (rect.left + b)));
  if (w > 0)
    painter.AddRectFilled(ImVec2(rect.left + b, rect.top + b), ImVec2(rect.left + b + w, rect.bottom - b),
                          to_imgui(colour(Role::meter_fill)), std::round(std::max(r - b, 0.0F)));
  const float half = b / 2;
  painter.AddRect(ImVec2(rect.left + half, rect.top + half), ImVec2(rect.right - half, rect.bottom - half),
                  to_imgui(colour(Role::meter_edge)), r, 0, b);
}

void draw_chevron(ImDrawList& painter, float x, float y, bool expanded) {
  ImVec2 points[3];
  if (expanded) {
    points[0] = {x, y};
    points[1] = {x + 8, y};
    points[2] = {x + 4, y + 5};
  } else {
    points[0] = {x + 2, y - 1};
    points[1] = {x + 7, y + 3.5F};
    points[2] = {x + 2, y + 8};
  }
  if (auto axis = mirror_axis())
    for (ImVec2& p : points)
      p.x = *axis - p.x;
  painter.AddConvexPolyFilled(points, 3, to_imgui(colour(Role::text_muted)));
}

float banner_extra_height(int lines) {
  return 14 * static_cast<float>(std::max(lines, 2)) - 28;
}

float banner(ImDrawList& painter, float x, float y, std::string_view banner_id, std::string_view headline,
             std::string_view body) {
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const float extra = storage.GetFloat(grow_slot(banner_id), 0);
  Rect back{x, y, x + k_banner_width, y + k_banner_height + extra};
  if (auto axis = mirror_axis())
    back = {*axis - back.right, back.top, *axis - back.left, back.bottom};
  fill_rect(painter, back, colour(Role::field));
  pixel_line(painter, x, y + k_banner_height + extra, x + k_banner_width - 1, y + k_banner_height + extra,
             colour(Role::list_frame));
  // The program's icon in the 48-point square left of the texts, mirrored
  // with the background; the picture itself keeps its orientation.
  if (const themeicons::ImageSource* icon = app::program_icon_source()) {
    Rect square{x + 18, y + 18, x + 66, y + 66};
    if (auto axis = mirror_axis())
      square = {*axis - square.right, square.top, *axis - square.left, square.bottom};
    DrawListPainter surface(painter);
    surface.draw_image(*icon, {square.left, square.top, square.right, square.bottom}, theme::k_white);
  }
  // A headline too long for the title size takes the dialog's bold size
  // before it is cut.
  Font title{"tahoma-bold", size(theme::Size::font_title)};
  if (layout_text(title, headline) > k_banner_text) {
    const Font smaller{"tahoma-bold", size(theme::Size::font_dialog_bold)};
    if (layout_text(smaller, headline) <= k_banner_text)
      title = smaller;
  }
  const std::string cut = elide_to_width(title, headline, k_banner_text);
  const Rect painted = paint_text(painter, title, x + 80, y + 36, cut, colour(Role::text));
  if (cut != headline)
    full_text_tip_d(painted, banner_id, "headline", headline);
  const int lines =
      paragraph(painter, x + 80, y + 57, body, colour(Role::text_muted), x + 80 + k_banner_text, 14);
  const float wanted = std::ceil(std::max(banner_extra_height(lines), 0.0F));
  // The next frame draws it taller (the loop draws again after input, and
  // the dialog frame asks for a frame while it grows).
  if (wanted != extra)
    storage.SetFloat(grow_slot(banner_id), wanted);
  return extra;
}

} // namespace tov::winui
