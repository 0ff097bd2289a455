#include "app/winui/shaped_edit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include <imgui_internal.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "app/host/fonts.hpp"
#include "app/host/frame_request.hpp"
#include "app/host/viewport.hpp"
#include "app/winui/text.hpp"

namespace tov::winui {
namespace {

// Per editor, in the toolkit's memory: how far its line is scrolled, and
// the caret a click put between two characters with the side it chose.
ImGuiID scroll_slot(ImGuiID editor) {
  return ImHashStr("shaped-scroll", 0, editor);
}
ImGuiID clicked_caret_slot(ImGuiID editor) {
  return ImHashStr("shaped-caret", 0, editor);
}
ImGuiID clicked_side_slot(ImGuiID editor) {
  return ImHashStr("shaped-side", 0, editor);
}

// The editor took a click or a drag at its own idea of where the
// characters are: then it goes to the character seen under the pointer.
bool pointer_took(const ImGuiInputTextState& state, bool hovered) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool click = io.MouseClicked[0] && hovered && !state.SelectedAllMouseLock;
  const bool drag = !io.MouseClicked[0] && io.MouseDown[0] && !state.SelectedAllMouseLock &&
                    (io.MouseDelta.x != 0 || io.MouseDelta.y != 0);
  return click || drag;
}

// The caret where the click or the drag landed; a drag (or a click the
// editor took as extending) keeps the anchor.
void land(ImGuiID editor, ImGuiInputTextState& state, int caret, CaretSide side) {
  const bool extend = !ImGui::GetIO().MouseClicked[0] || state.HasSelection();
  state.Stb.cursor = state.Stb.select_end = caret;
  if (!extend)
    state.Stb.select_start = caret;
  state.Stb.has_preferred_x = 0;
  ImGuiStorage& memory = *ImGui::GetStateStorage();
  memory.SetInt(clicked_caret_slot(editor), caret);
  memory.SetInt(clicked_side_slot(editor), int(side));
}

// The side a click chose while the caret stays where it put it.
CaretSide caret_side(ImGuiID editor, const ImGuiInputTextState& state) {
  ImGuiStorage& memory = *ImGui::GetStateStorage();
  if (memory.GetInt(clicked_caret_slot(editor), -1) == state.Stb.cursor)
    return CaretSide(memory.GetInt(clicked_side_slot(editor), 0));
  memory.SetInt(clicked_caret_slot(editor), -1); // moved since: the side is the rule's again
  return CaretSide::automatic;
}

// The caret as the toolkit's own: a line of the row's height.
void draw_caret(ImDrawList& painter, const ImGuiInputTextState& state, float x, float top, float row,
                theme::Color ink) {
  x = std::floor(x);
  if (caret_shown(state))
    painter.AddLine(ImVec2(x, top + 0.5F), ImVec2(x, top + row - 1.5F), to_imgui(ink));
  ImGui::GetCurrentContext()->PlatformImePos = ImVec2(x - 1, top);
}

// The toolkit's blink: shown while its clock is at most 0, then for 0.8 s
// of every 1.2 s.
constexpr float k_blink_period = 1.20F;
constexpr float k_blink_shown = 0.80F;

bool blink_shown(float clock) {
  return clock <= 0 || std::fmod(clock, k_blink_period) <= k_blink_shown;
}

// Seconds from `clock` to the blink's next change.
float to_next_blink(float clock) {
  if (clock <= 0)
    return k_blink_shown - clock;
  const float phase = std::fmod(clock, k_blink_period);
  return phase <= k_blink_shown ? k_blink_shown - phase : k_blink_period - phase;
}

ImGuiID caret_held_slot(ImGuiID editor) {
  return ImHashStr("caret-held", 0, editor);
}

bool lays_out(std::string_view line, bool rtl_region) {
  const Font font = dialog_font();
  return fonts()
      .layout(font.family, std::max(1.0F, std::round(font.size)), box_direction(line, rtl_region), line)
      .has_value();
}

bool typed_needs_shaping() {
  // What is typed in this frame shows in it: a first Hebrew letter too.
  return std::ranges::any_of(ImGui::GetIO().InputQueueCharacters,
                             [](ImWchar c) { return needs_shaping(char32_t(c)); });
}

} // namespace

