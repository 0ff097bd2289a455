#pragma once
// The building blocks of the design-system shell: its colour set read from
// the palette in effect, its 24 line icons (white-stroked pictures tinted
// when painted; an unknown name paints the "file" icon), the icon button,
// the pill button, the card and its title, the status pill and the
// statistics row. Every rectangle is logical: inside a right-to-left region
// it is mirrored before it is painted or hit-tested. Widget ids begin with
// "ors-".
//
// Threads: the UI thread, inside a frame of a native window.

#include <optional>
#include <string_view>

#include <imgui.h>

#include "app/theme/record.hpp"
#include "app/winui/button.hpp"
#include "app/winui/paint.hpp"

namespace tov::oressa {

struct OressaColors {
  theme::Color page;
  theme::Color surface;
  theme::Color surface_hover;
  theme::Color surface_edge;
  theme::Color text;
  theme::Color muted;
  theme::Color disabled;
  theme::Color accent;
  theme::Color on_accent;
  theme::Color highlight;
  theme::Color highlight_text;
  theme::Color warning;
  theme::Color warning_tint;
  theme::Color error;
  bool dark = false;
};

// From the palette in effect, read at every call.
OressaColors colors();

// Whether a name is one of the 24 icons.
bool has_icon(std::string_view name);
void icon(ImDrawList& painter, std::string_view name, winui::Rect rect, theme::Color tint);

// `winui::interact` for the shell's controls: Enter on the focused one
// clicks it, as Space does, so that it never reaches the list behind.
winui::Response control(winui::Rect hit, ImGuiID id, bool enabled);

// Clicked. The id is "ors-ib" with the two salts.
bool icon_button(winui::Rect rect, std::string_view icon_name, std::string_view salt_a,
                 std::string_view salt_b, std::string_view label);
// Clicked. The id is "ors-btn" with the two salts; `label` is shown as given.
bool button(winui::Rect rect, std::string_view label, bool primary, std::optional<std::string_view> icon_name,
            std::string_view salt_a, std::string_view salt_b, bool enabled = true);
void card(ImDrawList& painter, winui::Rect rect);
// The title is cut with an ellipsis where it would pass `right` (a badge may
// stand there); where it is painted, and whether it was cut.
struct CardTitle {
  winui::Rect rect;
  bool cut = false;
};
CardTitle card_title(ImDrawList& painter, float x, float y, std::string_view text, float right);

struct StatusColors {
  theme::Color fill;
  theme::Color text;
};
StatusColors status_colors(std::string_view status_key);
// The width a status pill holding `text` takes.
float status_pill_width(std::string_view text);
// Gives the pill's width.
float status_pill(ImDrawList& painter, float right, float top, std::string_view text,
                  std::string_view status_key);
void stat_row(ImDrawList& painter, float left, float right, float y, theme::Color dot, std::string_view label,
              std::string_view value);

// A rounded rectangle filled and edged, mirrored as the widgets are.
void pill(ImDrawList& painter, winui::Rect rect, float radius, theme::Color fill,
          std::optional<theme::Color> edge = std::nullopt, float edge_width = 1);
// A soft shadow under a rounded rectangle.
void shadow(ImDrawList& painter, winui::Rect rect, float radius, ImVec2 offset, float blur,
            theme::Color colour);
// Every channel (alpha too) multiplied and held to 0..255.
theme::Color scaled(theme::Color colour, float factor);
} // namespace tov::oressa
