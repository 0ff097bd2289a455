#pragma once
// The title bar the program paints at the top of a window that has no frame
// of the window manager's: the theme's caption look, the program icon, the
// title cut to fit (centred in some looks) and up to four caption buttons
// run as widgets. It answers with the bar's interactive geometry, which the
// window layer turns into the window's hit areas (dragging the caption moves
// the window), and with the button clicked this frame.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/host/caption_areas.hpp"
#include "app/theme/record.hpp"
#include "app/winui/paint.hpp"

namespace tov::chrome {

struct CaptionButtonSpec {
  CaptionButton kind = CaptionButton::close;
  bool enabled = true;
};

enum class CaptionFace : std::uint8_t { luna = 0, aero = 1, aqua = 2, flat = 3 };

struct CaptionStyle {
  std::optional<float> round_hover{};
  float button_width = 46;
  float close_width = 46;
  float edge_margin = 0;
  float face_width = 0; // 0: the slot's width
  float face_height = 0;
  bool show_icon = true;
  bool centre_title = false;
  bool bold_title = false;
  bool invert_glyph = false;
  bool attach_top = false;
  CaptionFace face = CaptionFace::flat;
  friend bool operator==(const CaptionStyle&, const CaptionStyle&) = default;
};

struct TitleBarLayout {
  std::vector<winui::Rect> hit_rects; // one per button, in the order given
  winui::Rect icon_area;              // empty at the bar's top-left without an icon
  theme::Color bar_colour;
  std::uint8_t clicked = k_no_button;
};

// The main window's Maximize button as the native side saw it; cleared by
// every `title_bar` call.
struct MaxButtonNativeState {
  bool hot = false;
  bool pressed = false;
};
MaxButtonNativeState& max_button_native_state();

// The English name of a button: its id key, label and tooltip.
std::string_view caption_button_name(CaptionButton kind);

// The caption looks of the theme's "caption" control value (0 "system" to
// 6 "aqua"); out-of-range values read as "system".
CaptionStyle caption_style_of(std::uint8_t caption_control);
// The caption look of the theme in effect.
CaptionStyle caption_style();

// "caption.inactive" for an inactive window unless it is fully transparent;
// "caption" otherwise.
theme::Color caption_colour(bool active);

// Whether the theme in effect paints its own title bar: every caption look
// but the system's, whose windows keep the window manager's frame.
bool own_title_bar();

// Paints the title bar over `bar` (in the current window's points) and runs
// its buttons, listed from the bar's outer end inwards.
TitleBarLayout title_bar(winui::Rect bar, std::string_view title, std::span<const CaptionButtonSpec> buttons);

// A button's symbol centred on (x, y), `scale` times the 10-point symbol,
// in lines `stroke` points wide.
void paint_caption_glyph(CaptionButton kind, ImDrawList& painter, float x, float y, theme::Color colour,
                         bool maximized, float scale, float stroke);

// A colour with every premultiplied channel, alpha included, times `f`.
theme::Color faded(theme::Color colour, float f);

} // namespace tov::chrome
