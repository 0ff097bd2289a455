#pragma once
// A window's pixels as a test's X server holds them, for the tests that keep
// what a window showed as test output; and the picture once the window has
// stopped changing. Include it last: Xlib's macros (None, Bool, Status)
// break headers after it.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app/text/png.hpp"
#include "support/latch.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tov::test {

// None when the display cannot be opened or the window has gone.
inline std::optional<text::RgbaImage> window_picture(const std::string& display_name, ::Window xid) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display)
    return std::nullopt;
  auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XWindowAttributes attributes{};
  std::optional<text::RgbaImage> out;
  if (XGetWindowAttributes(display, xid, &attributes) != 0 && attributes.width > 0 && attributes.height > 0)
    if (XImage* image = XGetImage(display, xid, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap)) {
      out.emplace(attributes.width, attributes.height, theme::Color{0, 0, 0, 255});
      for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
          const unsigned long p = XGetPixel(image, x, y);
          out->at(x, y) = theme::Color{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), 255};
        }
      XDestroyImage(image);
    }
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return out;
}

// The same for a window named by its id in hexadecimal, as xdotool and
// xwininfo print it.
inline std::optional<text::RgbaImage> window_picture(const std::string& display_name,
                                                     const std::string& window_id) {
  return window_picture(display_name, ::Window(std::stoul(window_id, nullptr, 16)));
}

// The picture once two looks a tenth of a second apart agree and it is not
// one colour (the first frames of a window are blank), 10 s at the most.
inline std::optional<text::RgbaImage> settled_picture(const std::string& display_name,
                                                      const std::string& window_id) {
  std::optional<text::RgbaImage> last;
  std::optional<text::RgbaImage> out;
  (void)wait_until(
      [&] {
        auto now = window_picture(display_name, window_id);
        const bool drawn = now && std::ranges::any_of(now->pixels, [&](const theme::Color& c) {
                             return c != now->pixels.front();
                           });
        if (drawn && last && last->width == now->width && last->height == now->height &&
            last->pixels == now->pixels)
          out = std::move(now);
        else
          last = std::move(now);
        if (!out)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return out.has_value();
      },
      std::chrono::seconds(10));
  return out;
}

// Written as `name`.png under the build's test output.
inline std::filesystem::path keep_picture(const text::RgbaImage& image, const std::string& name) {
  const std::filesystem::path file = std::filesystem::path(TOV_BUILD_DIR) / "test-output" / (name + ".png");
  std::filesystem::create_directories(file.parent_path());
  (void)text::write_png(file, image);
  return file;
}

} // namespace tov::test
