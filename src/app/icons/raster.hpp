#pragma once
// The image loader of the icons: turns an image source into premultiplied
// RGBA pixels at the size it is drawn (SVG documents through librsvg and
// cairo, PNG files decoded with the size cap and scaled), and keeps the
// results, failures included, by (address, width, height) in a cache of
// bounded size that forgets the least recently used pictures first.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>

#include "app/icons/error.hpp"
#include "app/icons/png.hpp"
#include "app/icons/source.hpp"

namespace tov::icons {

using Pixels = std::shared_ptr<const Image>;

// Draws an SVG document to premultiplied RGBA of exactly width × height,
// scaled to fit and centred.
std::expected<Image, IconError> render_svg(std::span<const std::uint8_t> document, std::uint32_t width,
                                           std::uint32_t height);

// Decodes a PNG file (refusing oversized ones before decoding) and scales it to
// width × height, premultiplied.
std::expected<Image, IconError> render_png(std::span<const std::uint8_t> file, std::uint32_t width,
                                           std::uint32_t height);

// By the bytes' signature: PNG files as PNG, anything else as SVG.
std::expected<Image, IconError> render_source(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                              std::uint32_t height);

// Any thread may use it; rendering happens outside the lock.
class RasterCache {
public:
  explicit RasterCache(std::size_t max_bytes);

  std::expected<Pixels, IconError> get(const themeicons::ImageSource& source, std::uint32_t width,
                                       std::uint32_t height);

  std::size_t bytes_held() const;
  std::size_t entries() const;

private:
  struct Key {
    std::string address;
    std::uint32_t width, height;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept;
  };
  struct Slot {
    std::expected<Pixels, IconError> value;
    std::list<Key>::iterator age;
    std::size_t cost;
  };
  void trim_locked();

  const std::size_t max_bytes_;
  mutable std::mutex mutex_;
  std::list<Key> ages_; // most recent first
  std::unordered_map<Key, Slot, KeyHash> slots_;
  std::size_t held_ = 0;
};

// The process-wide cache the painters share (16 MiB).
RasterCache& raster_cache();

} // namespace tov::icons