bool needs_shaping(char32_t c) {
  if (c < 0x80)
    return false;
  switch (u_charDirection(UChar32(c))) {
  case U_RIGHT_TO_LEFT:
  case U_RIGHT_TO_LEFT_ARABIC:
  case U_RIGHT_TO_LEFT_EMBEDDING:
  case U_RIGHT_TO_LEFT_OVERRIDE:
  case U_RIGHT_TO_LEFT_ISOLATE:
    return true;
  default:
    break;
  }
  switch (u_charType(UChar32(c))) {
  case U_NON_SPACING_MARK:
  case U_COMBINING_SPACING_MARK:
  case U_ENCLOSING_MARK:
    return true;
  default:
    break;
  }
  switch (u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_TYPE)) {
  case U_JT_DUAL_JOINING:
  case U_JT_LEFT_JOINING:
  case U_JT_RIGHT_JOINING:
  case U_JT_JOIN_CAUSING:
    return true;
  default:
    break;
  }
  switch (u_getIntPropertyValue(UChar32(c), UCHAR_HANGUL_SYLLABLE_TYPE)) {
  case U_HST_LEADING_JAMO:
  case U_HST_VOWEL_JAMO:
  case U_HST_TRAILING_JAMO:
    return true;
  default:
    return false;
  }
}

bool needs_shaping(std::string_view text) {
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return false;
  const auto length = std::int32_t(std::min<std::size_t>(text.size(), INT32_MAX));
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, length, c);
    if (c >= 0 && needs_shaping(char32_t(c)))
      return true;
  }
  return false;
}

text::Direction box_direction(std::string_view text, bool rtl_region) {
  if (rtl_region)
    return text::Direction::rtl;
  auto line = text::to_utf16(text);
  if (!line || line->size() > std::size_t(INT32_MAX))
    return text::Direction::ltr;
  return ubidi_getBaseDirection(reinterpret_cast<const UChar*>(line->data()), std::int32_t(line->size())) ==
                 UBIDI_RTL
             ? text::Direction::rtl
             : text::Direction::ltr;
}

CaretMap::CaretMap(const text::LineLayout& line, std::string_view text)
    : rtl_(line.direction == text::Direction::rtl), width_(line.advance) {
  auto units = text::to_utf16(text);
  if (!units)
    return;
  // Where each character starts in the UTF-16 text the clusters count in.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < units->size();) {
    starts.push_back(i);
    U16_FWD_1(units->data(), i, units->size());
  }
  chars_.resize(starts.size());
  const auto char_at = [&](std::size_t unit) {
    const auto after = std::ranges::upper_bound(starts, unit);
    return after == starts.begin() ? std::size_t(0) : std::size_t(after - starts.begin() - 1);
  };
  if (auto runs = text::visual_runs(*units, line.direction))
    for (const text::VisualRun& run : *runs)
      for (std::size_t i = char_at(run.begin); i < chars_.size() && starts[i] < run.end; ++i)
        chars_[i].rtl = run.direction == text::Direction::rtl;

  // The span each cluster's glyphs take, by the pen.
  struct Span {
    float left = std::numeric_limits<float>::max();
    float right = std::numeric_limits<float>::lowest();
  };
  std::map<std::uint32_t, Span> clusters;
  float pen = 0;
  for (const text::PlacedGlyph& glyph : line.glyphs) {
    Span& span = clusters[glyph.cluster];
    span.left = std::min(span.left, pen);
    span.right = std::max(span.right, pen + std::max(glyph.advance, 0.0F));
    pen += glyph.advance;
  }
  // A cluster of several characters (a ligature, a letter with its marks)
  // is shared out evenly among them in their reading order.
  for (auto it = clusters.begin(); it != clusters.end(); ++it) {
    const std::size_t first = char_at(it->first);
    const auto next = std::next(it);
    const std::size_t last = next == clusters.end() ? chars_.size() : char_at(next->first);
    if (last <= first)
      continue;
    const Span span = it->second;
    const float share = (span.right - span.left) / float(last - first);
    for (std::size_t i = first; i < last; ++i) {
      const float into = float(i - first) * share;
      Char& c = chars_[i];
      c.left = chars_[first].rtl ? span.right - into - share : span.left + into;
      c.right = c.left + share;
    }
  }
}

