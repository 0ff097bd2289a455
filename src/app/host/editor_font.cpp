#include "app/host/editor_font.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include <unicode/utf8.h>

#include "app/host/frame_request.hpp"
#include "app/host/wide_chars.hpp"
#include "app/text/raster.hpp"

namespace tov::winui {

struct EditorFonts::Entry {
  std::string family;
  float size = 0;  // points, whole
  float scale = 1; // pixels per point
  EditorRows rows = EditorRows::family;
  std::uint32_t serial = 0;     // keys its glyphs on the page; 0 before the first fill
  std::uint64_t generation = 0; // of the widgets' fonts it was filled from
  float ascent = 0;             // points, whole
  ImFont font;
  std::map<ImWchar, char32_t> drawn_as; // glyphs drawn as another character
};

namespace {

constexpr std::size_t k_max_fonts = 4;
// Faces count from 1: face 0 keys the page's own texels.
constexpr std::uint32_t k_special_face = 0;
constexpr text::GlyphKey k_white_key{k_special_face, 1, 0};
constexpr text::GlyphKey k_lines_key{k_special_face, 2, 0};
// Always there: the space, the password mask, the toolkit's fallback and the
// replacement it shows for characters past its 16-bit range.
constexpr char32_t k_basics[] = {U' ', U'*', U'?', U'\uFFFD'};

text::GlyphBitmap solid(int width, int height) {
  return {width, height, 0, 0, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height), 255)};
}

// The toolkit's baked lines: row n holds a solid run n texels wide in its
// middle, with empty texels on either side.
constexpr int k_lines_width = IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 2;
constexpr int k_lines_height = IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 1;
int line_pad(int n) {
  return (k_lines_width - n) / 2;
}
text::GlyphBitmap line_rows() {
  text::GlyphBitmap rows = solid(k_lines_width, k_lines_height);
  std::ranges::fill(rows.coverage, std::uint8_t(0));
  for (int n = 0; n < k_lines_height; ++n)
    std::fill_n(rows.coverage.begin() + n * k_lines_width + line_pad(n), n, std::uint8_t(255));
  return rows;
}

// The character laid out alone, all its glyphs (a font may draw one
// character with several) in one bitmap from its pen at the baseline.
std::optional<text::GlyphBitmap> char_bitmap(const text::LineLayout& line, int size_px) {
  struct Part {
    text::GlyphBitmap bitmap;
    int x = 0;
    int y = 0; // top edge, down from the baseline
  };
  std::vector<Part> parts;
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  for (const text::PlacedGlyph& glyph : line.glyphs) {
    auto bitmap = text::rasterize(*line.faces[glyph.face], glyph.glyph, size_px);
    if (!bitmap || bitmap->width == 0 || bitmap->height == 0)
      continue;
    Part part{std::move(*bitmap), 0, 0};
    part.x = int(std::lround(glyph.x)) + part.bitmap.left;
    part.y = -(int(std::lround(glyph.y)) + part.bitmap.top);
    x0 = std::min(x0, part.x);
    y0 = std::min(y0, part.y);
    x1 = std::max(x1, part.x + part.bitmap.width);
    y1 = std::max(y1, part.y + part.bitmap.height);
    parts.push_back(std::move(part));
  }
  if (parts.empty())
    return text::GlyphBitmap{};
  if (parts.size() == 1)
    return std::move(parts.front().bitmap);
  text::GlyphBitmap out = solid(x1 - x0, y1 - y0);
  std::ranges::fill(out.coverage, std::uint8_t(0));
  out.left = x0;
  out.top = -y0;
  for (const Part& part : parts)
    for (int row = 0; row < part.bitmap.height; ++row)
      for (int col = 0; col < part.bitmap.width; ++col) {
        std::uint8_t& to = out.coverage[std::size_t(part.y - y0 + row) * std::size_t(out.width) +
                                        std::size_t(part.x - x0 + col)];
        to = std::max(
            to, part.bitmap.coverage[std::size_t(row) * std::size_t(part.bitmap.width) + std::size_t(col)]);
      }
  return out;
}

