/*
 * Paints and hit-tests the shell's controls, with every colour derived from the palette in effect.
 * The clickable ones follow one path: the logical rectangle is placed on screen, control turns
 * pointer and keys into a response, the response picks the colours, and pill, shadow and icon
 * paint the face. Cards and status pills use the same painting helpers without a response. The one
 * thing kept between calls is the icon table, filled at the first lookup; the rest is worked out
 * anew each frame.
 */
#include "app/mainwin/shell_widgets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "app/theme/palette.hpp"
#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/fit_allowed.hpp"
#include "app/winui/image_painter.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/text.hpp"
#include "icon_assets.hpp"

namespace tov::oressa {
namespace {

using theme::Role;
using winui::Rect;

// Serves both as the list of names has_icon accepts and as the list of pictures to load, so an
// icon has to be added here as well as to the embedded assets.
constexpr std::array<std::string_view, 24> k_icons{
    "sun",     "moon",    "plus",     "gear",     "play",     "stop",      "pause",        "info",
    "trash",   "phone",   "clock",    "folder",   "search",   "magnet",    "layers",       "monitor",
    "warning", "refresh", "download", "calendar", "external", "chev-down", "check-circle", "file"};

const themeicons::ImageSource* icon_source(std::string_view name) {
  // Built once, at the first call, and not changed afterwards, so the pointers handed out stay
  // good. The keys are views of the string literals in k_icons, which live as long as the program.
  static const auto table = [] {
    std::map<std::string_view, themeicons::ImageSource> out;
    for (std::string_view n : k_icons) {
      const std::string path = "oressa/" + std::string(n) + ".svg";
      auto file = std::ranges::find(icons::assets(), std::string_view(path), &embed::File::path);
      // A listed name with no embedded picture is left out of the table. Looking it up then gives
      // null and icon paints nothing; the "file" picture stands in just for names that are not in
      // the list.
      if (file == icons::assets().end())
        continue;
      out.emplace(n, themeicons::ImageSource{"bytes://../assets/icons/oressa/" + std::string(n) + ".svg",
                                             std::make_shared<const std::vector<std::uint8_t>>(
                                                 file->bytes.begin(), file->bytes.end())});
    }
    return out;
  }();
  auto it = table.find(has_icon(name) ? name : std::string_view("file"));
  return it == table.end() ? nullptr : &it->second;
}

// Chains three hashes, each seeding the next, on top of the current ImGui id stack. The same kind
// and salts therefore give different ids in different windows, while two controls in one id scope
// need different salts.
ImGuiID salted(std::string_view kind, std::string_view a, std::string_view b) {
  ImGuiID id = ImGui::GetID(kind.data(), kind.data() + kind.size());
  id = ImHashStr(a.data(), a.size(), id);
  return ImHashStr(b.data(), b.size(), id);
}

theme::Color role(Role r) {
  return winui::colour(r);
}

} // namespace

theme::Color scaled(theme::Color c, float f) {
  auto ch = [f](std::uint8_t v) {
    // Rounded and clamped before the cast, because converting a float outside the byte range to an
    // integer is undefined. For example 255 at 0.18 is 45.9 and becomes 46, and 200 at 1.5 is 300
    // and becomes 255.
    return static_cast<std::uint8_t>(std::clamp(std::round(static_cast<float>(v) * f), 0.0F, 255.0F));
  };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

OressaColors colors() {
  const theme::Palette& p = winui::theme_palette();
  OressaColors c;
  c.page = p[Role::plane];
  c.surface = p[Role::list];
  c.surface_hover = p[Role::field];
  c.surface_edge = p[Role::list_frame];
  c.text = p[Role::text];
  c.muted = p[Role::text_muted];
  c.disabled = p[Role::text_disabled];
  c.accent = p[Role::button_accent];
  c.on_accent = p[Role::button_accent_text];
  c.highlight = p[Role::selection];
  c.highlight_text = p[Role::selection_text];
  c.warning = p[Role::warning];
  // The one colour of the set that is not taken straight from the palette: a blend of the warning
  // colour and the surface, with a different share for dark and light palettes.
  c.warning_tint = palette::mix(c.warning, c.surface, p.dark ? 0.82F : 0.9F);
  c.error = p[Role::error];
  c.dark = p.dark;
  return c;
}

bool has_icon(std::string_view name) {
  return std::ranges::find(k_icons, name) != k_icons.end();
}

void icon(ImDrawList& painter, std::string_view name, Rect rect, theme::Color tint) {
  const themeicons::ImageSource* source = icon_source(name);
  if (!source)
    return;
  const Rect r = winui::on_screen(rect);
  winui::DrawListPainter surface(painter);
  surface.draw_image(*source, {r.left, r.top, r.right, r.bottom}, tint);
}

void pill(ImDrawList& painter, Rect rect, float radius, theme::Color fill, std::optional<theme::Color> edge,
          float edge_width) {
  const Rect r = winui::on_screen(rect);
  painter.AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), winui::to_imgui(fill), radius);
  if (edge) {
    // ImGui centres a stroke on its path, so the path is moved in by half the width to keep the
    // stroke from spilling out of the rectangle. With a width of 3 it moves in 1.5 and a radius of
    // 13 becomes 11.5, which keeps the corners concentric with the fill.
    const float h = edge_width / 2;
    painter.AddRect(ImVec2(r.left + h, r.top + h), ImVec2(r.right - h, r.bottom - h), winui::to_imgui(*edge),
                    std::max(radius - h, 0.0F), 0, edge_width);
  }
}

