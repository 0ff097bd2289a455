#include "app/winui/text.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <unicode/utf8.h>

#include "app/winui/fit_audit.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"

namespace tov::winui {
namespace {

// Whether the current language reads right to left, worked out again only
// when the language changes: the answer parses the language's code, and
// every line laid out asks for it.
bool language_rtl() {
  thread_local std::string code;
  thread_local bool rtl = false;
  thread_local bool known = false;
  const std::string_view now = i18n::current_language_code();
  if (!known || now != code) {
    code = std::string(now);
    rtl = i18n::is_rtl();
    known = true;
  }
  return rtl;
}

// Calls `each` with every line of the text (split at line feeds, a carriage
// return before one dropped); none for an empty text.
template <class Each> void for_each_line(std::string_view text, Each&& each) {
  std::size_t start = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    each(line);
    if (end == text.size())
      break;
    start = end + 1;
  }
}

// Half away from zero, as std::round.
float whole(float value) {
  return std::round(value);
}

// A line's layout. A line that is not UTF-8 (a file name or folder as the file
// system keeps it) is laid out with its bad bytes as U+FFFD, as the list and
// the program's answers show it, rather than drawn empty.
std::expected<std::shared_ptr<const text::LineLayout>, text::TextError>
line_layout(text::Fonts& all, const Font& font, float size, text::Direction direction,
            std::string_view line) {
  if (utf8::is_valid(line))
    return all.layout(font.family, size, direction, line);
  return all.layout(font.family, size, direction, utf8::sanitized(line));
}

std::string without_marks(std::string_view text) {
  std::string out(text);
  std::erase(out, '&');
  return out;
}

struct CaptionMemo {
  std::string text;
  Rect rect;
  int pass = -1;
};
thread_local std::unordered_map<ImGuiContext*, CaptionMemo> t_captions;

} // namespace

text::Direction reading_direction() {
  return language_rtl() ? text::Direction::rtl : text::Direction::ltr;
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text)
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

std::size_t char_offset(std::string_view text, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == n)
      return i;
  return text.size();
}

LaidText layout_text_dir(Font font, std::string_view text) {
  return layout_text_in(font, text, reading_direction());
}

LaidText layout_text_in(Font font, std::string_view text, text::Direction direction) {
  text::Fonts& all = fonts();
  LaidText laid;
  // Kept only for the fit audit, which names the texts it reports.
  if (fit_audit_on())
    laid.text = std::string(text);
  laid.size = std::max(1.0F, whole(font.size));
  const text::LineMetrics metrics = all.metrics(font.family, laid.size);
  laid.ascent = std::ceil(metrics.ascent);
  laid.line_height = std::max(std::ceil(metrics.line_height), laid.ascent + std::ceil(metrics.descent));
  for_each_line(text, [&](std::string_view line) {
    auto row = line_layout(all, font, laid.size, direction, line);
    // A line that cannot be laid out (no font) takes its row empty.
    laid.rows.push_back(row ? std::move(*row) : std::make_shared<const text::LineLayout>());
    laid.width = std::max(laid.width, laid.rows.back()->advance);
  });
  laid.height = float(laid.rows.size()) * laid.line_height;
  return laid;
}

float layout_text(Font font, std::string_view text) {
  // As layout_text_dir's width, without making the rows: measuring is most
  // of what cutting a text to its room does.
  text::Fonts& all = fonts();
  const float size = std::max(1.0F, whole(font.size));
  const text::Direction direction = reading_direction();
  float width = 0;
  for_each_line(text, [&](std::string_view line) {
    if (auto row = line_layout(all, font, size, direction, line))
      width = std::max(width, (*row)->advance);
  });
  return width;
}

Rect place_text(ImDrawList& painter, float x, float y, const LaidText& laid, theme::Color colour) {
  const float d = laid.rows.empty() ? 0 : laid.ascent;
  const float top = whole(y + 1 - d);
  const float left = whole(x);
  const Rect placed{left, top, left + laid.width, top + laid.height};
  audit_text(painter, placed, laid.text);
  paint_glyphs(painter, left, top, laid, colour);
  return placed;
}