std::string utf8_of(char32_t c) {
  char bytes[4];
  std::int32_t length = 0;
  UBool error = false;
  U8_APPEND(bytes, length, 4, UChar32(c), error);
  return error ? std::string() : std::string(bytes, std::size_t(length));
}

// What the toolkit draws for a character: it keeps 16-bit characters.
ImWchar as_toolkit(char32_t c) {
  return c > IM_UNICODE_CODEPOINT_MAX ? ImWchar(IM_UNICODE_CODEPOINT_INVALID) : ImWchar(c);
}

bool drawn(char32_t c) {
  return c >= 0x20 && c != 0x7F && !(c >= 0xD800 && c <= 0xDFFF);
}

// One page: a font names one texture.
text::AtlasConfig one_page(text::AtlasConfig page) {
  page.max_pages = 1;
  return page;
}

// The metrics the editor's rows take, in points at `size`.
text::LineMetrics row_metrics(std::string_view family, float size, EditorRows rows) {
  const text::LineMetrics chain = fonts().metrics(family, size);
  if (rows == EditorRows::family)
    return chain;
  // The letters of the Latin script, which addresses, file types and most
  // typed text are in; lines drawn shaped are measured by the family.
  auto line = fonts().layout(family, size, text::Direction::ltr, "x");
  if (!line || (*line)->glyphs.empty())
    return chain;
  const text::LineMetrics letters = (*line)->faces[(*line)->glyphs.front().face]->metrics(size);
  return letters.ascent > 0 ? letters : chain;
}

} // namespace

EditorFonts::EditorFonts(text::AtlasConfig page) : atlas_(one_page(page)) {
  container_.TexWidth = atlas_.page_width();
  container_.TexHeight = atlas_.page_height();
  container_.TexUvScale = ImVec2(1.0F / float(container_.TexWidth), 1.0F / float(container_.TexHeight));
  container_.TexGlyphPadding = 1;
  place_specials();
}

EditorFonts::~EditorFonts() = default;

void EditorFonts::place_specials() {
  auto white = atlas_.insert(k_white_key, solid(3, 3));
  auto lines = atlas_.insert(k_lines_key, line_rows());
  if (!white || !lines)
    return;
  const ImVec2 uv = container_.TexUvScale;
  container_.TexUvWhitePixel = ImVec2((float(white->x) + 1.5F) * uv.x, (float(white->y) + 1.5F) * uv.y);
  for (int n = 0; n < k_lines_height; ++n) {
    const float u0 = float(lines->x + line_pad(n) - 1) * uv.x;
    const float u1 = float(lines->x + line_pad(n) + n + 1) * uv.x;
    const float v = (float(lines->y + n) + 0.5F) * uv.y;
    container_.TexUvLines[n] = ImVec4(u0, v, u1, v);
  }
  seen_evictions_ = atlas_.evictions();
}

ImFont* EditorFonts::get(Font font, float scale, EditorRows rows) {
  const float size = std::max(1.0F, std::round(font.size));
  scale = scale > 0 ? scale : 1;
  auto it = std::ranges::find_if(entries_, [&](const Entry& e) {
    return e.family == font.family && e.size == size && e.scale == scale && e.rows == rows;
  });
  if (!(fonts().metrics(font.family, size).ascent > 0))
    return nullptr;
  if (it != entries_.end()) {
    entries_.splice(entries_.begin(), entries_, it);
  } else {
    if (held_ == 0)
      while (entries_.size() >= k_max_fonts)
        entries_.pop_back();
    Entry& entry = entries_.emplace_front();
    entry.family = std::string(font.family);
    entry.size = size;
    entry.scale = scale;
    entry.rows = rows;
    entry.font.FallbackChar = ImWchar('?');
    entry.font.ContainerAtlas = &container_;
  }
  Entry& entry = entries_.front();
  // New fonts, or the family's faces changed with the language or theme.
  if (entry.serial == 0 || entry.generation != fonts().generation()) {
    entry.generation = fonts().generation();
    entry.serial = next_serial_++; // the old glyphs on the page are not this font's
    // As the widgets' own lines: rows of whole points, the baseline a whole
    // ascent below the row's top.
    const text::LineMetrics metrics = row_metrics(entry.family, size, rows);
    entry.ascent = std::ceil(metrics.ascent);
    entry.font.FontSize = std::max(std::ceil(metrics.line_height), entry.ascent + std::ceil(metrics.descent));
    entry.font.Ascent = entry.ascent;
    entry.font.Descent = entry.ascent - entry.font.FontSize;
    forget_glyphs(entry);
    add_basics(entry);
  }
  if (atlas_.texture_id(0) == 0 && page_textures_)
    atlas_.set_texture_id(0, page_textures_(0));
  container_.TexID = reinterpret_cast<ImTextureID>(atlas_.texture_id(0));
  return &entries_.front().font;
}