void shadow(ImDrawList& painter, Rect rect, float radius, ImVec2 offset, float blur, theme::Color colour) {
  // A blur made of a few widening layers whose alphas add up to the colour's.
  constexpr int k_layers = 6;
  const Rect base{rect.left + offset.x, rect.top + offset.y, rect.right + offset.x, rect.bottom + offset.y};
  // Widest layer first. With a blur of 20, `grow` runs from 10 down to about 1.7; less a quarter
  // of the blur, the layers reach from 5 points outside the base to about 3.3 inside it. They
  // overlap most in the middle, so the shade fades towards the rim.
  for (int i = k_layers; i >= 1; --i) {
    const float grow = blur / 2 * static_cast<float>(i) / k_layers;
    const Rect r = winui::on_screen(base.grown(grow - blur / 4));
    painter.AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom),
                          winui::to_imgui(scaled(colour, 1.0F / k_layers)), radius + grow);
  }
}

// `hit` must already be in screen coordinates: the callers here pass winui::on_screen of their
// logical rectangle and keep the logical one for painting.
winui::Response control(Rect hit, ImGuiID id, bool enabled) {
  winui::Response response = winui::interact(hit, id, enabled);
  // Enter is the focused control's only when the user put the focus there:
  // the control a window focused by itself when it opened leaves it alone.
  if (response.focused && !winui::holds_opening_focus(response.id) &&
      winui::key_pressed(ImGui::GetIO().KeyMap[ImGuiKey_Enter]))
    response.clicked = true;
  return response;
}

bool icon_button(Rect rect, std::string_view icon_name, std::string_view salt_a, std::string_view salt_b,
                 std::string_view label) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const OressaColors c = colors();
  const Rect hit = winui::on_screen(rect);
  const winui::Response response = control(hit, salted("ors-ib", salt_a, salt_b), true);
  winui::widget_info(response, winui::AccessRole::button, label, true, std::nullopt);
  const bool hot = response.hovered || response.held;
  if (hot)
    pill(painter, rect, 10, c.surface_hover);
  const float cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  // The corner is rounded once and the far edge derived from it, so the picture stays exactly 19
  // points wide on whole coordinates. A button from 950 to 984 has its centre at 967, and the icon
  // runs from 958 to 977.
  icon(painter, icon_name,
       {std::round(cx - 9.5F), std::round(cy - 9.5F), std::round(cx - 9.5F) + 19, std::round(cy - 9.5F) + 19},
       hot ? c.text : c.muted);
  if (response.focused && !winui::holds_opening_focus(response.id))
    winui::focus_ring(painter, hit, 10);
  if (response.hovered)
    winui::text_tooltip(label);
  return response.clicked;
}

