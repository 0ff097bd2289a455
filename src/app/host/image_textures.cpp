/*
 * Keeps OpenGL textures for pictures in a list ordered by last use, with an index from key to list
 * position. Both texture overloads build a key and go through find_or_add, which reuses, uploads
 * or evicts. Evicted textures are only queued; collect deletes the queue, so an id handed out
 * earlier stays valid until then.
 */
#include "app/host/image_textures.hpp"

#include <functional>
#include <string_view>

#include <GLFW/glfw3.h>

#include "app/host/gl_texture.hpp"
#include "app/icons/raster.hpp"

namespace tov::viewport {
namespace {

// The toolkit's renderer blends straight alpha; the loaders give
// premultiplied pixels.
unsigned upload(const icons::Image& premultiplied) {
  // The source is const, so the conversion works on a copy.
  icons::Image straight = premultiplied;
  icons::unpremultiply(straight);
  KeepBinding keep;
  const GLuint texture = new_pixel_texture();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(straight.width), GLsizei(straight.height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, straight.rgba.data());
  return texture;
}

ImTextureID as_id(unsigned texture) {
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture));
}

} // namespace

unsigned ImageTextures::find_or_add(const std::string& key, const icons::Image* image) {
  if (auto it = index_.find(key); it != index_.end()) {
    // splice moves the node without invalidating iterators, so the index needs no update.
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->texture;
  }
  const bool usable = image && image->width > 0 && image->height > 0 &&
                      image->rgba.size() == std::size_t(image->width) * image->height * 4;
  // An unusable picture is stored too, with texture 0, so it is not tried again until its entry is
  // evicted or released.
  entries_.push_front({key, usable ? upload(*image) : 0u});
  index_.emplace(key, entries_.begin());
  while (entries_.size() > k_max_textures) {
    if (entries_.back().texture != 0)
      retired_.push_back(entries_.back().texture);
    // The index goes first because the key is read from the entry that pop_back destroys.
    index_.erase(entries_.back().key);
    entries_.pop_back();
  }
  return entries_.front().texture;
}

std::optional<ImTextureID> ImageTextures::texture(const themeicons::ImageSource& source, std::uint32_t width,
                                                  std::uint32_t height) {
  std::string key = source.address + '@' + std::to_string(width) + 'x' + std::to_string(height);
  unsigned texture = 0;
  if (auto it = index_.find(key); it != index_.end()) {
    // On a hit the image argument is not looked at, so null serves and the raster cache is not
    // asked.
    texture = find_or_add(key, nullptr);
  } else {
    auto pixels = icons::raster_cache().get(source, width, height);
    texture = find_or_add(key, pixels ? pixels->get() : nullptr);
  }
  if (texture == 0)
    return std::nullopt;
  return as_id(texture);
}

std::optional<ImTextureID> ImageTextures::texture(const icons::Image& pixels) {
  // NOTE: found by a 64-bit hash of the pixels; two pictures sharing one
  // among the few hundred held is not a case worth a comparison per frame.
  const std::string_view bytes(reinterpret_cast<const char*>(pixels.rgba.data()), pixels.rgba.size());
  std::string key = "pixels:" + std::to_string(pixels.width) + 'x' + std::to_string(pixels.height) + ':' +
                    std::to_string(std::hash<std::string_view>{}(bytes));
  const unsigned texture = find_or_add(key, &pixels);
  if (texture == 0)
    return std::nullopt;
  return as_id(texture);
}

void ImageTextures::collect() {
  if (!retired_.empty())
    glDeleteTextures(GLsizei(retired_.size()), retired_.data());
  retired_.clear();
}

void ImageTextures::release() {
  // Live textures join the queue, so the collect below deletes them together with those evicted
  // earlier.
  for (const Entry& entry : entries_)
    if (entry.texture != 0)
      retired_.push_back(entry.texture);
  entries_.clear();
  index_.clear();
  collect();
}

} // namespace tov::viewport
