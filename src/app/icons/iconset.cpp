/*
 * Turns a list of named icon files into a table looked up by id and pixel size. build_icon_set
 * hands its files in order to add_icon_file, which takes the id, format and tinting from the file
 * name and the set_mono flag; a symbolic PNG also passes through whiten_symbolic_png. Later files
 * may replace earlier ones, so the order of the list matters.
 */
#include "app/icons/iconset.hpp"

#include <algorithm>

#include "app/icons/ids.hpp"
#include "app/icons/png.hpp"

namespace tov::themeicons {

namespace {

constexpr std::string_view k_symbolic = "-symbolic";

} // namespace

// The size must match exactly: an entry stored for 16 does not answer for 24. The pointer refers
// into the set and must not outlive it.
const IconEntry* IconSet::find(std::string_view id, std::uint32_t size) const {
  auto it = entries.find(IconKey{std::string(id), size});
  return it == entries.end() ? nullptr : &it->second;
}

void add_icon_file(IconSet& set, std::string_view name, std::uint32_t size, Bytes bytes, bool set_mono) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos)
    return;
  std::string_view stem = name.substr(0, dot);
  std::string_view ext_text = name.substr(dot + 1);
  bool symbolic = stem.ends_with(k_symbolic);
  // For "tb-stop-symbolic.svg" the stem is "tb-stop-symbolic" and the id "tb-stop".
  std::string_view id = symbolic ? stem.substr(0, stem.size() - k_symbolic.size()) : stem;
  if (!is_icon_id(id) || ext_text.size() != 3)
    return;
  std::string ext(ext_text);
  std::ranges::transform(ext, ext.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });

  IconEntry entry;
  if (ext == "svg") {
    entry = {std::move(bytes), IconFormat::Svg, symbolic || set_mono};
  } else if (ext == "png") {
    // set_mono has no say over PNG files; only the suffix makes one mono. This branch dereferences
    // bytes, so they must not be null here.
    if (symbolic)
      entry = {whiten_symbolic_png(*bytes), IconFormat::Png, true};
    else
      entry = {std::move(bytes), IconFormat::Png, false};
  } else {
    return;
  }

  // The entry goes in as a copy, so it is still whole if the next step has to move it over an
  // existing one.
  auto [it, added] = set.entries.try_emplace(IconKey{std::string(id), size}, entry);
  if (!added && !(it->second.mono && !entry.mono))
    it->second = std::move(entry);
}

IconSet build_icon_set(std::vector<IconFile> files, bool set_mono) {
  IconSet set;
  for (auto& file : files)
    add_icon_file(set, file.name, file.size, std::move(file.bytes), set_mono);
  return set;
}

Bytes whiten_symbolic_png(const std::vector<std::uint8_t>& bytes) {
  auto image = icons::decode_png(bytes);
  if (!image)
    return std::make_shared<const std::vector<std::uint8_t>>(bytes);
  for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
    // The spread of the three channels decides: (40, 50, 60) differs by 20 and turns white, (40,
    // 50, 70) differs by 30 and stays.
    auto [lo, hi] = std::minmax({image->rgba[i], image->rgba[i + 1], image->rgba[i + 2]});
    if (hi - lo < 25)
      image->rgba[i] = image->rgba[i + 1] = image->rgba[i + 2] = 255;
  }
  auto encoded = icons::encode_png(*image);
  if (!encoded)
    return std::make_shared<const std::vector<std::uint8_t>>(bytes);
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(*encoded));
}

} // namespace tov::themeicons
