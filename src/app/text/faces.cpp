/*
 * Opens a font file with both FreeType and HarfBuzz and keeps the pair in a `Face`.
 * `FaceCache::load` searches its list by path and index, moves a hit to the front, and drops the
 * last entry when a new face exceeds the capacity. Each `Face` shares ownership of the FreeType
 * library, so it may outlive the cache that made it.
 */
#include "app/text/faces.hpp"

#include <atomic>
#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

namespace tov::text {
namespace {

// Starts at 1, so 0, the default in `GlyphKey`, is the first face of no cache.
std::atomic<std::uint32_t> next_face_id{1};

} // namespace

Face::Face(std::shared_ptr<FT_LibraryRec_> library, std::uint32_t id, FontFile file, FT_Face ft,
           hb_face_t* hb_face, hb_font_t* unscaled)
    : library_(std::move(library)), id_(id), file_(std::move(file)), ft_(ft), hb_face_(hb_face),
      unscaled_(unscaled) {}

// The members go after this body, so the library is still there for `FT_Done_Face`.
Face::~Face() {
  hb_font_destroy(unscaled_);
  hb_face_destroy(hb_face_);
  FT_Done_Face(ft_);
}

bool Face::has_char(char32_t c) const {
  hb_codepoint_t glyph = 0;
  // Glyph 0 is the font's "missing glyph" box and does not count as coverage.
  return hb_font_get_nominal_glyph(unscaled_, c, &glyph) && glyph != 0;
}

LineMetrics Face::metrics(float size_px) const {
  hb_font_extents_t extents{};
  hb_font_get_h_extents(unscaled_, &extents);
  // The unscaled font answers in font units. With 1000 units per em at 16 px, an ascender of 1069
  // gives 17.1, rounded up to 18, and a descender of -293 gives 5. The line height is rounded once
  // from the sum, so with no gap it is 22, not 23.
  const float scale = size_px / float(hb_face_get_upem(hb_face_));
  LineMetrics m;
  m.ascent = std::ceil(float(extents.ascender) * scale);
  m.descent = std::ceil(float(-extents.descender) * scale);
  m.line_height = std::ceil(float(extents.ascender - extents.descender + extents.line_gap) * scale);
  return m;
}

FaceCache::FaceCache(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {
  FT_Library library = nullptr;
  // On failure `library_` stays empty and `load` reports every file as unreadable.
  if (FT_Init_FreeType(&library) == 0)
    library_.reset(library, [](FT_Library l) { FT_Done_FreeType(l); });
}
std::expected<std::shared_ptr<const Face>, TextError> FaceCache::load(const FontFile& file) {
  for (auto it = faces_.begin(); it != faces_.end(); ++it) {
    if ((*it)->file().path == file.path && (*it)->file().index == file.index) {
      faces_.splice(faces_.begin(), faces_, it);
      return faces_.front();
    }
  }
  if (!library_)
    return std::unexpected(TextError::font_unreadable);
  FT_Face ft = nullptr;
  if (FT_New_Face(library_.get(), file.path.c_str(), file.index, &ft) != 0)
    return std::unexpected(TextError::font_unreadable);
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.path.c_str());
  if (blob == nullptr) {
    FT_Done_Face(ft);
    return std::unexpected(TextError::font_unreadable);
  }
  hb_face_t* hb_face = hb_face_create(blob, unsigned(file.index));
  // The HarfBuzz face holds its own reference to the blob.
  hb_blob_destroy(blob);
  // HarfBuzz returns an empty face rather than null for data it cannot use, so the glyph count
  // tells.
  if (hb_face_get_glyph_count(hb_face) == 0) {
    hb_face_destroy(hb_face);
    FT_Done_Face(ft);
    return std::unexpected(TextError::font_unreadable);
  }
  hb_font_t* unscaled = hb_font_create(hb_face);
  std::shared_ptr<const Face> face(new Face(library_, next_face_id++, file, ft, hb_face, unscaled));
  faces_.push_front(face);
  // Only the cache's reference is dropped; a face still held elsewhere stays open.
  if (faces_.size() > capacity_)
    faces_.pop_back();
  return face;
}

} // namespace tov::text
