#pragma once
// The fonts the widgets draw with: the font definitions of the current
// language and theme turned into one face chain per family, the lines laid
// out in them (shaped once, then cached) and the glyph atlas they are drawn
// from. Knows nothing of OpenGL: the window layer gives each atlas page a
// texture through `set_page_textures` and uploads what changed.
// UI thread only, as the faces and the atlas.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/text/atlas.hpp"
#include "app/text/fontplan.hpp"
#include "app/text/layout_cache.hpp"
#include "app/text/shaper.hpp"

namespace tov::text {

class Fonts {
public:
  explicit Fonts(AtlasConfig atlas = {});
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  // Builds the chains from `request` unless the fonts last built hold for it
  // (then only the language is recorded). Tells whether they were rebuilt;
  // laid-out lines of the old chains are dropped then.
  bool install(FontSource& source, const FontRequest& request);
  // Straight from definitions, for tests: always rebuilds.
  void install(const FontDefinitions& definitions);
  const FontState& state() const { return state_; }
  // Counts the builds: what was drawn from the chains of an earlier one is stale.
  std::uint64_t generation() const { return generation_; }
  const FontDefinitions& definitions() const { return definitions_; }

  // The line laid out in `family` (a family of the definitions; an unknown
  // family draws with the proportional one).
  std::expected<std::shared_ptr<const LineLayout>, TextError>
  layout(std::string_view family, float size_px, Direction paragraph, std::string_view text);

  // The vertical metrics of the family's own face (the first of its chain),
  // so that every line of a family sits on the same baseline whatever
  // fallback faces it needs. Zero without any face.
  LineMetrics metrics(std::string_view family, float size_px);

  // The glyph's place in the atlas, drawn by FreeType and packed on first use.
  std::expected<AtlasSlot, TextError> glyph(const Face& face, std::uint32_t glyph, std::uint32_t size_px);

  GlyphAtlas& atlas() { return atlas_; }
  // Gives a page its texture the first time a glyph of it is drawn: returns
  // the page's texture id. Without it pages keep the id 0.
  void set_page_textures(std::function<std::uintptr_t(std::size_t page)> make) {
    page_textures_ = std::move(make);
  }
  // The page's texture id, made on demand.
  std::uintptr_t texture(std::size_t page);

  std::size_t shaped_runs() const { return shaper_.shaped_runs(); }

private:
  FontChain* chain(std::string_view family);

  FaceCache faces_;
  Shaper shaper_;
  LayoutCache layouts_;
  GlyphAtlas atlas_;
  FontDefinitions definitions_;
  FontState state_;
  std::map<std::string, FontChain, std::less<>> chains_;
  std::uint64_t generation_ = 0; // names the chains of one build in layout keys
  std::function<std::uintptr_t(std::size_t)> page_textures_;
};

} // namespace tov::text
