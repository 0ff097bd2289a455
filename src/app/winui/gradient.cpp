/*
 * Fills rounded rectangles with vertical colour gradients by cutting them into trapezoids whose
 * corner vertices carry the colours. `gradient_bands` works out the geometry alone,
 * `gradient_rect` writes its bands straight into the draw list, and `styled_progress_fill` stacks
 * such rectangles as track and bar before stroking the edge. No state is kept between calls: the
 * progress fill reads its look, sizes and role colours from the theme each time.
 */
#include "app/winui/gradient.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <imgui_internal.h>

#include "app/theme/palette.hpp"

namespace tov::winui {
namespace {

using theme::Role;

theme::Color lerp(theme::Color a, theme::Color b, float t) {
  const auto ch = [t](std::uint8_t x, std::uint8_t y) {
    // Clamped before narrowing, because a float outside the byte's range has no defined
    // conversion. Channels 10 and 20 at t = 0.25 give 12.5, which rounds to 13.
    return static_cast<std::uint8_t>(std::clamp(std::round(x + (float(y) - float(x)) * t), 0.0F, 255.0F));
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

} // namespace

std::vector<GradientBand> gradient_bands(Rect rect, float top_radius, float bottom_radius,
                                         std::span<const GradientStop> given) {
  std::vector<GradientBand> bands;
  const float w = rect.width(), h = rect.height();
  // The negated comparisons turn away a NaN side as well as a zero or negative one.
  if (given.empty() || !(w > 0) || !(h > 0))
    return bands;
  // With no radius above half the shorter side, the top and bottom corner zones cannot cross.
  const float r_max = std::min(w, h) / 2;
  const float rt = std::clamp(top_radius, 0.0F, r_max);
  const float rb = std::clamp(bottom_radius, 0.0F, r_max);
  std::vector<GradientStop> stops;
  // The end colours are repeated at 0 and 1 so that the bands cover the full height even when the
  // given stops begin late or end early. A stop already at 0 or 1 makes a pair of zero length,
  // which the loop below skips.
  stops.push_back({0, given.front().colour});
  for (const GradientStop& s : given)
    stops.push_back({std::clamp(s.position, 0.0F, 1.0F), s.colour});
  stops.push_back({1, given.back().colour});
  const float top_zone = rect.top + rt, bottom_zone = rect.bottom - rb;
  // How far the rounded corner pulls each side in at height `y`, from the circle equation. With
  // radius 5, the top edge (d = 5) gives 5, two points lower (d = 3) gives 5 - 4 = 1, and the
  // straight middle gives 0. The max keeps a rounding error from putting a negative number under
  // the root.
  const auto inset = [&](float y) {
    float r = 0, d = 0;
    if (y < top_zone) {
      r = rt;
      d = rect.top + rt - y;
    } else if (y > bottom_zone) {
      r = rb;
      d = y - (rect.bottom - rb);
    } else {
      return 0.0F;
    }
    return r - std::sqrt(std::max(r * r - d * d, 0.0F));
  };
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    const auto [p0, c0] = stops[i];
    const auto [p1, c1] = stops[i + 1];
    if (!(p0 < p1))
      continue;
    const float y0 = rect.top + p0 * h, y1 = rect.top + p1 * h;
    // Only the corner zones are cut at each whole y, where the inset follows a curve; the straight
    // part stays one band. A single gradient from y 0 to 20 with both radii 3 gets the edges 0, 1,
    // 2, 3, 17, 18, 19, 20, so seven bands.
    std::vector<float> edges{y0};
    for (float y = std::floor(y0) + 1; y < y1; ++y)
      if (y > y0 && (y < top_zone || y > bottom_zone))
        edges.push_back(y);
    for (float limit : {top_zone, bottom_zone})
      if (limit > y0 && limit < y1)
        edges.push_back(limit);
    edges.push_back(y1);
    std::sort(edges.begin(), edges.end());
    // Equal edges would make empty bands. If `y0` and `y1` round to the same float, one edge is
    // left and no band divides by their zero difference.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
      const float ya = edges[e], yb = edges[e + 1];
      bands.push_back({ya, yb, inset(ya), inset(yb), lerp(c0, c1, (ya - y0) / (y1 - y0)),
                       lerp(c0, c1, (yb - y0) / (y1 - y0))});
    }
  }
  return bands;
}

void gradient_rect(ImDrawList& painter, Rect rect, float top_radius, float bottom_radius,
                   std::span<const GradientStop> stops) {
  const auto bands = gradient_bands(rect, top_radius, bottom_radius, stops);
  if (bands.empty())
    return;
  // The reserved counts must match the writes below exactly: six indices and four vertices per
  // band.
  painter.PrimReserve(static_cast<int>(bands.size()) * 6, static_cast<int>(bands.size()) * 4);
  const ImVec2 uv = painter._Data->TexUvWhitePixel;
  for (const GradientBand& b : bands) {
    // Read again for each band, and only after the reserve, since each vertex written advances the
    // counter.
    const auto base = static_cast<ImDrawIdx>(painter._VtxCurrentIdx);
    painter.PrimWriteVtx(ImVec2(rect.left + b.inset_a, b.y_a), uv, to_imgui(b.colour_a));
    painter.PrimWriteVtx(ImVec2(rect.right - b.inset_a, b.y_a), uv, to_imgui(b.colour_a));
    painter.PrimWriteVtx(ImVec2(rect.left + b.inset_b, b.y_b), uv, to_imgui(b.colour_b));
    painter.PrimWriteVtx(ImVec2(rect.right - b.inset_b, b.y_b), uv, to_imgui(b.colour_b));
    for (int index : {0, 1, 2, 1, 3, 2})
      painter.PrimWriteIdx(static_cast<ImDrawIdx>(base + index));
  }
}

std::array<GradientStop, 4> gloss_stops(GlossStyle style, theme::Color face, theme::Color g) {
  using palette::mix;
  switch (style) {
  case GlossStyle::luna:
    return {{{0, mix(face, g, 0.85F)}, {0.4F, mix(face, g, 0.6F)}, {0.85F, mix(face, g, 0.2F)}, {1, face}}};
  case GlossStyle::aqua:
    // Two stops at 0.5 make a hard edge: `gradient_bands` skips the zero-length pair, so the
    // colour jumps there instead of blending.
    return {{{0, mix(face, g, 0.85F)}, {0.5F, mix(face, g, 0.4F)}, {0.5F, face}, {1, mix(face, g, 0.45F)}}};
  case GlossStyle::aero:
    break;
  }
  return {{{0, mix(face, g, 0.75F)}, {0.5F, mix(face, g, 0.5F)}, {0.5F, mix(face, g, 0.25F)}, {1, face}}};
}

bool styled_progress_fill(ImDrawList& painter, Rect rect, float start, float end, theme::Color bar, bool rtl) {
  const std::uint8_t look = control(theme::Control::progress);
  if (look != 2 && look != 3)
    return false;
  const bool blocks = look == 2;
  const float h = rect.height();
  float r = size(blocks ? theme::Size::radius_button : theme::Size::radius);
  // A NaN radius asks for fully rounded ends, so a bar 15 high gets 7.
  r = std::isnan(r) ? std::floor(h / 2) : std::min(r, std::floor(h / 2));
  const theme::Color track = colour(Role::meter_track);
  const GradientStop track_stops[] = {
      {0, palette::mix(track, colour(Role::meter_edge), 0.3F)}, {0.35F, track}, {1, track}};
  gradient_rect(painter, rect, r, r, track_stops);
  const float border = size(theme::Size::border);
  const float a = blocks ? border + 2 : border;
  const Rect inner{rect.left + a, rect.top + a, rect.right - a, rect.bottom - a};
  const float W = inner.width();
  const float C = std::round(start * W), D = std::round(end * W);
  // A span of the inner area, measured from its start edge.
  const auto span = [&](float from, float to) {
    return rtl ? Rect{inner.right - to, inner.top, inner.right - from, inner.bottom}
               : Rect{inner.left + from, inner.top, inner.left + to, inner.bottom};
  };
  if (W > 0 && D > C) {
    if (blocks) {
      const GradientStop stops[] = {{0, bar}, {0.45F, palette::mix(bar, colour(Role::gloss), 0.55F)}, {1, bar}};
      const float G = std::max(std::round(inner.height() * 0.6F), 4.0F);
      const float pitch = G + 2;
      // Blocks sit on a fixed grid from the start edge, so they stay put while `start` and `end`
      // move, and the outer ones are cut. With an inner height of 10, G is 6 and the pitch 8: a
      // fill from 10 to 20 paints 10 to 14 and 16 to 20. A fill starting at 7 falls in the first
      // gap, where `to` (6) is below `from`.
      for (float H = std::floor(C / pitch) * pitch; H < D; H += pitch) {
        const float from = std::max(C, H), to = std::min(H + G, W);
        if (to > from)
          gradient_rect(painter, span(from, std::min(to, D)), 0, 0, stops);
      }
    } else {
      const auto button = control(theme::Control::button);
      const GlossStyle style = button == 2 ? GlossStyle::luna : button == 4 ? GlossStyle::aqua : GlossStyle::aero;
      const auto stops = gloss_stops(style, bar, colour(Role::gloss));
      // Less the border's width, so that the bar's corners follow the inside of the frame.
      const float radius = std::max(r - border, 0.0F);
      gradient_rect(painter, span(C, D), radius, radius, stops);
    }
  }
  // The edge goes on last, over track and bar. An empty range still gets track and edge, and still
  // returns true.
  const float half = border / 2;
  painter.AddRect(ImVec2(rect.left + half, rect.top + half), ImVec2(rect.right - half, rect.bottom - half),
                  to_imgui(colour(Role::meter_edge)), std::clamp(std::round(r), 0.0F, 255.0F), 0, border);
  return true;
}

} // namespace tov::winui
