#pragma once
// Icon sets: pictures for the ids of ICON_IDS at a few pixel sizes, each an
// SVG document or a PNG file, monochrome (drawn in a tint) or full colour.
// A set is complete when built and never changes; it is shared by count.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tov::themeicons {

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct IconFile {
  std::string name; // "tb-stop-symbolic.svg"
  std::uint32_t size = 0;
  Bytes bytes;
};

enum class IconFormat : std::uint8_t { Svg = 0, Png = 1 };

struct IconEntry {
  Bytes bytes;
  IconFormat format = IconFormat::Svg;
  bool mono = false;
};

struct IconKey {
  std::string id;
  std::uint32_t size = 0;
  friend bool operator==(const IconKey&, const IconKey&) = default;
};

struct IconKeyHash {
  std::size_t operator()(const IconKey& key) const noexcept {
    return std::hash<std::string_view>{}(key.id) * 31 + key.size;
  }
};

struct IconSet {
  std::unordered_map<IconKey, IconEntry, IconKeyHash> entries;

  const IconEntry* find(std::string_view id, std::uint32_t size) const;
};

// Adds the file as an entry, replaces one, or skips the file: a name whose id
// is not in ICON_IDS or whose extension is not png or svg is skipped. A mono
// entry is never replaced by one that is not mono; otherwise the later wins.
void add_icon_file(IconSet& set, std::string_view name, std::uint32_t size, Bytes bytes, bool set_mono);

IconSet build_icon_set(std::vector<IconFile> files, bool set_mono);

// Black, white and grey pixels become white with their coverage kept, ready
// for a tint; coloured marks keep their colours. Bytes that do not decode or
// encode come back unchanged.
Bytes whiten_symbolic_png(const std::vector<std::uint8_t>& bytes);

} // namespace tov::themeicons
