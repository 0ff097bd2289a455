#pragma once
// Texts cut to the room they have, marked with "..." (three full stops),
// and the hover regions that then show the whole text: keep the start, or
// keep the start and the end (two fifths and three fifths, so an address
// keeps its file name). Cut in characters, never inside one; each cut
// measures about log2(n) + 1 candidates.
//
// Threads: the UI thread, inside a frame of a toolkit context (the cutting
// calls also outside one).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/winui/text.hpp"

namespace tov::winui {

inline constexpr std::string_view k_ellipsis = "...";

// The painted rectangle of a label and whether its text was cut.
struct LabelRect {
  Rect rect;
  bool cut = false;
  friend bool operator==(const LabelRect&, const LabelRect&) = default;
};

std::string elide_to_width(Font font, std::string_view text, float width);
std::string elide_middle(Font font, std::string_view text, float width);
// The first floor(2k / 5) characters, "...", then the last of the k kept.
std::string elide_middle_candidate(std::string_view text, std::size_t keep);

// A caption at x cut to end before the right limit.
LabelRect label_fit(ImDrawList& painter, float x, float y, std::string_view text, theme::Color colour,
                    float right_limit);
// A caption kept 5 points clear of the right limit: moved left first (not
// past the left limit), then cut.
LabelRect caption_fitted(ImDrawList& painter, float x, float y, std::string_view text, theme::Color colour,
                         float right_limit, float left_limit);
// A caption whose right edge is at right_x + 1, cut when it would start left
// of the left limit.
LabelRect label_right(ImDrawList& painter, float right_x, float y, std::string_view text, theme::Color colour,
                      float left_limit);

// A sentence that must be read whole (an error): wrapped to right - x into
// at most `most` lines, `step` apart from the baseline y; only when even
// those do not hold it is the last line cut, the whole sentence then shown
// under the pointer (key as for `label_fit_tip`). Gives the lines' rect.
struct SentenceLines {
  Rect rect;
  int lines = 0;
};
SentenceLines sentence_lines(ImDrawList& painter, float x, float y, std::string_view text,
                             theme::Color colour, float right, float step, int most, std::string_view key);

// `label_fit`, and when cut the whole text as a tooltip over the label; the
// tooltip's identity is the current window's id with the key.
struct TipKey {
  std::string_view text;
  std::uint64_t number = 0;
};
LabelRect label_fit_tip(ImDrawList& painter, float x, float y, std::string_view text, theme::Color colour,
                        float right_limit, std::string_view key);
LabelRect label_fit_tip_hashed(ImDrawList& painter, float x, float y, std::string_view text,
                               theme::Color colour, float right_limit, TipKey key);
LabelRect label_fit_tip_rect(ImDrawList& painter, float x, float y, std::string_view text,
                             theme::Color colour, float right_limit, TipKey key);
LabelRect label_fit_tip_id(ImDrawList& painter, float x, float y, std::string_view text, theme::Color colour,
                           float right_limit, TipKey key);
// `label_fit` against the visible area's right edge less 6.
LabelRect label_fit_window(ImDrawList& painter, float x, float y, std::string_view text, theme::Color colour);

// Hover regions over `rect` showing `full`, identified by the window's id with
// ("full-text", key), with a record key, or with a key of two texts.
void full_text_tip(Rect rect, std::string_view key, std::string_view full);
void full_text_tip_b(Rect rect, TipKey key, std::string_view full);
void full_text_tip_c(Rect rect, TipKey key, std::string_view full);
void full_text_tip_d(Rect rect, std::string_view key_a, std::string_view key_b, std::string_view full);

// Our text as the toolkit's hover text over the last hover region. Where
// the native window is too small to hold it whole, it is a popup window of
// its own, titled `k_hover_window_title`, beside the pointer.
void text_tooltip(std::string_view full);
inline constexpr std::string_view k_hover_window_title = "tolvane hover text";

// The top-left corner of a hover window of `size` for the pointer at
// `pointer` (screen units, `zoom` of them to a point): below and right of
// the pointer's picture, flipped to its other side at the work area's edges.
ImVec2 hover_window_place(std::optional<std::array<float, 4>> work, ImVec2 pointer, float zoom, ImVec2 size);

// A hover region over `rect` showing `text`, identified by the window's id
// with a key of two texts and a number.
struct HoverKey {
  std::string_view first;
  std::string_view second;
  std::uint64_t number = 0;
};
void hover_tip_at(Rect rect, HoverKey key, std::string_view text);

// With `flag` set, the translated English text is the widget's hover text
// while the pointer rests on its rect, even when the widget is disabled
// (a disabled button tells why); the response is returned as it was.
void hover_text_over(Rect rect, std::string_view english);
template <class R> const R& hover_text_if(const R& response, bool flag, std::string_view english) {
  if (flag)
    hover_text_over(response.rect, english);
  return response;
}

} // namespace tov::winui
