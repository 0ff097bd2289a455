/*
 * Holds the fixed tables behind the theme record and turns document keys into places in that
 * record. The tables are read by position: an enumerator's number is the index of its key and of
 * its classic value, so the enums in the header and the lists here must keep the same order. Text
 * to enumerator is a linear search shared by roles, ramps and sizes, and the way back is a plain
 * index. Flags and seeds have no enum, so their keys resolve to pointers into the caller's own
 * record. The classic theme is put together from these tables on first use, one palette at a time,
 * and then shared as a constant.
 */
#include "app/theme/record.hpp"

#include <algorithm>

namespace tov::theme {
namespace {

// Listed in the order of Role. A key can't be worked out from the enumerator's name, because an
// underscore there stands for either a dot or a hyphen: header_sort_arrow is "header.sort-arrow",
// drop_target_edge is "drop-target.edge". A new role needs its enumerator, its key and its classic
// pair at the same position, and a higher k_role_count. One entry too many fails to compile, but
// one too few compiles and leaves an empty key at the end, which an empty text would then match.
constexpr std::array<std::string_view, k_role_count> k_role_keys{
    "window",
    "plane",
    "text",
    "text.disabled",
    "text.muted",
    "link",
    "error",
    "error.strong",
    "warning",
    "success",
    "reach.near",
    "reach.medium",
    "reach.far",
    "flag.edge",
    "accent",
    "focus.ring",
    "selection",
    "selection.text",
    "selection.muted",
    "selection.inactive",
    "selection.focus",
    "group.line",
    "etch.shadow",
    "etch.light",
    "tab.page",
    "tab",
    "tab.hot",
    "chevron",
    "chevron.disabled",
    "subtle.hot",
    "subtle.pressed",
    "highlight.hot",
    "highlight.pressed",
    "field",
    "field.border",
    "field.bottom",
    "field.disabled",
    "field.disabled.border",
    "field.readonly",
    "field.readonly.border",
    "combo.chevron",
    "combo.arrow.hot",
    "combo.arrow.pressed",
    "button",
    "button.hot",
    "button.pressed",
    "button.border",
    "button.bottom",
    "button.text",
    "button.text.pressed",
    "button.default.border",
    "button.default.bottom",
    "button.disabled",
    "button.disabled.border",
    "button.accent",
    "button.accent.hot",
    "button.accent.pressed",
    "button.accent.bottom",
    "button.accent.text",
    "button.accent.text.pressed",
    "button.glow",
    "gloss",
    "check",
    "check.hot",
    "check.pressed",
    "check.border",
    "check.border.hot",
    "check.border.pressed",
    "check.border.disabled",
    "check.on",
    "check.on.hot",
    "check.on.pressed",
    "check.on.disabled",
    "check.mark",
    "progress.track",
    "progress.bar",
    "meter.track",
    "meter.edge",
    "meter.fill",
    "list",
    "list.frame",
    "grid",
    "list.grid",
    "header",
    "header.line",
    "header.sep",
    "table.line",
    "header.sorted",
    "header.sort-arrow",
    "row.pressed",
    "chip.web",
    "chip.torrent",
    "chip.text",
    "list.drag-ghost",
    "list.marquee",
    "list.marquee.border",
    "scroll.track",
    "scroll.corner",
    "scroll.thumb",
    "scroll.thumb.hot",
    "scroll.thumb.pressed",
    "menubar",
    "menubar.bottom",
    "menubar.line",
    "menubar.hot",
    "menubar.open",
    "menu",
    "menu.item",
    "menu.hot",
    "menu.border",
    "menu.sep",
    "menu.text",
    "menu.glyph",
    "menu.text.disabled",
    "toolbar.line",
    "toolbar.line.light",
    "toolbar.hot",
    "toolbar.hot.faint",
    "toolbar.pressed",
    "toolbar.hot.edge",
    "toolbar.hot.border",
    "toolbar.split.shadow",
    "toolbar.split.light",
    "toolbar.text.disabled",
    "toolbar.arrow",
    "icon.disabled",
    "icon.disabled.end",
    "tree",
    "tree.lines",
    "tree.expander",
    "tree.frame",
    "progress.status",
    "progress.label.disabled",
    "segments.border",
    "segments.corner",
    "pieces.have",
    "pieces.partial",
    "pieces.missing",
    "caption",
    "caption.text",
    "caption.text.inactive",
    "caption.hot",
    "caption.pressed",
    "caption.button",
    "caption.close",
    "caption.close.text",
    "caption.inactive",
    "drop-target.edge",
    "basis.panel",
    "basis.window",
    "basis.window.border",
    "basis.text",
    "basis.selection.text",
    "basis.extreme",
    "basis.faint",
    "basis.widget",
    "basis.widget.border",
};

// In the order of Ramp. These share the "segments." prefix with two roles, "segments.border" and
// "segments.corner", but no ramp key equals a role key, so a key of a palette can be tried against
// both lists in either order.
constexpr std::array<std::string_view, k_ramp_count> k_ramp_keys{"segments.missing", "segments.done",
                                                                 "segments.start"};

// In the order of Size, and paired by position with k_classic_sizes below.
constexpr std::array<std::string_view, k_size_count> k_size_keys{"radius",
                                                                 "radius.button",
                                                                 "radius.part",
                                                                 "radius.check",
                                                                 "radius.flyout",
                                                                 "radius.menu-item",
                                                                 "radius.basis",
                                                                 "radius.popup",
                                                                 "border",
                                                                 "focus-line",
                                                                 "chevron.width",
                                                                 "font.dialog",
                                                                 "font.dialog.bold",
                                                                 "font.title",
                                                                 "font.code",
                                                                 "font.ui",
                                                                 "font.ui.bold",
                                                                 "font.small",
                                                                 "font.body",
                                                                 "font.heading",
                                                                 "list.row",
                                                                 "list.header",
                                                                 "tooltip.width",
                                                                 "tooltip.margin-x",
                                                                 "tooltip.margin-top",
                                                                 "tooltip.margin-bottom"};

// Paired with k_size_keys by position alone: the eleventh value, 1.2, is "chevron.width" and the
// twenty-third, 320, is "tooltip.width". A size inserted in one list but not at the same place in
// the other shifts every later value onto the wrong key, and a list that is too short ends in
// zeros.
constexpr std::array<float, k_size_count> k_classic_sizes{
    3, 3, 2, 2, 6, 4, 2, 4, 1, 2, 1.2F, 11, 13, 16, 22, 12, 13, 11, 12, 16, 17, 24, 320, 9, 6, 7};

// In the order of Control. "button", "check" and "caption" are role keys as well, so a key alone
// doesn't tell a control from a colour; the caller has to know which one it is reading.
constexpr std::array<std::string_view, k_control_count> k_control_keys{
    "scroll", "group", "field-focus", "focus", "progress", "button", "check", "caption"};

// In this list and the seven below, a word's position is the byte kept in ThemeControls. New words
// belong at the end, since one put in the middle renumbers those after it. The first word of each
// list is also the default, because the bytes start at zero.
constexpr std::string_view k_scroll_words[] = {"overlay", "classic"};
constexpr std::string_view k_group_words[] = {"line", "card"};
constexpr std::string_view k_field_focus_words[] = {"line", "border", "ring"};
// A word has a value only within its own list: "ring" is 1 here but 2 for the field focus above.
constexpr std::string_view k_focus_words[] = {"dotted", "ring", "frame"};
constexpr std::string_view k_progress_words[] = {"line", "bar", "blocks", "gloss"};
// The names shared with the check and caption lists sit at other positions there: "breeze" is 1
// here and 3 in both of those, so a byte can't be carried from one control to another.
constexpr std::string_view k_button_words[] = {"fluent", "breeze", "luna", "aero", "aqua", "oressa"};
constexpr std::string_view k_check_words[] = {"fluent", "square", "adwaita", "breeze",
                                              "luna",   "aero",   "aqua"};
constexpr std::string_view k_caption_words[] = {"system", "metro", "adwaita", "breeze",
                                                "luna",   "aero",  "aqua"};

// In the order of Control. Spans let lists of two to seven words share one array; they only point
// at the arrays above, which live for the whole run.
constexpr std::array<std::span<const std::string_view>, k_control_count> k_control_words{
    k_scroll_words,   k_group_words,  k_field_focus_words, k_focus_words,
    k_progress_words, k_button_words, k_check_words,       k_caption_words};

// {light, dark} of each role, 0xRRGGBBAA.
constexpr std::array<std::array<std::uint32_t, 2>, k_role_count> k_classic_roles{{
    {0xF0F0F0FF, 0x393939FF}, // window
    {0xF0F0F0FF, 0x393939FF}, // plane
    {0x000000FF, 0xFFFFFFFF}, // text
    {0x8A8A8AFF, 0x8A8A8AFF}, // text.disabled
    {0x6D6D6DFF, 0xABABABFF}, // text.muted
    {0x0066CCFF, 0x99C8FFFF}, // link
    {0xC42B1CFF, 0xFF9999FF}, // error
    {0xC42B1CFF, 0xFF9999FF}, // error.strong
    {0x9D5D00FF, 0x9D5D00FF}, // warning
    {0x0F7B0FFF, 0x6CCB5FFF}, // success
    {0x107C10FF, 0x6CCB5FFF}, // reach.near
    {0x9D5D00FF, 0xF7B040FF}, // reach.medium
    {0xC42B1CFF, 0xFF99A4FF}, // reach.far
    {0x00000028, 0x00000028}, // flag.edge
    {0x0078D4FF, 0x60CDFFFF}, // accent
    {0x0D0D0DFF, 0xCCCCCCFF}, // focus.ring
    {0x0078D4FF, 0x0078D4FF}, // selection
    {0xFFFFFFFF, 0xFFFFFFFF}, // selection.text
    {0xE0E0E0FF, 0xE0E0E0FF}, // selection.muted
    {0xD9D9D9FF, 0x4A4A4AFF}, // selection.inactive
    {0xFF9933FF, 0xFF9933FF}, // selection.focus
    {0xDCDCDCFF, 0x505050FF}, // group.line
    {0xA0A0A0FF, 0x222222FF}, // etch.shadow
    {0xFFFFFFFF, 0x505050FF}, // etch.light
    {0xF9F9F9FF, 0x404040FF}, // tab.page
    {0xF3F3F3FF, 0x333333FF}, // tab
    {0xFDFDFDFF, 0x464646FF}, // tab.hot
    {0x6F6F6FFF, 0xC8C8C8FF}, // chevron
    {0xBEBEBEFF, 0x6A6A6AFF}, // chevron.disabled
    {0xF3F3F3FF, 0x454545FF}, // subtle.hot
    {0xE8E8E8FF, 0x262626FF}, // subtle.pressed
    {0xE5F1FBFF, 0x2D4A60FF}, // highlight.hot
    {0xCCE4F7FF, 0x233D52FF}, // highlight.pressed
    {0xFFFFFFFF, 0x2B2B2BFF}, // field
    {0xE5E5E5FF, 0x4B4B4BFF}, // field.border
    {0x868686FF, 0x9A9A9AFF}, // field.bottom
    {0xF9F9F9FF, 0x333333FF}, // field.disabled
    {0xE9E9E9FF, 0x444444FF}, // field.disabled.border
    {0xF3F3F3FF, 0x303030FF}, // field.readonly
    {0xE2E2E2FF, 0x4B4B4BFF}, // field.readonly.border
    {0x6F6F6FFF, 0x6F6F6FFF}, // combo.chevron
    {0xF3F3F3FF, 0x454545FF}, // combo.arrow.hot
    {0xE8E8E8FF, 0x262626FF}, // combo.arrow.pressed
    {0xFDFDFDFF, 0x444444FF}, // button
    {0xF6F6F6FF, 0x4B4B4BFF}, // button.hot
    {0xF5F5F5FF, 0x3C3C3CFF}, // button.pressed
    {0xD0D0D0FF, 0x555555FF}, // button.border
    {0xBABABAFF, 0x4B4B4BFF}, // button.bottom
    {0x000000FF, 0xFFFFFFFF}, // button.text
    {0x5D5D5DFF, 0xC8C8C8FF}, // button.text.pressed
    {0x0078D4FF, 0x60CDFFFF}, // button.default.border
    {0x006BBEFF, 0x4FB5E4FF}, // button.default.bottom
    {0xF9F9F9FF, 0x3D3D3DFF}, // button.disabled
    {0xE9E9E9FF, 0x464646FF}, // button.disabled.border
    {0x0078D4FF, 0x60CDFFFF}, // button.accent
    {0x1A86D9FF, 0x5AB9E5FF}, // button.accent.hot
    {0x006CBEFF, 0x52A6D0FF}, // button.accent.pressed
    {0x005A9EFF, 0x4FB5E4FF}, // button.accent.bottom
    {0xFFFFFFFF, 0x000000FF}, // button.accent.text
    {0xE6F0FAFF, 0x1A1A1AFF}, // button.accent.text.pressed
    {0x00000000, 0x00000000}, // button.glow
    {0xFFFFFFFF, 0xFFFFFFFF}, // gloss
    {0xF3F3F3FF, 0x2B2B2BFF}, // check
    {0xEAEAEAFF, 0x3A3A3AFF}, // check.hot
    {0xDDDDDDFF, 0x474747FF}, // check.pressed
    {0x626262FF, 0x9B9B9BFF}, // check.border
    {0x626262FF, 0xA0A0A0FF}, // check.border.hot
    {0x9A9A9AFF, 0x707070FF}, // check.border.pressed
    {0xC3C3C3FF, 0x5A5A5AFF}, // check.border.disabled
    {0x0078D4FF, 0x60CDFFFF}, // check.on
    {0x1A86D9FF, 0x5ABCE8FF}, // check.on.hot
    {0x3392DCFF, 0x52A6CCFF}, // check.on.pressed
    {0xC3C3C3FF, 0x5A5A5AFF}, // check.on.disabled
    {0xFFFFFFFF, 0x000000FF}, // check.mark
    {0x868686FF, 0x9A9A9AFF}, // progress.track
    {0x0078D4FF, 0x60CDFFFF}, // progress.bar
    {0xE6E6E6FF, 0x2B2B2BFF}, // meter.track
    {0xBCBCBCFF, 0x4B4B4BFF}, // meter.edge
    {0x0F7B0FFF, 0x0F7B0FFF}, // meter.fill
    {0xFFFFFFFF, 0x393939FF}, // list
    {0x828790FF, 0x5A5A5AFF}, // list.frame
    {0xF0F0F0FF, 0x404040FF}, // grid
    {0xF0F0F0FF, 0x555555FF}, // list.grid
    {0xFFFFFFFF, 0x191919FF}, // header
    {0xE5E5E5FF, 0x4E4E4EFF}, // header.line
    {0xE5E5E5FF, 0x636363FF}, // header.sep
    {0xE5E5E5FF, 0x4A4A4AFF}, // table.line
    {0xF0F0F0FF, 0x262626FF}, // header.sorted
    {0x606060FF, 0xC8C8C8FF}, // header.sort-arrow
    {0xE8E8E8FF, 0x4F4F4FFF}, // row.pressed
    {0x2E9D52FF, 0x2E9D52FF}, // chip.web
    {0x7E4FD0FF, 0x7E4FD0FF}, // chip.torrent
    {0xFFFFFFFF, 0xFFFFFFFF}, // chip.text
    {0x3C3C3CA0, 0x3C3C3CA0}, // list.drag-ghost
    {0x0D264040, 0x0D264040}, // list.marquee
    {0x3399FFFF, 0x3399FFFF}, // list.marquee.border
    {0xF0F0F0FF, 0x171717FF}, // scroll.track
    {0xF0F0F0FF, 0x383838FF}, // scroll.corner
    {0x858585FF, 0x959595FF}, // scroll.thumb
    {0x707070FF, 0xB0B0B0FF}, // scroll.thumb.hot
    {0x5C5C5CFF, 0xC8C8C8FF}, // scroll.thumb.pressed
    {0xFFFFFFFF, 0x202020FF}, // menubar
    {0xF2F2F2FF, 0x202020FF}, // menubar.bottom
    {0xF0F0F0FF, 0xF0F0F0FF}, // menubar.line
    {0xF5F5F5FF, 0x505050FF}, // menubar.hot
    {0xF9F9F9FF, 0x505050FF}, // menubar.open
    {0xF9F9F9FF, 0x2B2B2BFF}, // menu
    {0xF9F9F9FF, 0x2C2C2CFF}, // menu.item
    {0xF0F0F0FF, 0x353535FF}, // menu.hot
    {0xE5E5E5FF, 0x3E3E3EFF}, // menu.border
    {0xD7D7D7FF, 0x3E3E3EFF}, // menu.sep
    {0x000000FF, 0xFFFFFFFF}, // menu.text
    {0x1A1A1AFF, 0xFFFFFFFF}, // menu.glyph
    {0x9F9F9FFF, 0x6D6D6DFF}, // menu.text.disabled
    {0xA0A0A0FF, 0xA0A0A0FF}, // toolbar.line
    {0xFFFFFFFF, 0xFFFFFFFF}, // toolbar.line.light
    {0xE5F3FFFF, 0x33414DFF}, // toolbar.hot
    {0xF3F9FFFF, 0x373B3FFF}, // toolbar.hot.faint
    {0xCCE8FFFF, 0x2A3640FF}, // toolbar.pressed
    {0xCCE8FFFF, 0x4D5F6EFF}, // toolbar.hot.edge
    {0xCCE8FFFF, 0x00000000}, // toolbar.hot.border
    {0xC6C6C6FF, 0x262626FF}, // toolbar.split.shadow
    {0xFFFFFFFF, 0x4D4D4DFF}, // toolbar.split.light
    {0xA0A0A0FF, 0xA0A0A0FF}, // toolbar.text.disabled
    {0x282828FF, 0xD0D0D0FF}, // toolbar.arrow
    {0x9F9F9FFF, 0x9F9F9FFF}, // icon.disabled
    {0x9A9A9AFF, 0x9A9A9AFF}, // icon.disabled.end
    {0xFFFFFFFF, 0x202020FF}, // tree
    {0x6D6D6DFF, 0x6D6D6DFF}, // tree.lines
    {0x1A1A1AFF, 0xFFFFFFFF}, // tree.expander
    {0xDCDCDCFF, 0xDCDCDCFF}, // tree.frame
    {0x0000FFFF, 0xFFFFFFFF}, // progress.status
    {0x808080FF, 0x808080FF}, // progress.label.disabled
    {0x656B7BFF, 0x656B7BFF}, // segments.border
    {0xA2A5AFFF, 0xA2A5AFFF}, // segments.corner
    {0x2E9D52FF, 0x2E9D52FF}, // pieces.have
    {0x9CD2AEFF, 0x3A6E4BFF}, // pieces.partial
    {0xD6D6D6FF, 0x454545FF}, // pieces.missing
    {0xFFFFFFFF, 0x202020FF}, // caption
    {0x000000FF, 0xFFFFFFFF}, // caption.text
    {0x8A8A8AFF, 0x8A8A8AFF}, // caption.text.inactive
    {0x00000009, 0x0F0F0F0F}, // caption.hot
    {0x00000006, 0x0A0A0A0A}, // caption.pressed
    {0x00000000, 0x00000000}, // caption.button
    {0xC42B1CFF, 0xC42B1CFF}, // caption.close
    {0xFFFFFFFF, 0xFFFFFFFF}, // caption.close.text
    {0x00000000, 0x00000000}, // caption.inactive
    {0x8D8D8DFF, 0x8D8D8DFF}, // drop-target.edge
    {0xF0F0F0FF, 0x2B2B2BFF}, // basis.panel
    {0xF9F9F9FF, 0x2B2B2BFF}, // basis.window
    {0xE5E5E5FF, 0x1A1A1AFF}, // basis.window.border
    {0x000000FF, 0xF0F0F0FF}, // basis.text
    {0xFFFFFFFF, 0xF0F0F0FF}, // basis.selection.text
    {0xFFFFFFFF, 0x1A1A1AFF}, // basis.extreme
    {0x05050500, 0x3E3E3EFF}, // basis.faint
    {0xE6E6E6FF, 0x3A3A3AFF}, // basis.widget
    {0x00000000, 0x6A6A6AFF}, // basis.widget.border
}};

// Of the three ramps, only this one differs between the light and the dark palette. A ramp with
// fewer than k_ramp_length values would still compile, with fully transparent entries at its end.
constexpr std::array<std::uint32_t, k_ramp_length> k_missing_light{
    0xFAFAFCFF, 0xF7F8FAFF, 0xF5F6FAFF, 0xF2F4F9FF, 0xECF0F6FF, 0xDBE0EEFF, 0xDCE1F0FF,
    0xDEE3F1FF, 0xDFE4F1FF, 0xE1E5F1FF, 0xE2E7F3FF, 0xE4E8F4FF, 0xE6E9F5FF};
constexpr std::array<std::uint32_t, k_ramp_length> k_missing_dark{
    0x4D4D4DFF, 0x4C4C4DFF, 0x4B4C4DFF, 0x4B4B4CFF, 0x494A4CFF, 0x46474AFF, 0x46474AFF,
    0x46474BFF, 0x47484BFF, 0x47484BFF, 0x47484BFF, 0x48494BFF, 0x48494BFF};
// Used unchanged by both palettes, as is k_start, so an edit here shows in light and dark alike.
constexpr std::array<std::uint32_t, k_ramp_length> k_done{
    0xBFC6F3FF, 0xA4AAE7FF, 0x898EDDFF, 0x7176D3FF, 0x686BCFFF, 0x1A3CB7FF, 0x0F43B8FF,
    0x1155BFFF, 0x1267C7FF, 0x117ACDFF, 0x128ED6FF, 0x1AAFE3FF, 0x2DD3F1FF};
constexpr std::array<std::uint32_t, k_ramp_length> k_start{
    0xF67566FF, 0xF46A5EFF, 0xF25E56FF, 0xEF514CFF, 0xEA4240FF, 0xBB0205FF, 0xBE0205FF,
    0xC60B09FF, 0xD21913FF, 0xDE281BFF, 0xEB3724FF, 0xF1462CFF, 0xF64F30FF};

// Unpacks a ramp table into colours, entry by entry: 0x4D4D4DFF, the first of the dark missing
// ramp, becomes {77, 77, 77, 255}. Input and result have the same length by type, so no entry
// keeps its default opaque black.
RampColors ramp_of(const std::array<std::uint32_t, k_ramp_length>& values) {
  RampColors out;
  std::ranges::transform(values, out.begin(), rgba);
  return out;
}

// Builds one half of the classic theme. `dark` picks the column of the role table, picks the
// missing ramp and sets the four flags; the other two ramps ignore it.
Palette classic_palette(bool dark) {
  Palette p;
  // The bytes are taken as stored, with no premultiplying on the way. "list.marquee" is
  // 0x0D264040, which is 0x3399FF already scaled by its alpha of 64/255, so scaling again would
  // darken it. The light "basis.faint", 0x05050500, keeps its colour bytes at alpha 0, and
  // multiplying by alpha would wipe them.
  for (std::size_t i = 0; i < k_role_count; ++i)
    p.roles[i] = rgba(k_classic_roles[i][dark ? 1 : 0]);
  p[Ramp::segments_missing] = ramp_of(dark ? k_missing_dark : k_missing_light);
  p[Ramp::segments_done] = ramp_of(k_done);
  p[Ramp::segments_start] = ramp_of(k_start);
  // In the classic theme all four flags go together: false in the light palette, true in the dark
  // one. They are separate fields, so a theme built on top can change one and keep the rest.
  p.dark = p.focus_line_straight = p.access_keys_always = p.tree_chevrons = dark;
  return p;
}

// Turns a key into the enumerator at the same index, or nullopt when the key is unknown. E must
// number its values from 0 without gaps, in the order of `keys`. With k_ramp_keys, "segments.done"
// is found at index 1 and gives Ramp::segments_done.
template <class E, std::size_t N>
std::optional<E> find_key(const std::array<std::string_view, N>& keys, std::string_view key) {
  // The whole text must match, case included: "button.accent" doesn't stop at "button.accent.hot",
  // and "Button" finds nothing. If a key were listed twice, the first would win and the second
  // could not be reached.
  auto it = std::ranges::find(keys, key);
  // Without this test a miss would be cast to the value N, one past the last enumerator, and later
  // index beyond the end of an array.
  if (it == keys.end())
    return std::nullopt;
  return E(it - keys.begin());
}

} // namespace

// The index isn't checked, so `role` must be a real enumerator below k_role_count. The view points
// at a string literal and stays valid for the whole run; role_from_key takes it back to the same
// role.
std::string_view role_key(Role role) {
  return k_role_keys[std::size_t(role)];
}
// Scans up to k_role_count strings for each call, which suits reading a document better than
// drawing.
std::optional<Role> role_from_key(std::string_view key) {
  return find_key<Role>(k_role_keys, key);
}
std::string_view ramp_key(Ramp ramp) {
  return k_ramp_keys[std::size_t(ramp)];
}
// Gives nullopt for a role key such as "segments.border", so the caller can go on to try it as
// something else.
std::optional<Ramp> ramp_from_key(std::string_view key) {
  return find_key<Ramp>(k_ramp_keys, key);
}
std::string_view size_key(Size size) {
  return k_size_keys[std::size_t(size)];
}
std::optional<Size> size_from_key(std::string_view key) {
  return find_key<Size>(k_size_keys, key);
}
// Has the same precondition as role_key: an unchecked index that must be a real enumerator.
std::string_view control_key(Control control) {
  return k_control_keys[std::size_t(control)];
}
// The index of a word in the result is the byte to store for that control:
// control_words(Control::focus)[1] is "ring", so a `focus` byte of 1 means ring. The lists differ
// in length, so a byte has to be compared with the size of the span before it is used as an index.
std::span<const std::string_view> control_words(Control control) {
  return k_control_words[std::size_t(control)];
}

// Returns the address of the field inside `palette`, so the caller can write through it, and only
// while that palette lives. A theme has two palettes, and the one passed in is the one that
// changes. No flag key is also a role or ramp key.
bool* palette_flag(Palette& palette, std::string_view key) {
  if (key == "dark")
    return &palette.dark;
  if (key == "focus-line-straight")
    return &palette.focus_line_straight;
  if (key == "access-keys-always")
    return &palette.access_keys_always;
  if (key == "tree-chevrons")
    return &palette.tree_chevrons;
  // An unknown key is an ordinary result, so callers must test the pointer before they write.
  return nullptr;
}

// Works like palette_flag, on the seeds. Apart from "background" and "surface", the keys here are
// role keys too, so "accent" means a seed only because the caller is reading seeds.
Color* seed_slot(ThemeSeeds& seeds, std::string_view key) {
  if (key == "background")
    return &seeds.background;
  if (key == "surface")
    return &seeds.surface;
  if (key == "header")
    return &seeds.header;
  if (key == "text")
    return &seeds.text;
  if (key == "accent")
    return &seeds.accent;
  // Only the colour's address is handed out. `selection_present` is a separate field that this
  // function leaves as it is, so a caller that stores a selection has to set it itself.
  if (key == "selection")
    return &seeds.selection;
  if (key == "error")
    return &seeds.error;
  if (key == "warning")
    return &seeds.warning;
  if (key == "success")
    return &seeds.success;
  return nullptr;
}

// Callers share one constant object, so a theme that builds on it must start from a copy.
const Theme& classic_theme() {
  // A local static is built by the first call, once even when several threads arrive together. It
  // can also be used while other globals are being initialised, because the tables it reads are
  // compile-time constants. Building it in a lambda lets the finished object be const.
  static const Theme classic = [] {
    // Fields not set below keep their defaults, and those are part of the classic look: no icon
    // set, icon tint 0 (IconTint::color) and control bytes of 0. Each control therefore gets its
    // first word, which makes the scroll style "overlay", although that list also has a word
    // "classic".
    Theme t;
    t.id = "classic";
    t.name = "Classic";
    // Both arrays hold k_size_count floats, so the copy fills the sizes exactly.
    std::ranges::copy(k_classic_sizes, t.sizes.values.begin());
    t.light = classic_palette(false);
    t.dark = classic_palette(true);
    return t;
  }();
  return classic;
}

} // namespace tov::theme