float CaretMap::caret_x(int caret, CaretSide side) const {
  const int n = int(chars_.size());
  if (n == 0)
    return 0;
  caret = std::clamp(caret, 0, n);
  if (caret == 0)
    return start_edge(0);
  const auto before = std::size_t(caret - 1);
  if (caret == n)
    return end_edge(before);
  const auto after = std::size_t(caret);
  switch (side) {
  case CaretSide::before_next:
    return start_edge(after);
  case CaretSide::after_previous:
    return end_edge(before);
  case CaretSide::automatic:
    break;
  }
  // Where the directions change the two edges lie apart: the caret goes
  // with the character that runs in the line's own direction.
  if (chars_[before].rtl == chars_[after].rtl || chars_[before].rtl == rtl_)
    return end_edge(before);
  return start_edge(after);
}

CaretMap::Hit CaretMap::hit(float x) const {
  if (chars_.empty())
    return {};
  std::size_t best = 0;
  float best_distance = std::numeric_limits<float>::max();
  for (std::size_t i = 0; i < chars_.size(); ++i) {
    const Char& c = chars_[i];
    if (!(c.right > c.left))
      continue;
    const float distance = x < c.left ? c.left - x : x >= c.right ? x - c.right : 0;
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  const Char& c = chars_[best];
  const float middle = (c.left + c.right) / 2;
  const bool start_half = c.rtl ? x >= middle : x < middle;
  if (start_half)
    return {int(best), CaretSide::before_next};
  return {int(best + 1), CaretSide::after_previous};
}

std::vector<std::pair<float, float>> CaretMap::spans(int from, int to) const {
  const int n = int(chars_.size());
  from = std::clamp(from, 0, n);
  to = std::clamp(to, 0, n);
  std::vector<std::pair<float, float>> boxes;
  for (int i = std::min(from, to); i < std::max(from, to); ++i)
    if (chars_[std::size_t(i)].right > chars_[std::size_t(i)].left)
      boxes.emplace_back(chars_[std::size_t(i)].left, chars_[std::size_t(i)].right);
  std::ranges::sort(boxes);
  std::vector<std::pair<float, float>> out;
  for (const auto& box : boxes) {
    if (!out.empty() && box.first <= out.back().second + 0.01F)
      out.back().second = std::max(out.back().second, box.second);
    else
      out.push_back(box);
  }
  return out;
}

bool draws_shaped(std::string_view true_text, bool password, bool rtl_region) {
  if (password || (!typed_needs_shaping() && !needs_shaping(true_text)))
    return false;
  return lays_out(true_text, rtl_region);
}

bool draws_shaped_lines(std::string_view true_text, bool rtl_region) {
  // A carriage return is a character of the editor that no line shows.
  if (true_text.find('\r') != std::string_view::npos || (!typed_needs_shaping() && !needs_shaping(true_text)))
    return false;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(true_text.find('\n', start), true_text.size());
    if (!lays_out(true_text.substr(start, end - start), rtl_region))
      return false;
    if (end == true_text.size())
      return true;
    start = end + 1;
  }
}

HiddenEditorInk::HiddenEditorInk() {
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, IM_COL32(0, 0, 0, 0));
}

HiddenEditorInk::~HiddenEditorInk() {
  ImGui::PopStyleColor(2);
}

