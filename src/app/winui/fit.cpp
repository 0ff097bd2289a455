#include "app/winui/fit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <imgui_internal.h>

#include "app/host/viewport.hpp"
#include "app/text/fontplan.hpp"
#include "app/theme/imgui_style.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/fit_audit.hpp"
#include "app/winui/item.hpp"
#include "app/winui/menu.hpp"
#include "app/winui/menu_window.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"

namespace tov::winui {
namespace {

// The largest k in 0..n whose candidate fits; a longer candidate is never
// narrower, so a binary search serves.
template <class Candidate>
std::string largest_fit(Font font, std::string_view text, float width, Candidate&& make) {
  std::size_t lo = 0;
  std::size_t hi = char_count(text);
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (layout_text(font, make(mid)) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return make(lo);
}

// Cuts made lately, so that a cut text drawn every frame (a list cell, a
// long caption) is measured once and not log2(n) times a frame. Keyed by
// the fonts' build, the font, the reading direction, the room and the text;
// forgotten whole when it grows past its bound.
class CutMemo {
public:
  template <class Make>
  const std::string& get(char kind, Font font, std::string_view text, float width, Make&& make) {
    key_.clear();
    const std::uint64_t generation = fonts().generation();
    const auto direction = static_cast<char>(reading_direction());
    key_.push_back(kind);
    key_.push_back(direction);
    key_.append(reinterpret_cast<const char*>(&generation), sizeof generation);
    key_.append(reinterpret_cast<const char*>(&font.size), sizeof font.size);
    key_.append(reinterpret_cast<const char*>(&width), sizeof width);
    key_.append(font.family).push_back('\0');
    key_.append(text);
    if (auto at = cuts_.find(key_); at != cuts_.end())
      return at->second;
    if (cuts_.size() >= k_bound)
      cuts_.clear();
    return cuts_.emplace(key_, make()).first->second;
  }

private:
  static constexpr std::size_t k_bound = 2048;
  std::string key_; // reused: a hit allocates nothing
  std::unordered_map<std::string, std::string> cuts_;
};

CutMemo& cut_memo() {
  thread_local CutMemo memo;
  return memo;
}

ImGuiID mix(ImGuiID seed, std::string_view text) {
  return ImHashStr(text.data(), text.size(), seed);
}
ImGuiID mix(ImGuiID seed, std::uint64_t number) {
  return ImHashData(&number, sizeof number, seed);
}

// A hover-only region: no click, no focus, only the hover text.
void tip_region(ImGuiID id, Rect rect, std::string_view full) {
  const ImRect bb(rect.left, rect.top, rect.right, rect.bottom);
  winui::add_item(bb, id, nullptr, ImGuiItemFlags_NoNav);
  // A text on a control that takes the pointer (a list's row, drawn first)
  // shows whole over it too: the control keeps the hover and the clicks.
  const bool over = ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(bb.Min, bb.Max);
  if (ImGui::ItemHoverable(bb, id) || over)
    text_tooltip(full);
}

ImGuiID window_id() {
  return ImGui::GetCurrentWindow()->ID;
}

} // namespace

std::string elide_to_width(Font font, std::string_view text, float width) {
  if (layout_text(font, text) <= width)
    return std::string(text);
  std::string cut = cut_memo().get('e', font, text, width, [&] {
    return largest_fit(font, text, width, [&](std::size_t k) {
      return std::string(text.substr(0, char_offset(text, k))).append(k_ellipsis);
    });
  });
  audit_shortened(cut, text);
  return cut;
}

std::string elide_middle_candidate(std::string_view text, std::size_t keep) {
  const std::size_t head = 2 * keep / 5;
  const std::size_t n = char_count(text);
  const std::size_t tail = std::min(keep - head, n);
  return std::string(text.substr(0, char_offset(text, head)))
      .append(k_ellipsis)
      .append(text.substr(char_offset(text, n - tail)));
}

std::string elide_middle(Font font, std::string_view text, float width) {
  if (layout_text(font, text) <= width)
    return std::string(text);
  std::string cut = cut_memo().get('m', font, text, width, [&] {
    return largest_fit(font, text, width, [&](std::size_t k) { return elide_middle_candidate(text, k); });
  });
  audit_shortened(cut, text);
  return cut;
}

LabelRect label_fit(ImDrawList& painter, float x, float y, std::string_view text, theme::Color colour,
                    float right_limit) {
  const std::string shown = elide_to_width(dialog_font(), text, std::max(right_limit - x, 0.0F));
  return {caption(painter, x, y, shown, colour), shown != text};
}

LabelRect caption_fitted(ImDrawList& painter, float x, float y, std::string_view text, theme::Color colour,
                         float right_limit, float left_limit) {
  const float w = layout_text(dialog_font(), text);
  const float h = right_limit - 5;
  if (x + w <= h)
    return {caption(painter, x, y, text, colour), false};
  return label_fit(painter, std::max(left_limit, h - w), y, text, colour, h);
}

LabelRect label_right(ImDrawList& painter, float right_x, float y, std::string_view text, theme::Color colour,
                      float left_limit) {
  const float edge = right_x + 1;
  const float room = edge - left_limit;
  const float w = layout_text(dialog_font(), text);
  const std::string shown =
      room >= w ? std::string(text) : elide_to_width(dialog_font(), text, std::max(room, 0.0F));
  return {caption(painter, edge - layout_text(dialog_font(), shown), y, shown, colour), room < w};
}

LabelRect label_fit_tip(ImDrawList& painter, float x, float y, std::string_view text, theme::Color colour,
                        float right_limit, std::string_view key) {
  const LabelRect label = label_fit(painter, x, y, text, colour, right_limit);
  if (label.cut)
    full_text_tip(label.rect, key, text);
  return label;
}

SentenceLines sentence_lines(ImDrawList& painter, float x, float y, std::string_view text,
                             theme::Color colour, float right, float step, int most, std::string_view key) {
  const std::vector<std::string> lines = wrap_words(text, std::max(right - x, 1.0F));
  const std::size_t kept = std::min(lines.size(), static_cast<std::size_t>(std::max(most, 1)));
  SentenceLines out;
  for (std::size_t i = 0; i < kept; ++i) {
    const float baseline = y + step * static_cast<float>(i);
    Rect line;
    if (i + 1 < kept || kept == lines.size()) {
      line = label_fit(painter, x, baseline, lines[i], colour, right).rect;
    } else {
      // The rest of the sentence on the last line, cut.
      std::string rest = lines[i];
      for (std::size_t j = i + 1; j < lines.size(); ++j)
        rest += " " + lines[j];
      line = label_fit(painter, x, baseline, rest, colour, right).rect;
    }
    out.rect = i == 0 ? line
                      : Rect{std::min(out.rect.left, line.left), std::min(out.rect.top, line.top),
                             std::max(out.rect.right, line.right), std::max(out.rect.bottom, line.bottom)};
  }
  out.lines = static_cast<int>(kept);
  if (kept < lines.size())
    full_text_tip(out.rect, key, text);
  return out;
}

LabelRect label_fit_tip_hashed(ImDrawList& painter, float x, float y, std::string_view text,
                               theme::Color colour, float right_limit, TipKey key) {
  const LabelRect label = label_fit(painter, x, y, text, colour, right_limit);
  if (label.cut)
    tip_region(mix(mix(window_id(), key.text), key.number), label.rect, text);
  return label;
}

LabelRect label_fit_tip_rect(ImDrawList& painter, float x, float y, std::string_view text,
                             theme::Color colour, float right_limit, TipKey key) {
  const LabelRect label = label_fit(painter, x, y, text, colour, right_limit);
  if (label.cut)
    full_text_tip_b(label.rect, key, text);
  return label;
}

LabelRect label_fit_tip_id(ImDrawList& painter, float x, float y, std::string_view text, theme::Color colour,
                           float right_limit, TipKey key) {
  const LabelRect label = label_fit(painter, x, y, text, colour, right_limit);
  if (label.cut)
    full_text_tip_c(label.rect, key, text);
  return label;
}

LabelRect label_fit_window(ImDrawList& painter, float x, float y, std::string_view text,
                           theme::Color colour) {
  const float right_limit = column_text_x(painter.GetClipRectMin().x, painter.GetClipRectMax().x).second;
  const LabelRect label = label_fit(painter, x, y, text, colour, right_limit);
  if (label.cut)
    full_text_tip_d(label.rect, "in-window", text, text);
  return label;
}

void full_text_tip(Rect rect, std::string_view key, std::string_view full) {
  tip_region(mix(mix(window_id(), "full-text"), key), rect, full);
}

void full_text_tip_b(Rect rect, TipKey key, std::string_view full) {
  tip_region(mix(mix(mix(window_id(), "full-text"), key.text), key.number), rect, full);
}

void full_text_tip_c(Rect rect, TipKey key, std::string_view full) {
  full_text_tip_b(rect, key, full);
}

void full_text_tip_d(Rect rect, std::string_view key_a, std::string_view key_b, std::string_view full) {
  tip_region(mix(mix(window_id(), key_a), key_b), rect, full);
}

void hover_tip_at(Rect rect, HoverKey key, std::string_view text) {
  tip_region(mix(mix(mix(window_id(), key.first), key.second), key.number), rect, text);
}

void hover_text_over(Rect rect, std::string_view english) {
  // Not the item's own hover test: that one is false for a disabled item.
  if (pointer_rests_on(rect))
    text_tooltip(i18n::tr(english));
}

namespace {

// Where a hover text of `size` goes when the toolkit would let it run out
// of its window: the toolkit puts it beside the pointer on a side where it
// fits whole, and with no such side (a text of three lines in a small
// question) just below the pointer, cut by the window's edge. There it is
// moved into the window instead. None where the toolkit's place serves.
std::optional<ImVec2> tooltip_place(ImVec2 size) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (!ImGui::IsMousePosValid())
    return std::nullopt;
  const ImGuiViewport& view = *ImGui::GetMainViewport();
  const ImVec2 pad = g.Style.DisplaySafeAreaPadding;
  const ImVec2 low{view.Pos.x + pad.x, view.Pos.y + pad.y};
  const ImVec2 high{view.Pos.x + view.Size.x - pad.x, view.Pos.y + view.Size.y - pad.y};
  // The toolkit's own rectangle around the pointer that a hover text avoids.
  const ImVec2 mouse = g.IO.MousePos;
  const float cursor = 24 * g.Style.MouseCursorScale;
  const bool fits = high.x - (mouse.x + cursor) >= size.x || (mouse.x - 16) - low.x >= size.x ||
                    high.y - (mouse.y + cursor) >= size.y || (mouse.y - 8) - low.y >= size.y;
  if (fits)
    return std::nullopt;
  return ImVec2{std::max(std::min(mouse.x + 2, high.x - size.x), low.x),
                std::max(std::min(mouse.y + 2, high.y - size.y), low.y)};
}

// A hover text's margins and font, as the theme gives them.
struct TipLook {
  float margin_x;
  float margin_top;
  float margin_bottom;
  Font body;
  ImVec2 size(const LaidText& laid) const {
    return {laid.width + 2 * margin_x, margin_top + laid.height + margin_bottom};
  }
};

// `full` broken into lines no wider than `room` (whole where the room is
// too small to break into).
std::string wrapped_to(Font body, std::string_view full, float room) {
  if (room <= 40 || layout_text(body, full) <= room)
    return std::string(full);
  std::string shown;
  const Measure measure = [&body](std::string_view piece) { return layout_text(body, piece); };
  for (const std::string& line : wrap_words_by(measure, full, room))
    shown.append(shown.empty() ? "" : "\n").append(line);
  return shown;
}

// The hover text in a popup window of its own beside the pointer, kept on
// the screen; false where there is no native window to own it.
bool tooltip_window(const TipLook& look, const LaidText& laid) {
  viewport::Viewport* native = viewport::Viewport::in_frame();
  viewport::NativeWindow* owner = native ? viewport::Viewport::framing() : nullptr;
  if (!owner || !ImGui::IsMousePosValid())
    return false;
  const float zoom = owner->zoom > 0 ? owner->zoom : 1.0F;
  const auto [wx, wy] = native->screen_position(*owner);
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const ImVec2 pointer{static_cast<float>(wx) + mouse.x * zoom, static_cast<float>(wy) + mouse.y * zoom};
  const ImVec2 points = look.size(laid);
  const ImVec2 size{std::ceil(points.x * zoom), std::ceil(points.y * zoom)};
  const ImVec2 at =
      hover_window_place(chrome::monitor_work_area_points(pointer.x, pointer.y), pointer, zoom, size);
  const viewport::PopupPlace place{std::string(k_hover_window_title), static_cast<int>(std::lround(at.x)),
                                   static_cast<int>(std::lround(at.y)), static_cast<int>(size.x),
                                   static_cast<int>(size.y)};
  return chrome::show_popup_window(
             *native, ImHashStr("hover-text-window"), place, [&](viewport::NativeWindow&) {
               ImDrawList& painter = *ImGui::GetForegroundDrawList();
               // The window's whole pixels, which may run past the text's points.
               const ImVec2 shown = ImGui::GetIO().DisplaySize;
               fill_rect(painter, {0, 0, shown.x, shown.y}, colour(theme::Role::basis_window));
               painter.AddRect({0.5F, 0.5F}, {shown.x - 0.5F, shown.y - 0.5F},
                               to_imgui(colour(theme::Role::basis_window_border)), 0, 0, 1);
               place_text(painter, look.margin_x, look.margin_top - 1 + laid.ascent, laid,
                          colour(theme::Role::basis_text));
             }) != nullptr;
}

} // namespace

void text_tooltip(std::string_view full) {
  if (chrome::menu_showing())
    return;
  // The toolkit's hover text: its body text in its text colour, the theme's
  // tool-tip width and margins.
  const theme::ThemeSizes& sizes = theme::current().sizes;
  const TipLook look{theme::tooltip_margin(sizes[theme::Size::tooltip_margin_x]),
                     theme::tooltip_margin(sizes[theme::Size::tooltip_margin_top]),
                     theme::tooltip_margin(sizes[theme::Size::tooltip_margin_bottom]),
                     Font{text::k_proportional, sizes[theme::Size::font_body]}};
  const float width = sizes[theme::Size::tooltip_width];
  // The hover text lives inside this native window: a text wider than the
  // tool-tip width, or than the window, is broken into lines that fit.
  const ImVec2 window = ImGui::GetMainViewport()->Size;
  const float room = std::min(width, window.x - 2 * look.margin_x - 8);
  const LaidText laid = layout_text_dir(look.body, wrapped_to(look.body, full, room));
  const ImVec2 size = look.size(laid);
  // A window too small to hold it whole (the drop target's square) shows it
  // in a window of its own instead.
  if ((room <= 40 || size.x > window.x || size.y > window.y) &&
      tooltip_window(look, layout_text_dir(look.body, wrapped_to(look.body, full, width))))
    return;
  if (const auto at = tooltip_place(size))
    ImGui::SetNextWindowPos(*at);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(look.margin_x, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::BeginTooltip();
  ImGui::Dummy(ImVec2(0, look.margin_top));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(laid.width, laid.height));
  ImGui::Dummy(ImVec2(0, look.margin_bottom));
  place_text(*ImGui::GetWindowDrawList(), at.x, at.y - 1 + laid.ascent, laid,
             colour(theme::Role::basis_text));
  ImGui::EndTooltip();
  ImGui::PopStyleVar(2);
}

ImVec2 hover_window_place(std::optional<std::array<float, 4>> work, ImVec2 pointer, float zoom, ImVec2 size) {
  // The toolkit's own rectangle around the pointer's picture: a hover text
  // goes below it, else above; on the pointer's right, else its left.
  const float below = 24 * zoom, above = 8 * zoom, left_of = 16 * zoom;
  float x = pointer.x, y = pointer.y + below;
  if (!work)
    return {x, y};
  const auto [left, top, right, bottom] = *work;
  if (x + size.x > right)
    x = pointer.x - left_of - size.x;
  if (y + size.y > bottom)
    y = pointer.y - above - size.y;
  return {std::max(std::min(x, right - size.x), left), std::max(std::min(y, bottom - size.y), top)};
}

} // namespace tov::winui
