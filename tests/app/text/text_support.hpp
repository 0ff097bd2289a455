#pragma once
// Fonts and lines the text tests share: Debian's DejaVu and Noto fonts, which
// the test machines install (scripts/packages.txt).

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/text/shaper.hpp"

namespace tov::text {

inline constexpr std::string_view k_arabic = "مرحبا بالعالم";
inline constexpr std::string_view k_hebrew = "שלום עולם";

// A chain that must exist on the machine; the test stops at once otherwise.
inline FontChain chain_of(FaceCache& cache, std::string_view family,
                          std::vector<std::string_view> languages = {}) {
  auto chain = make_chain(cache, family, languages);
  if (!chain) {
    ADD_FAILURE() << "font family " << family << ": " << error_text(chain.error());
    return {};
  }
  return *chain;
}

inline LineLayout shaped(Shaper& shaper, FontChain& chain, std::string_view text, Direction paragraph,
                         float size = 20) {
  auto line = shaper.shape_line(chain, size, paragraph, text);
  if (!line) {
    ADD_FAILURE() << "shaping '" << text << "': " << error_text(line.error());
    return {};
  }
  return *line;
}

inline std::string family_of(const LineLayout& line, const PlacedGlyph& glyph) {
  return line.faces[glyph.face]->file().family;
}

} // namespace tov::text