void draw_shaped_line(ImGuiID editor, Rect area, std::string_view true_text, theme::Color ink,
                      bool align_right, bool rtl_region, bool hovered) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiIO& io = g.IO;
  ImGuiStorage& memory = *ImGui::GetStateStorage();
  const text::Direction direction = box_direction(true_text, rtl_region);
  const LaidText laid = layout_text_in(dialog_font(), true_text, direction);
  if (!true_text.empty() && (laid.rows.empty() || laid.rows.front()->glyphs.empty()))
    request_frame_within(std::chrono::milliseconds(0)); // not laid out: the plain editor next frame
  const text::LineLayout no_line;
  const CaretMap map(laid.rows.empty() ? no_line : *laid.rows.front(), true_text);

  // Room for the caret after the line's end, as the toolkit's editor keeps.
  const float needed = map.width() + 2;
  const float most = std::max(0.0F, std::floor(needed - area.width()));
  const float start = direction == text::Direction::rtl ? most : 0;
  ImGuiInputTextState* state = g.ActiveId == editor ? ImGui::GetInputTextState(editor) : nullptr;
  // Not being edited, a line shows from its logical start.
  float scroll = std::clamp(state ? memory.GetFloat(scroll_slot(editor), start) : start, 0.0F, most);
  const auto origin_at = [&](float s) {
    if (most <= 0)
      return std::round(align_right ? area.right - needed : area.left);
    return area.left - s;
  };
  float origin = origin_at(scroll);

  float caret = 0;
  if (state) {
    if (pointer_took(*state, hovered)) {
      const CaretMap::Hit hit = map.hit(io.MousePos.x - origin);
      land(editor, *state, hit.caret, hit.side);
    }
    const CaretSide side = caret_side(editor, *state);
    caret = map.caret_x(state->Stb.cursor, side);
    // A caret that leaves the view brings it a quarter of its width along.
    const float step = std::floor(area.width() * 0.25F);
    if (caret < scroll)
      scroll = std::max(0.0F, caret - step);
    else if (caret - area.width() >= scroll)
      scroll = caret - area.width() + step;
    scroll = std::clamp(std::floor(scroll), 0.0F, most);
    origin = origin_at(scroll);
  }
  memory.SetFloat(scroll_slot(editor), scroll);

  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const float line = laid.line_height > 0 ? laid.line_height : ImGui::GetFontSize();
  painter.PushClipRect(ImVec2(area.left, area.top), ImVec2(area.right, area.top + line), true);
  // Fills and the caret sample the editor font's page, as the toolkit's own.
  painter.PushTextureID(ImGui::GetFont()->ContainerAtlas->TexID);
  if (state && state->HasSelection()) {
    const ImU32 fill = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
    for (const auto& [left, right] : map.spans(state->Stb.select_start, state->Stb.select_end))
      painter.AddRectFilled(ImVec2(origin + left, area.top - 1), ImVec2(origin + right, area.top + line + 2),
                            fill);
  }
  if (!laid.rows.empty())
    paint_glyphs(painter, origin, area.top, laid, ink);
  if (state)
    draw_caret(painter, *state, origin + caret, area.top, line, ink);
  painter.PopTextureID();
  painter.PopClipRect();
}

