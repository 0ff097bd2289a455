/*
 * Rounds rectangles given in points to whole pixels and draws into one RGBA buffer in memory,
 * which a test can read back pixel by pixel or save. Images from the loader and ready-made pixels
 * take the same blending path, while plain fills overwrite what was there. Draw calls also leave a
 * record, so a test can check what was asked for as well as how it looks.
 */
#pragma once
// A painter over a premultiplied RGBA canvas, for icon tests and screenshots:
// pictures come from the icon loader and are composited "over" with their tint.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/icons/loader.hpp"
#include "app/icons/painter.hpp"
#include "app/icons/png.hpp"

namespace tov::test {

class IconCanvas final : public themeicons::Painter {
public:
  IconCanvas(std::uint32_t width, std::uint32_t height, theme::Color background, float ppp = 1.0f)
      : ppp_(ppp), image_{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)} {
    // Dividing by the scale lets px() multiply it back: 300 pixels at 1.5 are 200 points, which
    // cover all 300 again.
    fill({0, 0, float(width) / ppp, float(height) / ppp}, background);
  }

  float pixels_per_point() const override { return ppp_; }
  std::optional<float> mirror_axis() const override { return axis; }
  void draw_image(const themeicons::ImageSource& source, themeicons::Rect rect, theme::Color tint) override {
    drawn.push_back(source.address);
    auto [w, h] = size_of(rect);
    last_paint = icons::pixels_for_paint(source, w, h);
    blend(*last_paint->pixels, rect, tint);
  }
  void draw_pixels(const icons::Image& pixels, themeicons::Rect rect) override {
    drawn.push_back("pixels");
    blend(pixels, rect, theme::k_white);
  }
  std::function<void()> repaint_handle() const override { return repaint; }

  // Replaces pixels, alpha included, without blending. A rectangle whose edges round to the same
  // pixel paints nothing, whereas blend() draws at least one pixel.
  void fill(themeicons::Rect rect, theme::Color c) {
    for (std::uint32_t y = px(rect.top); y < px(rect.bottom) && y < image_.height; ++y)
      for (std::uint32_t x = px(rect.left); x < px(rect.right) && x < image_.width; ++x)
        set(x, y, c);
  }
  theme::Color at(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = &image_.rgba[(std::size_t(y) * image_.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  const icons::Image& image() const { return image_; }

  // Writes the canvas as a PNG file (unpremultiplied) and returns its path.
  std::filesystem::path save(const std::string& name) const {
    auto dir = std::filesystem::path(TOV_BUILD_DIR) / "test-output";
    std::filesystem::create_directories(dir);
    // The canvas itself must stay premultiplied, since later draws blend onto it.
    icons::Image copy = image_;
    icons::unpremultiply(copy);
    auto bytes = icons::encode_png(copy);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    return dir / name;
  }

  std::vector<std::string> drawn; // addresses drawn, in order
  // Empty until the first draw_image; draw_pixels leaves it as it was.
  std::optional<icons::PaintPixels> last_paint;
  std::optional<float> axis;
  std::function<void()> repaint;

private:
  std::uint32_t px(float points) const { return std::uint32_t(std::max(0.0f, std::round(points * ppp_))); }
  std::pair<std::uint32_t, std::uint32_t> size_of(themeicons::Rect r) const {
    // Subtracts rounded edges instead of rounding the width, so rectangles that share an edge meet
    // without gap or overlap. At scale 1, 0.4 to 1.6 gives 2 - 0 = 2 pixels.
    return {std::max(1u, px(r.right) - px(r.left)), std::max(1u, px(r.bottom) - px(r.top))};
  }
  void set(std::uint32_t x, std::uint32_t y, theme::Color c) {
    std::uint8_t* p = &image_.rgba[(std::size_t(y) * image_.width + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  }
  // Nearest-neighbour stretch; tint multiplies the premultiplied source.
  void blend(const icons::Image& src, themeicons::Rect rect, theme::Color tint) {
    auto [w, h] = size_of(rect);
    std::uint32_t x0 = px(rect.left), y0 = px(rect.top);
    for (std::uint32_t y = 0; y < h && y0 + y < image_.height; ++y)
      for (std::uint32_t x = 0; x < w && x0 + x < image_.width; ++x) {
        // Integer division picks the source pixel: 2 columns stretched over 4 are read as 0, 0, 1,
        // 1.
        const std::uint8_t* s =
            &src.rgba[(std::size_t(y * src.height / h) * src.width + x * src.width / w) * 4];
        unsigned sc[4] = {s[0] * tint.r / 255u, s[1] * tint.g / 255u, s[2] * tint.b / 255u,
                          s[3] * tint.a / 255u};
        std::uint8_t* d = &image_.rgba[(std::size_t(y0 + y) * image_.width + x0 + x) * 4];
        // Source colour already carries its alpha, so only the canvas is scaled: 128 at alpha 128
        // over 255 gives 128 + 255 * 127 / 255 = 255.
        for (int c = 0; c < 4; ++c)
          d[c] = std::uint8_t(sc[c] + d[c] * (255u - sc[3]) / 255u);
      }
  }

  float ppp_;
  icons::Image image_;
};

} // namespace tov::test
