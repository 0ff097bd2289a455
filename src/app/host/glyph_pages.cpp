/*
 * Copies the atlas's one-byte coverage pages into RGBA textures through a shared staging buffer.
 * make sends a whole page and returns the id, which the caller must store in the atlas: upload
 * finds the texture by it and skips pages whose id is 0. After that, only a page's dirty rectangle
 * is sent.
 */
#include "app/host/glyph_pages.hpp"

#include <optional>

#include <GLFW/glfw3.h>

#include "app/host/gl_texture.hpp"

namespace tov::viewport {

namespace {

// The page's rectangle as white texels with the coverage in alpha.
void to_texels(const text::GlyphAtlas& atlas, std::size_t page, const text::DirtyRect& rect,
               std::vector<std::uint8_t>& out) {
  const int width = rect.x1 - rect.x0;
  const int height = rect.y1 - rect.y0;
  out.resize(std::size_t(width) * std::size_t(height) * 4);
  const std::vector<std::uint8_t>& pixels = atlas.pixels(page);
  for (int y = 0; y < height; ++y) {
    // Source rows step by the full page width, while the output is packed to the rectangle's own
    // width; a 10 by 4 rectangle fills 160 bytes.
    const std::uint8_t* from =
        pixels.data() + std::size_t(rect.y0 + y) * std::size_t(atlas.page_width()) + std::size_t(rect.x0);
    std::uint8_t* to = out.data() + std::size_t(y) * std::size_t(width) * 4;
    for (int x = 0; x < width; ++x) {
      to[4 * x] = to[4 * x + 1] = to[4 * x + 2] = 255;
      to[4 * x + 3] = from[x];
    }
  }
}

} // namespace

std::uintptr_t GlyphPages::make(text::GlyphAtlas& atlas, std::size_t page) {
  KeepBinding keep;
  const GLuint texture = new_pixel_texture();
  // The whole page as it is now, so its earlier glyphs are there too.
  to_texels(atlas, page, {0, 0, atlas.page_width(), atlas.page_height()}, staging_);
  // This sends everything, so the dirty rectangle taken next is dropped and the following upload
  // does not send it again.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, atlas.page_width(), atlas.page_height(), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, staging_.data());
  (void)atlas.take_dirty(page);
  uploaded_ += std::size_t(atlas.page_width()) * std::size_t(atlas.page_height());
  textures_.push_back(texture);
  return texture;
}

void GlyphPages::upload(text::GlyphAtlas& atlas) {
  // Made at the first page with changes, so a frame without any makes no binding calls.
  std::optional<KeepBinding> keep;
  for (std::size_t page = 0; page < atlas.page_count(); ++page) {
    // Checked before take_dirty, so that changes are not taken while there is no texture to put
    // them in.
    if (atlas.texture_id(page) == 0)
      continue;
    const auto dirty = atlas.take_dirty(page);
    if (!dirty || dirty->x1 <= dirty->x0 || dirty->y1 <= dirty->y0)
      continue;
    if (!keep)
      keep.emplace();
    to_texels(atlas, page, *dirty, staging_);
    glBindTexture(GL_TEXTURE_2D, GLuint(atlas.texture_id(page)));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, dirty->x0, dirty->y0, dirty->x1 - dirty->x0, dirty->y1 - dirty->y0,
                    GL_RGBA, GL_UNSIGNED_BYTE, staging_.data());
    uploaded_ += std::size_t(dirty->x1 - dirty->x0) * std::size_t(dirty->y1 - dirty->y0);
  }
}

void GlyphPages::release(text::GlyphAtlas& atlas) {
  if (!textures_.empty())
    glDeleteTextures(GLsizei(textures_.size()), textures_.data());
  textures_.clear();
  // With the ids at 0, upload does not bind deleted textures.
  for (std::size_t page = 0; page < atlas.page_count(); ++page)
    atlas.set_texture_id(page, 0);
}

} // namespace tov::viewport
