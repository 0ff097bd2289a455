#pragma once
// The toolkit's image loader for the windows: pictures (menu images, file-type
// and theme icons) as OpenGL textures in the windows' one share group, made
// on first use at the size they are drawn and found again by their address
// and size, or, for pixels handed in as they are, by their content. The
// least recently used textures go once more than `k_max_textures` are held;
// a texture that goes is deleted only at the next outermost frame, after
// every frame that may have drawn it has rendered.
//
// Threads: the UI thread, with a context of the share group current.

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "app/icons/png.hpp"
#include "app/icons/source.hpp"

namespace tov::viewport {

class ImageTextures {
public:
  static constexpr std::size_t k_max_textures = 256;

  ImageTextures() = default;
  ImageTextures(const ImageTextures&) = delete;
  ImageTextures& operator=(const ImageTextures&) = delete;

  // The source's picture at width × height pixels; none when it cannot be
  // read (the failure is kept: it is not read again).
  std::optional<ImTextureID> texture(const themeicons::ImageSource& source, std::uint32_t width,
                                     std::uint32_t height);
  // A texture holding these premultiplied pixels; none for an empty picture.
  std::optional<ImTextureID> texture(const icons::Image& pixels);

  // Deletes the textures that went since the last call.
  void collect();
  // Deletes every texture.
  void release();
  std::size_t held() const { return entries_.size(); }

private:
  struct Entry {
    std::string key;
    unsigned texture = 0; // 0: the picture could not be read
  };
  using Entries = std::list<Entry>; // most recently used first
  // The entry under `key`, made from `image` (none: a failure) on a miss.
  unsigned find_or_add(const std::string& key, const icons::Image* image);

  Entries entries_;
  std::unordered_map<std::string, Entries::iterator> index_;
  std::vector<unsigned> retired_;
};

} // namespace tov::viewport
