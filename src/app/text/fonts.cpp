#include "app/text/fonts.hpp"

#include <algorithm>

#include "app/text/render.hpp"

namespace tov::text {

// shaper_ is built from faces_, so faces_ must stay declared before it in the class.
Fonts::Fonts(AtlasConfig atlas) : faces_(32), shaper_(faces_), layouts_(2048), atlas_(atlas) {}

bool Fonts::install(FontSource& source, const FontRequest& request) {
  if (!fonts_need_rebuild(state_, request)) {
    state_.language = std::string(request.language);
    return false;
  }
  install(font_definitions(source, request));
  state_ = {std::string(request.language), request.all_scripts, request.design_fonts};
  return true;
}

void Fonts::install(const FontDefinitions& definitions) {
  definitions_ = definitions;
  chains_.clear();
  layouts_.clear();
  ++generation_;
  for (const auto& [family, names] : definitions_.families) {
    FontChain chain{family + "#" + std::to_string(generation_), {}};
    for (const std::string& name : names) {
      const InstalledFont* font = definitions_.font(name);
      if (font == nullptr) // the toolkit's built-in font has no file to shape with
        continue;
      // A file that fails to load is left out, and a face already in the chain isn't added twice.
      // The chain may end up empty, which chain() treats as missing.
      auto face = faces_.load(font->file);
      if (face && std::ranges::find(chain.faces, *face) == chain.faces.end())
        chain.faces.push_back(*face);
    }
    chains_.emplace(family, std::move(chain));
  }
}

// Tries the family, then proportional, then DejaVu Sans found directly, which is stored as
// proportional for later calls. The pointer lasts until the next rebuild clears the chains.
FontChain* Fonts::chain(std::string_view family) {
  auto it = chains_.find(family);
  if (it == chains_.end() || it->second.faces.empty())
    it = chains_.find(k_proportional);
  if (it == chains_.end() || it->second.faces.empty()) {
    // No definitions, or none with a face: the UI font found directly.
    auto fallback = make_chain(faces_, "DejaVu Sans", {});
    if (!fallback)
      return nullptr;
    fallback->name += '#';
    fallback->name += std::to_string(generation_);
    it = chains_.insert_or_assign(std::string(k_proportional), std::move(*fallback)).first;
  }
  return &it->second;
}

std::expected<std::shared_ptr<const LineLayout>, TextError>
Fonts::layout(std::string_view family, float size_px, Direction paragraph, std::string_view text) {
  FontChain* found = chain(family);
  if (found == nullptr)
    return std::unexpected(TextError::font_not_found);
  return layouts_.get(shaper_, *found, size_px, paragraph, text);
}

LineMetrics Fonts::metrics(std::string_view family, float size_px) {
  FontChain* found = chain(family);
  return found == nullptr ? LineMetrics{} : found->faces.front()->metrics(size_px);
}

std::expected<AtlasSlot, TextError> Fonts::glyph(const Face& face, std::uint32_t glyph,
                                                 std::uint32_t size_px) {
  return packed_glyph(atlas_, face, glyph, size_px);
}

std::uintptr_t Fonts::texture(std::size_t page) {
  // Id 0 means no texture yet, so a maker that returns 0 is asked again on the next call.
  if (atlas_.texture_id(page) == 0 && page_textures_)
    atlas_.set_texture_id(page, page_textures_(page));
  return atlas_.texture_id(page);
}

} // namespace tov::text
