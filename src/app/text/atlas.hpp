#pragma once
// The glyph atlas the toolkit draws text from: pages of 8-bit coverage into
// which glyphs are packed on shelves as they are first drawn. A full page
// makes a new one, up to a limit; past it the least recently used page is
// emptied and reused. Each page keeps the rectangle changed since the window
// layer last uploaded it, and an opaque texture id that layer sets, so draw
// lists can name the page without this code knowing about OpenGL.
// UI thread only.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/text/error.hpp"
#include "app/text/raster.hpp"

namespace tov::text {

struct GlyphKey {
  std::uint32_t face = 0; // Face::id
  std::uint32_t glyph = 0;
  std::uint32_t size_px = 0;
  friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
};

// Where a glyph sits: its page, its pixels there and its bearing.
struct AtlasSlot {
  std::uint32_t page = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  friend bool operator==(const AtlasSlot&, const AtlasSlot&) = default;
};

// [x0, x1) x [y0, y1) in page pixels.
struct DirtyRect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  friend bool operator==(const DirtyRect&, const DirtyRect&) = default;
};

struct AtlasConfig {
  int page_width = 1024;
  int page_height = 1024;
  std::size_t max_pages = 4;
  int padding = 1; // empty pixels around each glyph, so filtering never bleeds
};

class GlyphAtlas {
public:
  explicit GlyphAtlas(AtlasConfig config = {});

  // The glyph's slot when it is packed; counts as a use of its page.
  std::optional<AtlasSlot> find(const GlyphKey& key);

  // Packs the glyph (or returns its slot when packed already). May add a page
  // or empty the least recently used one: slots found before on that page are
  // then gone, and `evictions` counts up.
  std::expected<AtlasSlot, TextError> insert(const GlyphKey& key, const GlyphBitmap& bitmap);

  std::size_t page_count() const { return pages_.size(); }
  int page_width() const { return config_.page_width; }
  int page_height() const { return config_.page_height; }
  // The page's coverage, page_width * page_height bytes, row-major.
  const std::vector<std::uint8_t>& pixels(std::size_t page) const { return pages_[page].pixels; }

  // The rectangle changed since the last call, which clears it.
  std::optional<DirtyRect> take_dirty(std::size_t page);

  void set_texture_id(std::size_t page, std::uintptr_t id) { pages_[page].texture_id = id; }
  std::uintptr_t texture_id(std::size_t page) const { return pages_[page].texture_id; }

  std::size_t glyph_count() const { return slots_.size(); }
  std::size_t evictions() const { return evictions_; }

private:
  struct Shelf {
    int y = 0;
    int height = 0;
    int used_width = 0;
  };
  struct Page {
    std::vector<std::uint8_t> pixels;
    std::vector<Shelf> shelves;
    std::optional<DirtyRect> dirty;
    std::uintptr_t texture_id = 0;
    std::uint64_t last_use = 0;
  };
  struct KeyHash {
    std::size_t operator()(const GlyphKey& key) const;
  };

  std::optional<AtlasSlot> pack(std::uint32_t page, int width, int height);
  std::uint32_t reuse_oldest_page();
  void mark_dirty(Page& page, const DirtyRect& rect);

  AtlasConfig config_;
  std::vector<Page> pages_;
  std::unordered_map<GlyphKey, AtlasSlot, KeyHash> slots_;
  std::uint64_t clock_ = 0;
  std::size_t evictions_ = 0;
};

} // namespace tov::text
