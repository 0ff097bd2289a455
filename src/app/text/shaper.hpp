#pragma once
// One line of text laid out: ordered by the bidi algorithm, split into runs of
// one script and one face (the first face of the chain that has each
// character, else a face fontconfig finds for it), each run shaped with
// HarfBuzz, and the glyphs placed left to right from the pen at 0.
// A `Shaper` and the chains it extends belong to one thread (the UI thread).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/text/bidi.hpp"
#include "app/text/error.hpp"
#include "app/text/faces.hpp"

namespace tov::text {

// The faces tried in order for each character of a family's text: the
// family's own face, the script fonts of the language, then faces found per
// character on demand (appended as they are found).
struct FontChain {
  std::string name; // names the chain in layout keys: the family and its languages
  std::vector<std::shared_ptr<const Face>> faces;
};

// The family's face first, then one face per language in `languages` that
// fontconfig finds (skipping faces already in the chain). A language without
// a font adds nothing; a family that is not installed is an error.
std::expected<FontChain, TextError> make_chain(FaceCache& cache, std::string_view family,
                                               std::span<const std::string_view> languages);

struct PlacedGlyph {
  std::uint32_t glyph = 0;   // glyph id in its face
  std::uint16_t face = 0;    // index into LineLayout::faces
  float x = 0;               // pen position plus offset, pixels from the line's left
  float y = 0;               // offset up from the baseline, pixels
  std::uint32_t cluster = 0; // the UTF-16 offset of the character it came from
  float advance = 0;         // how far the pen moves after it, pixels
};

struct LineLayout {
  std::vector<std::shared_ptr<const Face>> faces; // kept alive while the layout is
  std::vector<PlacedGlyph> glyphs;                // in drawing order, leftmost first
  float size_px = 0;
  float advance = 0;
  LineMetrics metrics;
  Direction direction = Direction::ltr;
};

class Shaper {
public:
  explicit Shaper(FaceCache& cache) : cache_(cache) {}

  std::expected<LineLayout, TextError> shape_line(FontChain& chain, float size_px, Direction paragraph,
                                                  std::string_view text);

  // How many runs HarfBuzz has shaped: a cached line adds none.
  std::size_t shaped_runs() const { return shaped_runs_; }

private:
  std::size_t face_for(FontChain& chain, std::size_t current, char32_t c);

  FaceCache& cache_;
  std::size_t shaped_runs_ = 0;
};

} // namespace tov::text