void EditorFonts::add_basics(Entry& entry) {
  for (const char32_t c : k_basics)
    (void)add_char(entry, c, c);
  // The toolkit needs its fallback whatever happens: an empty one then.
  if (std::ranges::none_of(entry.font.Glyphs, [](const ImFontGlyph& g) { return g.Codepoint == '?'; }))
    entry.font.AddGlyph(nullptr, ImWchar('?'), 0, 0, 0, 0, 0, 0, 0, 0, std::round(entry.size / 2));
  finish(entry);
}

void EditorFonts::finish(Entry& entry) {
  entry.font.BuildLookupTable();
}

// Every font forgets its glyphs: the page was emptied to make room.
void EditorFonts::start_over() {
  place_specials();
  for (Entry& entry : entries_) {
    forget_glyphs(entry);
    add_basics(entry);
  }
}

void EditorFonts::forget_glyphs(Entry& entry) {
  entry.font.Glyphs.clear();
  entry.font.IndexAdvanceX.clear();
  entry.font.IndexLookup.clear();
  entry.font.FallbackGlyph = nullptr;
  entry.font.MetricsTotalSurface = 0;
  entry.drawn_as.clear();
}

bool EditorFonts::add_char(Entry& entry, char32_t c, char32_t shown) {
  const auto size_px = std::uint32_t(std::max(1.0F, std::round(entry.size * entry.scale)));
  auto line = fonts().layout(entry.family, float(size_px), text::Direction::ltr, utf8_of(shown));
  if (!line)
    return false;
  auto bitmap = char_bitmap(**line, int(size_px));
  if (!bitmap)
    return false;
  const text::GlyphKey key{entry.serial, std::uint32_t(shown), size_px};
  auto slot = atlas_.insert(key, *bitmap);
  if (!slot)
    return false;
  if (atlas_.evictions() != seen_evictions_) {
    start_over(); // the fonts hold this character no longer either
    slot = atlas_.insert(key, *bitmap);
    if (!slot)
      return false;
  }
  ImFont& font = entry.font;
  // The lookup table's tab goes last; it is made again.
  if (!font.Glyphs.empty() && font.Glyphs.back().Codepoint == '\t')
    font.Glyphs.pop_back();
  // A stand-in drawn for another editor's original before.
  for (int i = 0; i < font.Glyphs.Size; ++i)
    if (font.Glyphs[i].Codepoint == ImWchar(c)) {
      font.Glyphs.erase(font.Glyphs.begin() + i);
      break;
    }
  if (shown != c)
    entry.drawn_as[ImWchar(c)] = shown;
  else
    entry.drawn_as.erase(ImWchar(c));
  const float s = entry.scale;
  const float x0 = float(slot->left) / s;
  const float y0 = entry.ascent - float(slot->top) / s;
  const ImVec2 uv = container_.TexUvScale;
  font.AddGlyph(nullptr, ImWchar(c), x0, y0, x0 + float(slot->width) / s, y0 + float(slot->height) / s,
                float(slot->x) * uv.x, float(slot->y) * uv.y, float(slot->x + slot->width) * uv.x,
                float(slot->y + slot->height) * uv.y, std::round((*line)->advance) / s);
  return true;
}

