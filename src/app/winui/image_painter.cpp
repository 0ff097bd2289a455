/*
 * Draws pictures and ready pixels into an ImGui draw list through the textures of the viewport now
 * in frame; without one, both calls draw nothing.
 */
#include "app/winui/image_painter.hpp"

#include <algorithm>
#include <cmath>

#include "app/host/viewport.hpp"
#include "app/icons/loader.hpp"
#include "app/winui/paint.hpp"

namespace tov::winui {
namespace {

void draw_texture(ImDrawList& list, std::optional<ImTextureID> texture, themeicons::Rect rect, ImU32 tint) {
  if (texture)
    list.AddImage(*texture, ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom), ImVec2(0, 0),
                  ImVec2(1, 1), tint);
}

} // namespace

float DrawListPainter::pixels_per_point() const {
  const float p = ImGui::GetIO().DisplayFramebufferScale.x;
  // A scale of zero counts as 1, so sizes multiplied by it do not collapse to nothing.
  return p > 0 ? p : 1.0f;
}

std::optional<float> DrawListPainter::mirror_axis() const {
  return winui::mirror_axis();
}

void DrawListPainter::draw_image(const themeicons::ImageSource& source, themeicons::Rect rect,
                                 theme::Color tint) {
  viewport::Viewport* native = viewport::Viewport::in_frame();
  if (!native || rect.width() <= 0 || rect.height() <= 0)
    return;
  const float ppp = pixels_per_point();
  // The picture is asked for at its size in device pixels: 16 points at a scale of 1.5 give 24.
  // The clamp keeps a sliver that rounds to 0 at 1 pixel; above 512 the texture is stretched over
  // the rectangle.
  const auto width = std::uint32_t(std::clamp(std::round(rect.width() * ppp), 1.0f, 512.0f));
  const auto height = std::uint32_t(std::clamp(std::round(rect.height() * ppp), 1.0f, 512.0f));
  const icons::PaintPixels pixels = icons::pixels_for_paint(source, width, height);
  if (pixels.error)
    return; // a picture that cannot be read shows nothing
  draw_texture(list_, native->images().texture(*pixels.pixels), rect, to_imgui(tint));
}

void DrawListPainter::draw_pixels(const icons::Image& pixels, themeicons::Rect rect) {
  if (viewport::Viewport* native = viewport::Viewport::in_frame())
    draw_texture(list_, native->images().texture(pixels), rect, IM_COL32_WHITE);
}

} // namespace tov::winui
