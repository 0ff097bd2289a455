#pragma once
// The theme record: sizes, control styles and a light and a dark palette of
// named colour roles, with the classic values every theme starts from. A theme
// is built once and then only read (the one in effect is shared by reference).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tov::theme {

// 8-bit RGBA with premultiplied alpha.
struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

// 0xRRGGBBAA, the stored (premultiplied) bytes.
constexpr Color rgba(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

inline constexpr Color k_black{0, 0, 0, 255};
inline constexpr Color k_white{255, 255, 255, 255};

// The colour roles, in palette order; `role_key` gives each one's key in a
// theme document ("button.accent.hot" for button_accent_hot).
enum class Role : std::uint16_t {
  window,
  plane,
  text,
  text_disabled,
  text_muted,
  link,
  error,
  error_strong,
  warning,
  success,
  reach_near,
  reach_medium,
  reach_far,
  flag_edge,
  accent,
  focus_ring,
  selection,
  selection_text,
  selection_muted,
  selection_inactive,
  selection_focus,
  group_line,
  etch_shadow,
  etch_light,
  tab_page,
  tab,
  tab_hot,
  chevron,
  chevron_disabled,
  subtle_hot,
  subtle_pressed,
  highlight_hot,
  highlight_pressed,
  field,
  field_border,
  field_bottom,
  field_disabled,
  field_disabled_border,
  field_readonly,
  field_readonly_border,
  combo_chevron,
  combo_arrow_hot,
  combo_arrow_pressed,
  button,
  button_hot,
  button_pressed,
  button_border,
  button_bottom,
  button_text,
  button_text_pressed,
  button_default_border,
  button_default_bottom,
  button_disabled,
  button_disabled_border,
  button_accent,
  button_accent_hot,
  button_accent_pressed,
  button_accent_bottom,
  button_accent_text,
  button_accent_text_pressed,
  button_glow,
  gloss,
  check,
  check_hot,
  check_pressed,
  check_border,
  check_border_hot,
  check_border_pressed,
  check_border_disabled,
  check_on,
  check_on_hot,
  check_on_pressed,
  check_on_disabled,
  check_mark,
  progress_track,
  progress_bar,
  meter_track,
  meter_edge,
  meter_fill,
  list,
  list_frame,
  grid,
  list_grid,
  header,
  header_line,
  header_sep,
  table_line,
  header_sorted,
  header_sort_arrow,
  row_pressed,
  chip_web,
  chip_torrent,
  chip_text,
  list_drag_ghost,
  list_marquee,
  list_marquee_border,
  scroll_track,
  scroll_corner,
  scroll_thumb,
  scroll_thumb_hot,
  scroll_thumb_pressed,
  menubar,
  menubar_bottom,
  menubar_line,
  menubar_hot,
  menubar_open,
  menu,
  menu_item,
  menu_hot,
  menu_border,
  menu_sep,
  menu_text,
  menu_glyph,
  menu_text_disabled,
  toolbar_line,
  toolbar_line_light,
  toolbar_hot,
  toolbar_hot_faint,
  toolbar_pressed,
  toolbar_hot_edge,
  toolbar_hot_border,
  toolbar_split_shadow,
  toolbar_split_light,
  toolbar_text_disabled,
  toolbar_arrow,
  icon_disabled,
  icon_disabled_end,
  tree,
  tree_lines,
  tree_expander,
  tree_frame,
  progress_status,
  progress_label_disabled,
  segments_border,
  segments_corner,
  pieces_have,
  pieces_partial,
  pieces_missing,
  caption,
  caption_text,
  caption_text_inactive,
  caption_hot,
  caption_pressed,
  caption_button,
  caption_close,
  caption_close_text,
  caption_inactive,
  drop_target_edge,
  basis_panel,
  basis_window,
  basis_window_border,
  basis_text,
  basis_selection_text,
  basis_extreme,
  basis_faint,
  basis_widget,
  basis_widget_border,
};
inline constexpr std::size_t k_role_count = 157;
std::string_view role_key(Role role);
std::optional<Role> role_from_key(std::string_view key);

// The segment map's colour ramps, 13 entries each.
enum class Ramp : std::uint8_t { segments_missing, segments_done, segments_start };
inline constexpr std::size_t k_ramp_count = 3;
inline constexpr std::size_t k_ramp_length = 13;
using RampColors = std::array<Color, k_ramp_length>;
std::string_view ramp_key(Ramp ramp);
std::optional<Ramp> ramp_from_key(std::string_view key);

struct Palette {
  std::array<RampColors, k_ramp_count> ramps{};
  std::array<Color, k_role_count> roles{};
  bool dark = false; // a dark palette: dark window frames and the toolkit's dark style
  bool focus_line_straight = false;
  bool access_keys_always = false;
  bool tree_chevrons = false;

  Color& operator[](Role role) { return roles[std::size_t(role)]; }
  const Color& operator[](Role role) const { return roles[std::size_t(role)]; }
  RampColors& operator[](Ramp ramp) { return ramps[std::size_t(ramp)]; }
  const RampColors& operator[](Ramp ramp) const { return ramps[std::size_t(ramp)]; }
  friend bool operator==(const Palette&, const Palette&) = default;
};

// The palette flag a key names ("dark", "focus-line-straight",
// "access-keys-always", "tree-chevrons"), or nullptr.
bool* palette_flag(Palette& palette, std::string_view key);

enum class Size : std::uint8_t {
  radius,
  radius_button,
  radius_part,
  radius_check,
  radius_flyout,
  radius_menu_item,
  radius_basis,
  radius_popup,
  border,
  focus_line,
  chevron_width,
  font_dialog,
  font_dialog_bold,
  font_title,
  font_code,
  font_ui,
  font_ui_bold,
  font_small,
  font_body,
  font_heading,
  list_row,
  list_header,
  tooltip_width,
  tooltip_margin_x,
  tooltip_margin_top,
  tooltip_margin_bottom,
};
inline constexpr std::size_t k_size_count = 26;
std::string_view size_key(Size size);
std::optional<Size> size_from_key(std::string_view key);

// Pixels at the interface scale. Compared as floats, so a NaN never equals.
struct ThemeSizes {
  std::array<float, k_size_count> values{};
  float& operator[](Size size) { return values[std::size_t(size)]; }
  float operator[](Size size) const { return values[std::size_t(size)]; }
  friend bool operator==(const ThemeSizes&, const ThemeSizes&) = default;
};

// One byte per kind of control, each choosing its look.
enum class Control : std::uint8_t { scroll, group, field_focus, focus, progress, button, check, caption };
inline constexpr std::size_t k_control_count = 8;
std::string_view control_key(Control control);
// The words a control accepts, in the order of their values.
std::span<const std::string_view> control_words(Control control);

struct ThemeControls {
  std::array<std::uint8_t, k_control_count> bytes{};
  std::uint8_t& operator[](Control c) { return bytes[std::size_t(c)]; }
  std::uint8_t operator[](Control c) const { return bytes[std::size_t(c)]; }
  friend bool operator==(const ThemeControls&, const ThemeControls&) = default;
};

// The nine colours a whole palette is derived from.
struct ThemeSeeds {
  bool selection_present = false;
  Color selection{};
  Color background;
  Color surface;
  Color header;
  Color text;
  Color accent;
  Color error;
  Color warning;
  Color success;
};
// The seed a key of a "seeds" table names, or nullptr.
Color* seed_slot(ThemeSeeds& seeds, std::string_view key);

// How icons are tinted.
enum class IconTint : std::uint8_t { color = 0, mono = 1, accent = 2 };

struct Theme {
  std::string id;
  std::string name;
  std::optional<std::string> icon_set; // none: the built-in icons
  ThemeControls controls;
  ThemeSizes sizes;
  Palette light;          // drawn while dark mode is off
  Palette dark;           // drawn while dark mode is on
  std::uint8_t icons = 0; // an IconTint
  friend bool operator==(const Theme&, const Theme&) = default;
};

// The classic theme: the start of every theme and the look before any other is
// installed. Built on first use; the reference stays valid for the whole run.
const Theme& classic_theme();

} // namespace tov::theme