bool EditorFonts::cover(ImFont& font, const ImWchar* chars, int count) {
  auto it = std::ranges::find_if(entries_, [&](const Entry& e) { return &e.font == &font; });
  if (it == entries_.end())
    return false;
  bool added = false;
  std::vector<ImWchar> done;
  for (int i = 0; i < count; ++i) {
    const ImWchar c = chars[i];
    if (!drawn(c) || std::ranges::find(done, c) != done.end())
      continue;
    const char32_t shown = drawn_char(c);
    const auto was = it->drawn_as.find(c);
    if (font.FindGlyphNoFallback(c) != nullptr &&
        (was == it->drawn_as.end() ? char32_t(c) : was->second) == shown)
      continue;
    done.push_back(c);
    added = add_char(*it, c, shown) || added;
  }
  if (added)
    finish(*it);
  return added;
}

bool EditorFonts::cover(ImFont& font, std::string_view utf8) {
  std::vector<ImWchar> missing;
  const auto length = std::int32_t(std::min<std::size_t>(utf8.size(), INT32_MAX));
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(utf8.data(), i, length, c);
    const ImWchar shown = c < 0 ? ImWchar(IM_UNICODE_CODEPOINT_INVALID) : as_toolkit(char32_t(c));
    // A private-use character may be another editor's stand-in.
    const bool stand_in = shown >= 0xE000 && shown <= 0xF8FF;
    if (drawn(shown) && (font.FindGlyphNoFallback(shown) == nullptr || stand_in) &&
        std::ranges::find(missing, shown) == missing.end())
      missing.push_back(shown);
  }
  return !missing.empty() && cover(font, missing.data(), int(missing.size()));
}

EditorFonts& editor_fonts() {
  thread_local std::unique_ptr<EditorFonts> t_fonts = std::make_unique<EditorFonts>();
  return *t_fonts;
}

EditorFontScope::EditorFontScope(Font font, std::string_view text, EditorRows rows) {
  ImGuiIO& io = ImGui::GetIO();
  EditorFonts& all = editor_fonts();
  font_ = all.get(font, io.DisplayFramebufferScale.x, rows);
  if (!font_)
    return;
  (void)all.cover(*font_, text);
  (void)all.cover(*font_, io.InputQueueCharacters.Data, io.InputQueueCharacters.Size);
  all.hold();
  ImGui::PushFont(font_);
  list_ = ImGui::GetWindowDrawList();
  first_vertex_ = list_->VtxBuffer.Size;
}

EditorFontScope::~EditorFontScope() {
  if (!font_)
    return;
  ImGui::PopFont();
  editor_fonts().release();
}

void EditorFontScope::cover(std::string_view text) {
  if (!font_)
    return;
  if (editor_fonts().cover(*font_, text))
    request_frame_within(std::chrono::milliseconds(0));
  snap_glyphs(*list_, first_vertex_);
}

void snap_glyphs(ImDrawList& list, int first_vertex) {
  const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
  if (!(scale > 0))
    return;
  const auto snap = [scale](float v) { return std::round(v * scale) / scale; };
  ImDrawVert* v = list.VtxBuffer.Data;
  const int end = list.VtxBuffer.Size;
  // A glyph is four corners clockwise from its top left, its texture
  // coordinates spanning texels (a filled shape samples the white texel).
  for (int i = std::max(first_vertex, 0); i + 3 < end;) {
    const ImDrawVert* q = v + i;
    const bool glyph = q[0].pos.y == q[1].pos.y && q[1].pos.x == q[2].pos.x && q[2].pos.y == q[3].pos.y &&
                       q[3].pos.x == q[0].pos.x && q[0].uv.y == q[1].uv.y && q[1].uv.x == q[2].uv.x &&
                       q[2].uv.y == q[3].uv.y && q[3].uv.x == q[0].uv.x && q[0].uv.x != q[1].uv.x &&
                       q[0].uv.y != q[3].uv.y;
    if (!glyph) {
      ++i;
      continue;
    }
    const float dx = snap(q[0].pos.x) - q[0].pos.x;
    const float dy = snap(q[0].pos.y) - q[0].pos.y;
    for (int k = 0; k < 4; ++k) {
      v[i + k].pos.x += dx;
      v[i + k].pos.y += dy;
    }
    i += 4;
  }
}

} // namespace tov::winui