bool button(Rect rect, std::string_view label, bool primary, std::optional<std::string_view> icon_name,
            std::string_view salt_a, std::string_view salt_b, bool enabled) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const OressaColors c = colors();
  const Rect hit = winui::on_screen(rect);
  const winui::Response response = control(hit, salted("ors-btn", salt_a, salt_b), enabled);
  winui::widget_info(response, winui::AccessRole::button, label, enabled, std::nullopt);
  // Half the height gives fully round ends: 36 points high means a radius of 18. The clamp keeps a
  // collapsed rectangle from giving a negative radius.
  const float radius = std::clamp(std::floor(rect.height() / 2), 0.0F, 255.0F);
  theme::Color label_colour;
  if (primary) {
    // The pressed colour needs the pointer still over the button; when it is dragged off while
    // held, the face returns to the resting accent.
    const theme::Color fill = response.held && response.hovered ? role(Role::button_accent_pressed)
                              : response.hovered                ? role(Role::button_accent_hot)
                                                                : c.accent;
    shadow(painter, rect, radius, ImVec2(0, 5), 14, scaled(c.accent, c.dark ? 0.35F : 0.45F));
    pill(painter, rect, radius, fill);
    label_colour = c.on_accent;
  } else {
    pill(painter, rect, radius, response.hovered ? c.surface_hover : c.surface,
         response.hovered ? c.accent : c.surface_edge);
    label_colour = response.hovered ? c.highlight_text : c.text;
  }
  // Comes after both branches so that it overrides whichever label colour they chose.
  if (!enabled)
    label_colour = c.disabled;
  const bool tall = rect.height() >= 40;
  const winui::Font font{"tahoma-bold", tall ? 14.0F : 12.5F};
  const float icon_size = tall ? 17 : 15;
  // The label keeps clear of the pill's round ends: where it and its icon
  // do not fit between them the icon goes, and a label still too long is
  // cut, whole under the pointer.
  const float room = rect.width() - 2 * std::min(radius, 8.0F);
  std::string shown(label);
  float text_w = winui::layout_text_dir(font, shown).width;
  // The icon is given up before any of the text is. A button 120 wide and 36 high has 120 - 16 =
  // 104 points of room: a 90-point label with its 15-point icon and 7-point gap needs 112, so the
  // icon goes and the label stays whole, while a 110-point label is also cut.
  if (icon_name && text_w + icon_size + 7 > room)
    icon_name.reset();
  if (text_w > room) {
    const winui::CutsAt at(winui::CutPlace::shrunk_button);
    shown = winui::elide_to_width(font, label, room);
    // Measured again because the centring below needs the width of the text actually painted.
    text_w = winui::layout_text_dir(font, shown).width;
    if (response.hovered)
      winui::text_tooltip(label);
  }
  // Icon, gap and label are centred as one block. Between 100 and 220, a 60-point label with a
  // 15-point icon makes 82, so the icon starts at 119 and the label at 141.
  const float total = text_w + (icon_name ? icon_size + 7 : 0);
  float x = std::round((rect.left + rect.right) / 2 - total / 2);
  const float cy = (rect.top + rect.bottom) / 2;
  if (icon_name) {
    icon(painter, *icon_name,
         {x, std::round(cy - icon_size / 2), x + icon_size, std::round(cy - icon_size / 2) + icon_size},
         label_colour);
    x += icon_size + 7;
  }
  (void)winui::paint_text(painter, font, x, std::round(cy + font.size * 0.36F) - 1, shown, label_colour);
  // On the accent's face the ring takes the label's colour: in the focus
  // colour (the accent itself in this look) it could not be seen.
  // A focus the window gave by itself is not shown: the list holds the keys.
  const bool ringed = response.focused && !winui::holds_opening_focus(response.id);
  // The ring is drawn inside the button's edge, its radius reduced by the same amount to follow
  // the curve. A disabled primary button falls to the second branch, since its label colour is the
  // dimmed one.
  if (ringed && primary && enabled)
    winui::focus_ring(painter, hit.grown(-2), std::max(radius - 2, 0.0F), label_colour);
  else if (ringed)
    winui::focus_ring(painter, hit.grown(-1), std::max(radius - 1, 0.0F));
  return response.clicked;
}

