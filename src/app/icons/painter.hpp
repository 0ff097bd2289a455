#pragma once
// What the icon painters need of the toolkit: its scale, its mirroring and a
// way to draw a picture. The window code implements it over its toolkit; the
// tests implement it over a pixel canvas.

#include <functional>
#include <optional>

#include "app/icons/png.hpp"
#include "app/icons/source.hpp"

namespace tov::themeicons {

class Painter {
public:
  virtual ~Painter() = default;
  // Pixels per point of the window being drawn.
  virtual float pixels_per_point() const = 0;
  // The axis of a right-to-left region, absent in a left-to-right one.
  virtual std::optional<float> mirror_axis() const { return std::nullopt; }
  // Has the image loaders decode or rasterise `source` at the rectangle's size
  // and paints it stretched over the rectangle in `tint`; paints nothing while
  // the loader has no finished picture.
  virtual void draw_image(const ImageSource& source, Rect rect, theme::Color tint) = 0;
  // Paints premultiplied RGBA pixels stretched over the rectangle, untinted.
  virtual void draw_pixels(const icons::Image& pixels, Rect rect) = 0;
  // A handle any thread may call to ask for another frame; empty when the
  // window needs none.
  virtual std::function<void()> repaint_handle() const { return {}; }
};

} // namespace tov::themeicons
