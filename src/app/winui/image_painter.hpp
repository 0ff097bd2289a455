#pragma once
// The icon painters' drawing surface over a window's draw list: pictures go
// through the icon loader (a picture that cannot be read is drawn as the
// generic file picture) into the window's textures, mirroring follows the
// innermost mirror region.
//
// Threads: the UI thread, inside a frame of a native window.

#include <imgui.h>

#include "app/icons/painter.hpp"

namespace tov::winui {

class DrawListPainter final : public themeicons::Painter {
public:
  explicit DrawListPainter(ImDrawList& list) : list_(list) {}

  float pixels_per_point() const override;
  std::optional<float> mirror_axis() const override;
  void draw_image(const themeicons::ImageSource& source, themeicons::Rect rect, theme::Color tint) override;
  void draw_pixels(const icons::Image& pixels, themeicons::Rect rect) override;

private:
  ImDrawList& list_;
};

} // namespace tov::winui
