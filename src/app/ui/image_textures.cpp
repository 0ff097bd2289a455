/*
 * Uploads pictures as GL textures and keeps them by key, so later calls with the same key return
 * the same texture until release empties the table.
 */
#include "app/ui/image_textures.hpp"

#include <vector>

#include <GLFW/glfw3.h>

#include "app/theme/palette.hpp"

namespace tov::viewport {

std::uintptr_t ImageTextures::texture(const std::string& key, const icons::Image& pixels) {
  // A known key returns before the pixels are looked at, so different pixels need a different key.
  if (auto it = textures_.find(key); it != textures_.end())
    return it->second;
  // The product is taken in size_t so large dimensions do not overflow a narrower type. The 0 is
  // not stored, so a later call may try the key again.
  if (pixels.width == 0 || pixels.height == 0 ||
      pixels.rgba.size() < std::size_t(pixels.width) * std::size_t(pixels.height) * 4)
    return 0;
  // The toolkit blends straight alpha; the pictures come premultiplied.
  std::vector<std::uint8_t> straight(pixels.rgba.size());
  // Half-transparent white arrives as 128, 128, 128, 128 and becomes 255, 255, 255, 128.
  for (std::size_t i = 0; i + 3 < pixels.rgba.size(); i += 4) {
    const theme::Color plain = palette::unpremultiply(
        theme::Color{pixels.rgba[i], pixels.rgba[i + 1], pixels.rgba[i + 2], pixels.rgba[i + 3]});
    straight[i] = plain.r;
    straight[i + 1] = plain.g;
    straight[i + 2] = plain.b;
    straight[i + 3] = plain.a;
  }
  // The caller's binding is put back after the upload, so its drawing goes on undisturbed.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The default minifying filter expects mipmaps, and none are made; without this the texture
  // would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // A row length left over from another upload would skew the rows; 0 means they are as wide as
  // the picture.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(pixels.width), GLsizei(pixels.height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, straight.data());
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  textures_.emplace(key, texture);
  return texture;
}

// Texture names handed out earlier are dead afterwards; their keys upload afresh.
void ImageTextures::release() {
  for (const auto& [key, texture] : textures_)
    glDeleteTextures(1, &texture);
  textures_.clear();
}

} // namespace tov::viewport
