/*
 * Renders icon bytes at a requested size and caches the outcome. RasterCache::get looks for the
 * key under the lock, releases it while render_source picks the SVG or PNG path, then locks again
 * to store the result. Both paths can draw on a cairo Surface that from_surface copies into an
 * Image. The list ages_ and the map slots_ hold the same keys and must change together, with held_
 * as the sum of the slots' costs.
 */
#include "app/icons/raster.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstring>

namespace tov::icons {

namespace {

// Copies a cairo ARGB32 surface (premultiplied, native-endian words) to RGBA bytes.
Image from_surface(cairo_surface_t* surface, std::uint32_t width, std::uint32_t height) {
  // Cairo may still have drawing pending; the flush must come before the pixels are read directly.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  Image image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    // Rows are found by cairo's stride, not by width × 4, since a surface may pad its rows.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t p = row[x];
      std::uint8_t* out = &image.rgba[(std::size_t(y) * width + x) * 4];
      // The word 0x80402010 holds A, R, G, B from the top, so the bytes written are 40 20 10 80 in
      // hex.
      out[0] = std::uint8_t(p >> 16);
      out[1] = std::uint8_t(p >> 8);
      out[2] = std::uint8_t(p);
      out[3] = std::uint8_t(p >> 24);
    }
  }
  return image;
}

// Owns a drawing target and its context, and frees both on every return path. The surface member
// must stay declared first because cr is created from it; copying is deleted since two owners
// would destroy the same pair twice.
struct Surface {
  cairo_surface_t* surface;
  cairo_t* cr;
  Surface(std::uint32_t w, std::uint32_t h)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h))), cr(cairo_create(surface)) {}
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
};

// Only chooses the route; png_size checks the full signature later, so a damaged file that starts
// this way fails as a PNG and is not tried as SVG.
bool is_png(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 'P';
}

} // namespace

std::expected<Image, IconError> render_svg(std::span<const std::uint8_t> document, std::uint32_t width,
                                           std::uint32_t height) {
  // Zero sides are reported as too_large as well. The cap also keeps the later casts to int in
  // range.
  if (width == 0 || height == 0 || width > k_max_image_side || height > k_max_image_side)
    return std::unexpected(IconError::too_large);
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(document.data(), document.size(), &error);
  if (error)
    g_error_free(error);
  // A failed parse ends here, so error is still null when the render call below reuses it.
  if (!handle)
    return std::unexpected(IconError::bad_svg);
  Surface target(width, height);
  RsvgRectangle viewport{0, 0, double(width), double(height)};
  bool ok = rsvg_handle_render_document(handle, target.cr, &viewport, &error);
  if (error)
    g_error_free(error);
  // Released before the result is checked, so the failure return does not leak the handle.
  g_object_unref(handle);
  if (!ok || cairo_status(target.cr) != CAIRO_STATUS_SUCCESS)
    return std::unexpected(IconError::render_failed);
  return from_surface(target.surface, width, height);
}

std::expected<Image, IconError> render_png(std::span<const std::uint8_t> file, std::uint32_t width,
                                           std::uint32_t height) {
  if (width == 0 || height == 0 || width > k_max_image_side || height > k_max_image_side)
    return std::unexpected(IconError::too_large);
  auto decoded = decode_png(file);
  if (!decoded)
    return std::unexpected(decoded.error());
  // Done before scaling, as cairo expects premultiplied pixels; otherwise the filter would mix in
  // the colours of transparent neighbours.
  premultiply(*decoded);
  if (decoded->width == width && decoded->height == height)
    return std::move(*decoded);

  // Cairo wants native-endian ARGB words.
  std::vector<std::uint32_t> words(std::size_t(decoded->width) * decoded->height);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::uint8_t* p = &decoded->rgba[i * 4];
    words[i] = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
  }
  // Cairo uses the words in place without copying them. They must outlive source and also target,
  // whose context keeps a reference to source; target is declared later, so it is destroyed first.
  cairo_surface_t* source =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(words.data()), CAIRO_FORMAT_ARGB32,
                                          int(decoded->width), int(decoded->height), int(decoded->width * 4));
  Surface target(width, height);
  // The scale must be set before the source, because cairo fixes a pattern to the transformation
  // in force when it is set. A 64-pixel picture drawn at 32 gets a factor of 0.5.
  cairo_scale(target.cr, double(width) / decoded->width, double(height) / decoded->height);
  cairo_set_source_surface(target.cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(target.cr), CAIRO_FILTER_GOOD);
  cairo_paint(target.cr);
  cairo_surface_destroy(source);
  return from_surface(target.surface, width, height);
}

std::expected<Image, IconError> render_source(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                              std::uint32_t height) {
  return is_png(bytes) ? render_png(bytes, width, height) : render_svg(bytes, width, height);
}

// The shift keeps 16 × 24 apart from 24 × 16. Collisions only cost time, since the map compares
// whole keys.
std::size_t RasterCache::KeyHash::operator()(const Key& k) const noexcept {
  return std::hash<std::string>{}(k.address) ^ (std::size_t(k.width) << 20 | k.height);
}

RasterCache::RasterCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}

// A hit never looks at source.bytes, so one address must stand for the same bytes as long as its
// slot lives.
std::expected<Pixels, IconError> RasterCache::get(const themeicons::ImageSource& source, std::uint32_t width,
                                                  std::uint32_t height) {
  Key key{source.address, width, height};
  {
    std::lock_guard lock(mutex_);
    if (auto it = slots_.find(key); it != slots_.end()) {
      // Splicing moves the list node to the front without invalidating the iterator stored in the
      // slot.
      ages_.splice(ages_.begin(), ages_, it->second.age);
      return it->second.value;
    }
  }
  // Stays as the result when the source has no bytes; that failure is cached like others.
  std::expected<Pixels, IconError> value = std::unexpected(IconError::bad_svg);
  if (source.bytes) {
    auto image = render_source(*source.bytes, width, height);
    if (image)
      value = std::make_shared<const Image>(std::move(*image));
    else
      value = std::unexpected(image.error());
  }
  std::lock_guard lock(mutex_);
  // Without this second look, ages_ would gain a duplicate key and held_ would count the picture
  // twice.
  if (slots_.contains(key)) // another thread rendered it meanwhile
    return slots_.at(key).value;
  // A 32 × 32 picture costs 4096 bytes plus its address length and 64; a failure costs just the
  // latter two, so failures count towards the bound too.
  std::size_t cost = key.address.size() + 64 + (value ? (*value)->rgba.size() : 0);
  // The key is copied into the list before the next line moves it into the map.
  ages_.push_front(key);
  slots_.emplace(std::move(key), Slot{value, ages_.begin(), cost});
  held_ += cost;
  trim_locked();
  return value;
}

// The caller must hold mutex_. Callers that still hold an evicted picture keep its pixels alive
// through their shared pointer.
void RasterCache::trim_locked() {
  // The newest picture stays even when it alone is over the bound.
  while (held_ > max_bytes_ && ages_.size() > 1) {
    auto it = slots_.find(ages_.back());
    held_ -= it->second.cost;
    slots_.erase(it);
    ages_.pop_back();
  }
}

// Locks because get may be changing the total on another thread.
std::size_t RasterCache::bytes_held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::size_t RasterCache::entries() const {
  std::lock_guard lock(mutex_);
  return slots_.size();
}

// The local static is built on the first call, once even if several threads arrive together.
RasterCache& raster_cache() {
  static RasterCache cache(16u << 20);
  return cache;
}

} // namespace tov::icons
