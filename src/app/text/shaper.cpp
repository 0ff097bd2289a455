/*
 * Turns one line of UTF-8 into placed glyphs. shape_line converts the text to UTF-16, takes its
 * visual runs, and has segments_of cut each run wherever the script or face changes, with face_for
 * choosing the face per character. Each segment is then shaped by HarfBuzz, and one pen position
 * carries on through all of them. face_for may append to the caller's chain on the way, so face
 * indices stay valid but the chain can be longer afterwards.
 */
#include "app/text/shaper.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

namespace tov::text {
namespace {

constexpr std::size_t k_no_face = std::size_t(-1);

// A run of one script and one face inside one visual run.
struct Segment {
  // Half-open range of UTF-16 offsets into the whole line, not into the run.
  std::size_t begin = 0;
  std::size_t end = 0;
  UScriptCode script = USCRIPT_COMMON;
  std::size_t face = 0;
};

bool neutral_script(UScriptCode s) {
  return s == USCRIPT_COMMON || s == USCRIPT_INHERITED;
}

// Marks, joiners and format characters go with the face of the letter they
// follow, so a base and its marks are shaped together.
bool clings(char32_t c) {
  const auto category = u_charType(UChar32(c));
  return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
         category == U_COMBINING_SPACING_MARK || category == U_FORMAT_CHAR || category == U_CONTROL_CHAR;
}

hb_script_t hb_script_of(UScriptCode script) {
  if (neutral_script(script))
    return HB_SCRIPT_COMMON;
  // ICU's short name is the four-letter ISO 15924 tag, which HarfBuzz parses; -1 means the string
  // is null-terminated.
  return hb_script_from_string(uscript_getShortName(script), -1);
}

// Segments come out in logical order, also for a right-to-left run. With one face, "a, б" gives
// two: the comma and space have no script of their own and stay with "a", then the Cyrillic letter
// starts the second.
std::vector<Segment> segments_of(std::u16string_view line, const VisualRun& run,
                                 const std::function<std::size_t(std::size_t, char32_t)>& pick_face) {
  std::vector<Segment> out;
  std::size_t i = run.begin;
  while (i < run.end) {
    const std::size_t at = i;
    UChar32 c = 0;
    U16_NEXT(line.data(), i, run.end, c);
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(c, &status);
    if (U_FAILURE(status))
      script = USCRIPT_COMMON;
    const std::size_t current = out.empty() ? k_no_face : out.back().face;
    const std::size_t face = pick_face(current, char32_t(c));
    if (!out.empty() && face == current &&
        (neutral_script(script) || neutral_script(out.back().script) || script == out.back().script)) {
      // A segment that opened with neutral characters, such as "(" before a Latin word, takes the
      // first real script that follows.
      if (neutral_script(out.back().script))
        out.back().script = script;
      out.back().end = i;
      continue;
    }
    out.push_back({at, i, script, face});
  }
  return out;
}

} // namespace

std::expected<FontChain, TextError> make_chain(FaceCache& cache, std::string_view family,
                                               std::span<const std::string_view> languages) {
  auto file = find_family(family);
  if (!file)
    return std::unexpected(file.error());
  auto primary = cache.load(*file);
  if (!primary)
    return std::unexpected(primary.error());
  FontChain chain{std::string(family), {*primary}};
  // Every requested language goes into the name, even one that yields no face below: "Sans" with
  // "ja" and "ko" becomes "Sans:ja:ko".
  for (const std::string_view language : languages)
    chain.name.append(":").append(language);
  for (const std::string_view language : languages) {
    auto found = find_for_language(language);
    if (!found)
      continue;
    auto face = cache.load(*found);
    if (face && std::ranges::find(chain.faces, *face) == chain.faces.end())
      chain.faces.push_back(*face);
  }
  return chain;
}

// The current face wins even when an earlier face in the chain also has the character, which keeps
// a space between two fallback-font words in the same segment. Only then is the chain searched
// from the front, and last the installed fonts.
std::size_t Shaper::face_for(FontChain& chain, std::size_t current, char32_t c) {
  if (current != k_no_face && (clings(c) || chain.faces[current]->has_char(c)))
    return current;
  for (std::size_t i = 0; i < chain.faces.size(); ++i)
    if (chain.faces[i]->has_char(c))
      return i;
  // Found once per chain: the face joins the chain, so the next line with
  // the same character asks fontconfig nothing.
  if (!clings(c) && !u_isWhitespace(UChar32(c))) {
    if (auto file = find_for_char(c)) {
      // The loaded face must really have the character before it joins, so the chain does not grow
      // by a face that cannot help.
      if (auto face = cache_.load(*file); face && (*face)->has_char(c)) {
        chain.faces.push_back(*face);
        return chain.faces.size() - 1;
      }
    }
  }
  // No face has the character, so it stays where it is and shapes to the face's missing glyph.
  // Index 0 relies on the chain not being empty, which shape_line checks first.
  return current == k_no_face ? 0 : current;
}

std::expected<LineLayout, TextError> Shaper::shape_line(FontChain& chain, float size_px, Direction paragraph,
                                                        std::string_view text) {
  if (chain.faces.empty())
    return std::unexpected(TextError::font_not_found);
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(size_px >= 1 && size_px <= 4096))
    return std::unexpected(TextError::bad_size);
  auto line = to_utf16(text);
  if (!line)
    return std::unexpected(line.error());
  auto runs = visual_runs(*line, paragraph);
  if (!runs)
    return std::unexpected(runs.error());