void card(ImDrawList& painter, Rect rect) {
  const OressaColors c = colors();
  const theme::Color shade = c.dark ? theme::Color{0, 0, 0, 110} : theme::Color{2, 3, 4, 22};
  shadow(painter, rect, 16, ImVec2(0, 6), 20, shade);
  pill(painter, rect, 16, c.surface, c.surface_edge);
}

// The title starts 16 points in from `x`, so the room is measured from there and not from the
// card's edge. Comparing the shown text with the given one tells the caller whether anything was
// cut.
CardTitle card_title(ImDrawList& painter, float x, float y, std::string_view text, float right) {
  const winui::Font font{"tahoma-bold", 13.5F};
  const std::string shown = winui::elide_to_width(font, text, right - (x + 16));
  return {winui::paint_text(painter, font, x + 16, y + 28, shown, colors().text), shown != text};
}

// The keys are compared exactly, so callers pass the untranslated status and not the text on the
// pill. Any other key, the empty one included, gets the neutral colours.
StatusColors status_colors(std::string_view status_key) {
  const OressaColors c = colors();
  const theme::Color success = role(Role::success);
  const float towards = c.dark ? 0.8F : 0.88F;
  if (status_key == "Downloading")
    return {c.highlight, c.highlight_text};
  if (status_key == "Complete")
    return {palette::mix(success, c.surface, towards), success};
  if (status_key == "Stopped")
    return {c.warning_tint, c.warning};
  if (status_key == "Error")
    return {palette::mix(c.error, c.surface, towards), c.error};
  return {c.surface_hover, c.muted};
}

// The 18 points are 9 of padding at each end. The font must stay the same as the one status_pill
// paints with, or the text would sit off centre.
float status_pill_width(std::string_view text) {
  return winui::layout_text({"tahoma-bold", 11.5F}, text) + 18;
}

// The pill is anchored at its right end and grows to the left. A 40-point text makes it 58 wide,
// so with `right` at 300 it starts at 242 and its text at 251.
float status_pill(ImDrawList& painter, float right, float top, std::string_view text,
                  std::string_view status_key) {
  const winui::Font font{"tahoma-bold", 11.5F};
  const float w = status_pill_width(text);
  const StatusColors sc = status_colors(status_key);
  pill(painter, {right - w, top, right, top + 22}, 11, sc.fill);
  (void)winui::paint_text(painter, font, right - w + 9, top + 15, text, sc.text);
  return w;
}

void stat_row(ImDrawList& painter, float left, float right, float y, theme::Color dot, std::string_view label,
              std::string_view value) {
  const OressaColors c = colors();
  float cx = left + 20;
  // The circle goes straight to ImGui, which knows nothing of mirroring, so its centre is
  // reflected here. With an axis value of 800, a centre at 120 moves to 680.
  if (auto a = winui::mirror_axis())
    cx = *a - cx;
  painter.AddCircleFilled(ImVec2(cx, y - 4), 4, winui::to_imgui(dot), 16);
  (void)winui::paint_text(painter, {"tahoma", 12}, left + 32, y, label, c.muted);
  const winui::Font bold{"tahoma-bold", 12};
  (void)winui::paint_text(painter, bold, right - 16 - winui::layout_text(bold, value), y, value, c.text);
}

} // namespace tov::oressa