void draw_shaped_lines(ImGuiID editor, ImDrawList& painter, Rect clip, ImVec2 origin, float row, float width,
                       std::string_view true_text, theme::Color ink, bool rtl_region, bool hovered) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiIO& io = g.IO;
  const Font font = dialog_font();
  struct Line {
    LaidText laid;
    CaretMap map;
    int first = 0; // the editor's index of its first character
    float x = 0;   // its left end
  };
  std::vector<Line> lines;
  const text::LineLayout no_line;
  int first = 0;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(true_text.find('\n', start), true_text.size());
    const std::string_view text = true_text.substr(start, end - start);
    LaidText laid = layout_text_in(font, text, box_direction(text, rtl_region));
    CaretMap map(laid.rows.empty() ? no_line : *laid.rows.front(), text);
    // In a right-to-left region each line ends at the right, with room for
    // the caret.
    const float x = rtl_region ? std::round(origin.x + width - map.width() - 2) : origin.x;
    const int count = int(map.size());
    lines.push_back({std::move(laid), std::move(map), first, x});
    first += count + 1;
    if (end == true_text.size())
      break;
    start = end + 1;
  }
  const auto top_of = [&](std::size_t i) { return origin.y + float(i) * row; };

  ImGuiInputTextState* state = g.ActiveId == editor ? ImGui::GetInputTextState(editor) : nullptr;
  if (state && pointer_took(*state, hovered)) {
    const float down = std::floor((io.MousePos.y - origin.y) / row);
    const auto i = std::size_t(std::clamp(down, 0.0F, float(lines.size() - 1)));
    const CaretMap::Hit hit = lines[i].map.hit(io.MousePos.x - lines[i].x);
    land(editor, *state, lines[i].first + hit.caret, hit.side);
  }

  painter.PushClipRect(ImVec2(clip.left, clip.top), ImVec2(clip.right, clip.bottom), true);
  painter.PushTextureID(ImGui::GetFont()->ContainerAtlas->TexID);
  const int from = state ? std::min(state->Stb.select_start, state->Stb.select_end) : 0;
  const int to = state ? std::max(state->Stb.select_start, state->Stb.select_end) : 0;
  const ImU32 fill = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
  // A selected line break shows as a sliver at its line's end.
  const float sliver = std::max(1.0F, std::floor(layout_text(font, " ") / 2));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    const float top = top_of(i);
    const int count = int(line.map.size());
    if (from < to) {
      for (const auto& [left, right] : line.map.spans(from - line.first, to - line.first))
        painter.AddRectFilled(ImVec2(line.x + left, top), ImVec2(line.x + right, top + row), fill);
      const int feed = line.first + count;
      if (i + 1 < lines.size() && from <= feed && feed < to) {
        const bool rtl = !line.laid.rows.empty() && line.laid.rows.front()->direction == text::Direction::rtl;
        const float at = rtl ? std::max(line.x - sliver, clip.left) : line.x + line.map.width();
        painter.AddRectFilled(ImVec2(at, top), ImVec2(at + sliver, top + row), fill);
      }
    }
    if (!line.laid.rows.empty())
      paint_glyphs(painter, line.x, top, line.laid, ink);
    if (state && state->Stb.cursor >= line.first && state->Stb.cursor <= line.first + count) {
      const CaretSide side = caret_side(editor, *state);
      draw_caret(painter, *state, line.x + line.map.caret_x(state->Stb.cursor - line.first, side), top, row,
                 ink);
    }
  }
  painter.PopTextureID();
  painter.PopClipRect();
}

bool window_holds_keyboard() {
  if (!viewport::Viewport::in_frame())
    return true;
  viewport::NativeWindow* window = viewport::Viewport::framing();
  return !window || viewport::Viewport::has_focus(*window);
}

bool caret_shown(const ImGuiInputTextState& state) {
  return window_holds_keyboard() &&
         (!ImGui::GetIO().ConfigInputTextCursorBlink || blink_shown(state.CursorAnim));
}

void keep_caret_to_keyboard(ImGuiID editor) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiInputTextState* state = g.ActiveId == editor ? ImGui::GetInputTextState(editor) : nullptr;
  if (!state)
    return;
  ImGuiStorage& memory = *ImGui::GetStateStorage();
  const ImGuiID held = caret_held_slot(editor);
  if (!window_holds_keyboard()) {
    // The editor adds the frame's time to its clock before it looks: this
    // lands in the off phase, whatever the time.
    state->CursorAnim = 1.0F - g.IO.DeltaTime;
    memory.SetBool(held, true);
    return;
  }
  if (memory.GetBool(held, false)) {
    memory.SetBool(held, false);
    state->CursorAnimReset();
  }
  if (g.IO.ConfigInputTextCursorBlink) {
    const float after = to_next_blink(state->CursorAnim + g.IO.DeltaTime);
    request_frame_within(std::chrono::milliseconds(static_cast<long>(std::ceil(after * 1000))));
  }
}

} // namespace tov::winui
