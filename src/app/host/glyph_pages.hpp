#pragma once
// The glyph atlas's pages as OpenGL textures in the windows' one share group:
// a texture is made when a page is first drawn from, and what changed on a
// page since the last frame is uploaded once, before that frame renders.
// Pages are kept as white with the coverage in alpha, the form the toolkit's
// renderer blends (its shader multiplies vertex colour by the texel).
//
// Threads: the UI thread, with a context of the share group current.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/text/atlas.hpp"

namespace tov::viewport {

class GlyphPages {
public:
  GlyphPages() = default;
  GlyphPages(const GlyphPages&) = delete;
  GlyphPages& operator=(const GlyphPages&) = delete;

  // A new texture holding the page as it is now; its id as the toolkit
  // names textures.
  std::uintptr_t make(text::GlyphAtlas& atlas, std::size_t page);
  // Each page's changed rectangle into its texture; a page without a
  // texture yet keeps its changes for later.
  void upload(text::GlyphAtlas& atlas);
  // Deletes the textures (a context of the group current) and forgets the
  // atlas's ids, so that later pages get new ones.
  void release(text::GlyphAtlas& atlas);

  // Texels sent by `upload` so far, for tests and figures.
  std::size_t uploaded_texels() const { return uploaded_; }

private:
  std::vector<unsigned> textures_;
  std::vector<std::uint8_t> staging_;
  std::size_t uploaded_ = 0;
};

} // namespace tov::viewport
