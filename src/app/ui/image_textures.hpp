#pragma once
// Pictures drawn by the windows (the caption buttons' glyphs of an icon
// set) as textures of the windows' GL share group: each made once per key
// while a window's context is current, and kept until the windowing layer
// ends.
//
// Threads: the UI thread, inside a frame of a native window.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "app/icons/png.hpp"

namespace tov::viewport {

class ImageTextures {
public:
  // The texture of `pixels` (premultiplied RGBA) under `key`: the key names
  // everything the pixels depend on, so a known key is not uploaded again.
  std::uintptr_t texture(const std::string& key, const icons::Image& pixels);
  // With a context of the share group current.
  void release();
  std::size_t size() const { return textures_.size(); }

private:
  std::unordered_map<std::string, unsigned> textures_;
};

} // namespace tov::viewport
