#pragma once
// The font the toolkit's text editors draw typed text in: the widgets' own
// face chain (the family's face, the language's script fonts, faces found
// per character) at the size and pixel density the rest of the window draws
// that family, handed to the toolkit as one of its fonts. The toolkit then
// places the caret, the selection and a click by the very advances it draws
// the glyphs with.
//
// Glyphs are drawn by our text layer and packed, as characters first appear,
// into one glyph page of their own that every window shares (the page also
// holds the white texel and the baked lines the toolkit draws its shapes
// with, so inside an editor everything comes from one texture). Memory stays
// bounded: one page, and a handful of sizes; a full page is emptied and
// refilled from what the next frames show.
//
// The toolkit lays characters out one by one: no kerning, no joining and no
// bidi. The boxes therefore draw right-to-left, joined and marked text
// themselves (shaped_edit.hpp), the toolkit's glyphs of it hidden.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/host/fonts.hpp"
#include "app/text/atlas.hpp"

namespace tov::winui {

// How an editor's rows are measured. A one-line box is placed by the
// family's first face, as the widgets' own lines are. A multi-line box
// steps its lines by the face that draws the family's letters: the design
// look's first face is an Arabic one (it draws that script, the digits and
// the space) whose lines are twice as tall as the Latin text beside it.
enum class EditorRows : std::uint8_t { family, letters };

class EditorFonts {
public:
  explicit EditorFonts(text::AtlasConfig page = {1024, 1024, 1, 1});
  ~EditorFonts();
  EditorFonts(const EditorFonts&) = delete;
  EditorFonts& operator=(const EditorFonts&) = delete;

  // The toolkit font of `font` drawn at `scale` pixels per point, its rows
  // measured as `rows` says, made on first use; none when no face of the
  // family is installed.
  ImFont* get(Font font, float scale, EditorRows rows = EditorRows::family);
  // Adds the glyphs of the characters the font lacks; tells whether any was
  // added (what the toolkit drew of them before showed its fallback).
  bool cover(ImFont& font, std::string_view utf8);
  bool cover(ImFont& font, const ImWchar* chars, int count);

  // The page the fonts draw from, for the window layer to give a texture
  // (made on demand the first time a font is used in a frame) and upload.
  text::GlyphAtlas& atlas() { return atlas_; }
  void set_page_textures(std::function<std::uintptr_t(std::size_t page)> make) {
    page_textures_ = std::move(make);
  }
  std::size_t font_count() const { return entries_.size(); }

  // While a font is pushed none may go.
  void hold() { ++held_; }
  void release() { --held_; }

private:
  struct Entry;
  void add_basics(Entry& entry);
  // `c`'s glyph, drawn as `shown` (a stand-in's original).
  bool add_char(Entry& entry, char32_t c, char32_t shown);
  void place_specials();
  void start_over();
  void forget_glyphs(Entry& entry);
  void finish(Entry& entry);

  text::GlyphAtlas atlas_;
  ImFontAtlas container_;    // never built: it only names the page for the fonts
  std::list<Entry> entries_; // most recently used first
  std::function<std::uintptr_t(std::size_t)> page_textures_;
  std::size_t seen_evictions_ = 0;
  std::uint32_t next_serial_ = 1;
  int held_ = 0;
};

// The thread's editor fonts.
EditorFonts& editor_fonts();

// For its scope the toolkit's editors draw in `font`, with every character
// of `text` and of the keys typed in this frame ready (a stand-in of the
// running editor for a character past U+FFFF drawn as its original). Without an installed
// face the toolkit's own font stays.
class [[nodiscard]] EditorFontScope {
public:
  EditorFontScope(Font font, std::string_view text, EditorRows rows = EditorRows::family);
  ~EditorFontScope();
  EditorFontScope(const EditorFontScope&) = delete;
  EditorFontScope& operator=(const EditorFontScope&) = delete;

  // After the editor ran (a paste, an undo): characters it shows now that
  // the font lacked are added, and another frame is asked for to show them.
  // The glyphs it drew into the window are put on whole pixels.
  void cover(std::string_view text);

private:
  ImFont* font_ = nullptr;
  ImDrawList* list_ = nullptr;
  int first_vertex_ = 0;
};

// The toolkit starts a line of text on a whole point, which under a zoom
// is not a whole pixel; the editor page is sampled texel for pixel, so each
// glyph the toolkit drew into `list` from `first_vertex` on is moved to the
// nearest whole pixel, as the widgets place their own glyphs.
void snap_glyphs(ImDrawList& list, int first_vertex);

} // namespace tov::winui