void paint_glyphs(ImDrawList& painter, float left, float top, const LaidText& laid, theme::Color colour) {
  const float d = laid.rows.empty() ? 0 : laid.ascent;
  text::Fonts& all = fonts();
  const text::GlyphAtlas& atlas = all.atlas();
  const ImU32 col = to_imgui(colour);
  // Under a zoom (or a dense screen) the glyphs are drawn at the pixel size
  // they take, not stretched from the size in points.
  const float scale = ImGui::GetCurrentContext() && ImGui::GetIO().DisplayFramebufferScale.x > 0
                          ? ImGui::GetIO().DisplayFramebufferScale.x
                          : 1.0F;
  const auto size_px = std::uint32_t(std::max(1.0F, std::round(laid.size * scale)));
  std::uintptr_t pushed = 0;
  for (std::size_t r = 0; r < laid.rows.size(); ++r) {
    const text::LineLayout& row = *laid.rows[r];
    // A right-to-left row ends at the block's right edge.
    const float row_left = row.direction == text::Direction::rtl ? left + laid.width - row.advance : left;
    const float baseline = top + d + float(r) * laid.line_height;
    for (const text::PlacedGlyph& glyph : row.glyphs) {
      auto slot = all.glyph(*row.faces[glyph.face], glyph.glyph, size_px);
      if (!slot || slot->width == 0 || slot->height == 0)
        continue;
      const std::uintptr_t texture = all.texture(slot->page);
      if (texture == 0)
        continue; // no window to draw into: measuring only
      if (texture != pushed) {
        if (pushed != 0)
          painter.PopTextureID();
        painter.PushTextureID(reinterpret_cast<ImTextureID>(texture));
        pushed = texture;
      }
      const float gx = (std::round((row_left + glyph.x) * scale) + float(slot->left)) / scale;
      const float gy =
          (std::round(baseline * scale) - std::round(glyph.y * scale) - float(slot->top)) / scale;
      const float gw = float(slot->width) / scale;
      const float gh = float(slot->height) / scale;
      const float pw = float(atlas.page_width());
      const float ph = float(atlas.page_height());
      painter.PrimReserve(6, 4);
      painter.PrimRectUV(ImVec2(gx, gy), ImVec2(gx + gw, gy + gh),
                         ImVec2(float(slot->x) / pw, float(slot->y) / ph),
                         ImVec2(float(slot->x + slot->width) / pw, float(slot->y + slot->height) / ph), col);
    }
  }
  if (pushed != 0)
    painter.PopTextureID();
}

Rect paint_text(ImDrawList& painter, Font font, float x, float y, std::string_view text,
                theme::Color colour) {
  return paint_laid(painter, x, y, layout_text_dir(font, text), colour);
}

Rect paint_laid(ImDrawList& painter, float x, float y, const LaidText& laid, theme::Color colour) {
  x = whole(x);
  if (auto a = mirror_axis())
    x = *a - (x + laid.width);
  return place_text(painter, x, y, laid, colour);
}

Rect caption(ImDrawList& painter, float x, float y, std::string_view text, theme::Color colour) {
  const Rect rect = paint_text(painter, dialog_font(), x, y, text, colour);
  const std::string_view t = text::trim(text);
  if (!t.empty() && char_count(t) <= 80)
    t_captions[ImGui::GetCurrentContext()] = {std::string(t), rect, ImGui::GetFrameCount()};
  return rect;
}

