/*
 * Packs glyph coverage into fixed-size pages and remembers where each glyph went. `insert` asks
 * `find` first, then tries `pack` on the pages in order, then adds a page or, at the limit, has
 * `reuse_oldest_page` empty one; last it copies the rows in and widens the dirty rectangle.
 * `clock_` rises on each hit and insert, and the value stamped into a page's `last_use` decides
 * which page is emptied. Slots name pages by index, so pages are appended or emptied in place,
 * never removed.
 */
#include "app/text/atlas.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace tov::text {

std::size_t GlyphAtlas::KeyHash::operator()(const GlyphKey& key) const {
  // Face and glyph fill separate halves: face 2, glyph 5 gives 0x200000005. A collision costs only
  // time, since equality compares all three fields.
  const std::uint64_t a = (std::uint64_t(key.face) << 32) | key.glyph;
  return std::hash<std::uint64_t>{}(a ^ (std::uint64_t(key.size_px) * 0x9e3779b97f4a7c15ULL));
}

GlyphAtlas::GlyphAtlas(AtlasConfig config) : config_(config) {
  // At least one page of at least one pixel: `reuse_oldest_page` then never looks for a minimum
  // among no pages.
  config_.page_width = std::max(config_.page_width, 1);
  config_.page_height = std::max(config_.page_height, 1);
  config_.max_pages = std::max<std::size_t>(config_.max_pages, 1);
  config_.padding = std::max(config_.padding, 0);
}

std::optional<AtlasSlot> GlyphAtlas::find(const GlyphKey& key) {
  const auto it = slots_.find(key);
  if (it == slots_.end())
    return std::nullopt;
  pages_[it->second.page].last_use = ++clock_;
  return it->second;
}

void GlyphAtlas::mark_dirty(Page& page, const DirtyRect& rect) {
  if (!page.dirty) {
    page.dirty = rect;
    return;
  }
  // The box around both: {0,0,4,4} and {10,2,12,9} give {0,0,12,9}, unchanged pixels between them
  // included.
  page.dirty = DirtyRect{std::min(page.dirty->x0, rect.x0), std::min(page.dirty->y0, rect.y0),
                         std::max(page.dirty->x1, rect.x1), std::max(page.dirty->y1, rect.y1)};
}

// Shelf packing: the lowest shelf tall enough with room left, else a new shelf
// under the last one. Glyphs of one size are about as tall, so little is lost.
std::optional<AtlasSlot> GlyphAtlas::pack(std::uint32_t index, int width, int height) {
  Page& page = pages_[index];
  Shelf* best = nullptr;
  for (Shelf& shelf : page.shelves)
    if (shelf.height >= height && shelf.used_width + width <= config_.page_width &&
        (best == nullptr || shelf.height < best->height))
      best = &shelf;
  if (best == nullptr) {
    // Shelves are stacked downwards, so the last one ends lowest. A new shelf is exactly as tall
    // as the glyph that opens it and never grows.
    const int top = page.shelves.empty() ? 0 : page.shelves.back().y + page.shelves.back().height;
    if (top + height > config_.page_height)
      return std::nullopt;
    page.shelves.push_back({top, height, 0});
    best = &page.shelves.back();
  }
  AtlasSlot slot;
  slot.page = index;
  slot.x = best->used_width;
  slot.y = best->y;
  best->used_width += width;
  return slot;
}

std::uint32_t GlyphAtlas::reuse_oldest_page() {
  const auto oldest = std::ranges::min_element(pages_, {}, &Page::last_use);
  const auto index = std::uint32_t(oldest - pages_.begin());
  // The slots go together with the pixels: one left behind would make `find` point at another
  // glyph's coverage.
  std::erase_if(slots_, [index](const auto& entry) { return entry.second.page == index; });
  // Zeroed so that the padding around the glyphs packed next is empty.
  std::ranges::fill(oldest->pixels, std::uint8_t(0));
  oldest->shelves.clear();
  oldest->dirty = DirtyRect{0, 0, config_.page_width, config_.page_height};
  ++evictions_;
  return index;
}

std::expected<AtlasSlot, TextError> GlyphAtlas::insert(const GlyphKey& key, const GlyphBitmap& bitmap) {
  if (auto found = find(key))
    return *found;
  const int width = bitmap.width + 2 * config_.padding;
  const int height = bitmap.height + 2 * config_.padding;
  // The exact size check keeps the row copies below inside `coverage`. Padding counts: with
  // 1024-pixel pages and padding 1, the largest glyph is 1022 by 1022.
  if (width > config_.page_width || height > config_.page_height || bitmap.width < 0 || bitmap.height < 0 ||
      bitmap.coverage.size() != std::size_t(bitmap.width) * std::size_t(bitmap.height))
    return std::unexpected(TextError::glyph_too_large);

  std::optional<AtlasSlot> slot;
  for (std::uint32_t i = 0; i < pages_.size() && !slot; ++i)
    slot = pack(i, width, height);
  if (!slot) {
    std::uint32_t index = 0;
    if (pages_.size() < config_.max_pages) {
      pages_.push_back(
          Page{std::vector<std::uint8_t>(std::size_t(config_.page_width) * std::size_t(config_.page_height)),
               {},
               std::nullopt,
               0,
               0});
      index = std::uint32_t(pages_.size() - 1);
    } else {
      index = reuse_oldest_page();
    }
    // An empty page holds whatever passed the size check above, so this attempt finds room.
    slot = pack(index, width, height);
    if (!slot)
      return std::unexpected(TextError::glyph_too_large);
  }

  // Taken only now, because adding a page may move the others in memory.
  Page& page = pages_[slot->page];
  // `pack` gave the corner of the padded cell; the slot names the glyph's own pixels inside it.
  slot->x += config_.padding;
  slot->y += config_.padding;
  slot->width = bitmap.width;
  slot->height = bitmap.height;
  slot->left = bitmap.left;
  slot->top = bitmap.top;
  for (int row = 0; row < bitmap.height; ++row)
    std::memcpy(page.pixels.data() + std::size_t(slot->y + row) * std::size_t(config_.page_width) +
                    std::size_t(slot->x),
                bitmap.coverage.data() + std::size_t(row) * std::size_t(bitmap.width),
                std::size_t(bitmap.width));
  // A glyph without pixels, such as a space, still gets a slot and is found next time, but leaves
  // nothing to upload.
  if (bitmap.width > 0 && bitmap.height > 0)
    mark_dirty(page, {slot->x, slot->y, slot->x + bitmap.width, slot->y + bitmap.height});
  page.last_use = ++clock_;
  slots_.emplace(key, *slot);
  return *slot;
}

std::optional<DirtyRect> GlyphAtlas::take_dirty(std::size_t page) {
  return std::exchange(pages_[page].dirty, std::nullopt);
}

} // namespace tov::text