  LineLayout layout;
  layout.size_px = size_px;
  layout.direction = paragraph;
  std::vector<std::size_t> slot_of_face(chain.faces.size(), k_no_face);
  const auto slot = [&](std::size_t face) {
    // segments_of may have appended faces to the chain since the table was sized.
    if (face >= slot_of_face.size())
      slot_of_face.resize(face + 1, k_no_face);
    if (slot_of_face[face] == k_no_face) {
      // Slots are numbered by first use, so the layout holds only the faces it needs: a line using
      // chain faces 2 and then 0 gets them as slots 0 and 1.
      slot_of_face[face] = layout.faces.size();
      layout.faces.push_back(chain.faces[face]);
    }
    return std::uint16_t(slot_of_face[face]);
  };
  const auto pick = [&](std::size_t current, char32_t c) { return face_for(chain, current, c); };

  // HarfBuzz works in integers, here 64ths of a pixel: 13.5 px becomes 864, and positions are
  // divided by 64 when read back.
  const int scale = int(std::lround(size_px * 64));
  hb_buffer_t* buffer = hb_buffer_create();
  float pen = 0;
  for (const VisualRun& run : *runs) {
    std::vector<Segment> segments = segments_of(*line, run, pick);
    // HarfBuzz returns the glyphs of a right-to-left segment leftmost first already, so only the
    // order of the segments has to be turned round.
    if (run.direction == Direction::rtl)
      std::ranges::reverse(segments);
    for (const Segment& segment : segments) {
      const Face& face = *chain.faces[segment.face];
      hb_font_t* font = hb_font_create(face.hb());
      hb_font_set_scale(font, scale, scale);
      hb_buffer_clear_contents(buffer);
      // The whole line goes in as context so that letters join across runs.
      hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(line->data()), int(line->size()),
                          unsigned(segment.begin), int(segment.end - segment.begin));
      hb_buffer_set_direction(buffer, run.direction == Direction::rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
      hb_buffer_set_script(buffer, hb_script_of(segment.script));
      // Fills in only what is still unset, here the language; the direction and script set above
      // are kept.
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(font, buffer, nullptr, 0);
      ++shaped_runs_;
      unsigned count = 0;
      const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
      const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
      const std::uint16_t face_slot = slot(segment.face);
      for (unsigned g = 0; g < count; ++g) {
        const float advance = float(positions[g].x_advance) / 64.0f;
        // After shaping, codepoint holds the glyph id, no longer a character.
        layout.glyphs.push_back({infos[g].codepoint, face_slot, pen + float(positions[g].x_offset) / 64.0f,
                                 float(positions[g].y_offset) / 64.0f, infos[g].cluster, advance});
        pen += advance;
      }
      hb_font_destroy(font);
    }
  }
  hb_buffer_destroy(buffer);
  layout.advance = pen;

  // Starting from the chain's first face gives an empty line a height as well.
  layout.metrics = chain.faces.front()->metrics(size_px);
  for (const auto& face : layout.faces) {
    const LineMetrics m = face->metrics(size_px);
    layout.metrics.ascent = std::max(layout.metrics.ascent, m.ascent);
    layout.metrics.descent = std::max(layout.metrics.descent, m.descent);
    layout.metrics.line_height = std::max(layout.metrics.line_height, m.line_height);
  }
  return layout;
}

} // namespace tov::text