std::optional<std::string> take_caption_label(Rect control) {
  const auto it = t_captions.find(ImGui::GetCurrentContext());
  if (it == t_captions.end() || it->second.pass != ImGui::GetFrameCount())
    return std::nullopt;
  const CaptionMemo& memo = it->second;
  float ws = control.left, we = control.right, cs = memo.rect.left, ce = memo.rect.right;
  if (auto a = mirror_axis()) {
    ws = *a - control.right;
    we = *a - control.left;
    cs = *a - memo.rect.right;
    ce = *a - memo.rect.left;
  }
  const bool same_row = ce <= ws + 4 && control.top < memo.rect.bottom && control.bottom > memo.rect.top;
  const bool above = memo.rect.bottom >= control.top - 24 && memo.rect.bottom <= control.top + 3 && we > cs;
  if (!same_row && !above)
    return std::nullopt;
  std::string_view label = memo.text;
  while (!label.empty() && label.back() == ':')
    label.remove_suffix(1);
  std::string out = without_marks(text::trim(label));
  t_captions.erase(it);
  return out;
}

float text_width(std::string_view english, float designed) {
  const float w = layout_text(dialog_font(), without_marks(i18n::tr(english)));
  const float need = std::ceil(4 + w + 12);
  return w > designed - 4 ? need : std::min(designed, need);
}

std::string_view widest_text(std::span<const std::string_view> english) {
  std::string_view best;
  float widest = 0;
  bool first = true;
  for (const std::string_view entry : english) {
    const float w = layout_text(dialog_font(), without_marks(i18n::tr(entry)));
    if (first || std::strong_order(w, widest) >= 0) {
      best = entry;
      widest = w;
      first = false;
    }
  }
  return best;
}

std::pair<float, float> after_label_x(float label_x, float control_x, std::string_view english_label) {
  const std::string_view translated = i18n::tr(english_label);
  if (translated == english_label)
    return {label_x, control_x};
  return {label_x, label_x + 16 + layout_text(dialog_font(), translated) + 2};
}

std::pair<float, float> access_key_span(Font font, std::string_view text, std::size_t key_index, float x) {
  const std::size_t key_at = char_offset(text, key_index);
  const std::size_t key_end = char_offset(text, key_index + 1);
  const std::string_view prefix = text.substr(0, key_at);
  const std::string_view key = text.substr(key_at, key_end - key_at);
  const float w_key = layout_text(font, key);
  if (!language_rtl()) {
    const float x0 = x + layout_text(font, prefix);
    return {x0, x0 + w_key - 1};
  }
  // The glyph order differs from the text order: find the key's own glyph.
  float x0 = x;
  float width = w_key;
  if (!key.empty()) {
    const LaidText laid = layout_text_dir(font, text);
    const text::LineLayout& row = *laid.rows.front();
    std::size_t skip = 0;
    for (std::size_t at = 0; (at = prefix.find(key, at)) != std::string_view::npos; at += key.size())
      ++skip;
    // Clusters are UTF-16 offsets of the characters the glyphs came from.
    const auto utf16_of = [&](std::size_t byte) {
      std::size_t units = 0;
      for (std::int32_t i = 0; i < std::int32_t(byte);) {
        UChar32 c = 0;
        U8_NEXT(text.data(), i, std::int32_t(text.size()), c);
        units += c < 0 ? 1 : U16_LENGTH(c);
      }
      return units;
    };
    std::vector<std::uint32_t> key_clusters;
    for (std::size_t at = 0; (at = text.find(key, at)) != std::string_view::npos; at += key.size())
      key_clusters.push_back(std::uint32_t(utf16_of(at)));
    for (std::size_t g = 0; g < row.glyphs.size(); ++g) {
      if (std::ranges::find(key_clusters, row.glyphs[g].cluster) == key_clusters.end())
        continue;
      if (skip > 0) {
        --skip;
        continue;
      }
      const float next = g + 1 < row.glyphs.size() ? row.glyphs[g + 1].x : row.advance;
      x0 = x + row.glyphs[g].x;
      width = std::max(1.0F, std::round(std::abs(next - row.glyphs[g].x)));
      break;
    }
  }
  return {x0, x0 + width - 1};
}

} // namespace tov::winui
