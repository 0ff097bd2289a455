/*
 * Draws a window's caption bar with ImGui and reports what was clicked and where things lie.
 * title_bar takes a style and colours from the theme, fills the bar, then handles and paints the
 * buttons one by one; the icon and the title follow, because the title needs to know how much
 * width the buttons used. Flat and glossy buttons have separate painters, but both draw their
 * symbol through paint_caption_glyph, which tries a themed picture before plain strokes. A
 * thread-local state lets the maximize button's hover and press come from outside ImGui, and each
 * title_bar call uses it up.
 */
#include "app/chrome/title_bar.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "app/chrome/active_switch.hpp"
#include "app/host/caption_frame.hpp"
#include "app/host/viewport.hpp"
#include "app/icons/loader.hpp"
#include "app/icons/themeicons.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/gradient.hpp"
#include "app/winui/image_painter.hpp"
#include "app/winui/item.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"
#include "icon_assets.hpp"

namespace tov::chrome {
namespace {

using theme::Role;
using winui::colour;
using winui::Rect;

// One copy per thread. title_bar reads it in the button loop and resets it afterwards, so a value
// set once lasts for a single call.
thread_local MaxButtonNativeState t_max_button;

ImVec2 v(float x, float y) {
  return {x, y};
}

// The built-in picture at `path` (under assets/icons), read once; none when
// the program holds no such picture.
const themeicons::ImageSource* builtin_picture(std::string_view path) {
  const auto files = icons::assets();
  const auto file = std::ranges::find(files, path, &embed::File::path);
  if (file == files.end())
    return nullptr;
  // std::map leaves its nodes in place when others are added, so pointers returned earlier stay
  // valid. The map belongs to the thread: it needs no lock, but the pointers must not outlive the
  // thread.
  thread_local std::map<std::string, themeicons::ImageSource, std::less<>> t_pictures;
  if (auto it = t_pictures.find(path); it != t_pictures.end())
    return &it->second;
  themeicons::ImageSource source{
      "bytes://../assets/icons/" + std::string(path),
      std::make_shared<const std::vector<std::uint8_t>>(file->bytes.begin(), file->bytes.end())};
  return &t_pictures.emplace(std::string(path), std::move(source)).first->second;
}

// The program's icon centred on (cx, cy): its white mark alone on the dark
// bars of the design-system looks.
void paint_program_icon(ImDrawList& painter, float cx, float cy, float side, bool white_only) {
  const themeicons::ImageSource* picture =
      builtin_picture(white_only ? "app/kestrun-caption-white.png" : "app/tov-32.png");
  if (!picture)
    return;
  const float half = side / 2;
  winui::DrawListPainter surface(painter);
  surface.draw_image(*picture, {cx - half, cy - half, cx + half, cy + half}, theme::k_white);
}

// PathStroke draws the points gathered so far and clears them, so each call ends one shape and the
// next point starts a new one.
void stroke_path(ImDrawList& painter, theme::Color c, bool closed, float width) {
  painter.PathStroke(winui::to_imgui(c), closed ? ImDrawFlags_Closed : ImDrawFlags_None, width);
}

// A rounded outline one line wide inside `r`, with its own top and bottom
// corner radii (one of them may be 0).
void inside_outline(ImDrawList& painter, Rect r, float top_radius, float bottom_radius, theme::Color c) {
  // Half a unit inwards, a one-unit line covers exactly the outermost row: edges at 10 and 30 are
  // stroked at 10.5 and 29.5, filling 10 to 11 and 29 to 30.
  const ImVec2 a(r.left + 0.5F, r.top + 0.5F), b(r.right - 0.5F, r.bottom - 0.5F);
  // PathRect takes a single radius, so the larger one is used and the flags leave out the pair of
  // corners whose radius is 0. Two different non-zero radii would both be drawn with the larger.
  const float radius = std::max(top_radius, bottom_radius);
  ImDrawFlags corners = ImDrawFlags_RoundCornersAll;
  if (top_radius <= 0)
    corners = ImDrawFlags_RoundCornersBottom;
  else if (bottom_radius <= 0)
    corners = ImDrawFlags_RoundCornersTop;
  // The radius shrinks by the same half unit as the rectangle, which keeps the curve concentric
  // with the face's own corner.
  painter.PathRect(a, b, std::max(radius - 0.5F, 0.0F), radius > 0 ? corners : ImDrawFlags_RoundCornersNone);
  stroke_path(painter, c, true, 1);
}

// Half the smaller side, at most `largest`, whole points.
float fit_corner_radius(Rect r, float largest) {
  // With `largest` 8, a rectangle 12 high and wider than that gives 6, and one 20 high gives 8. An
  // inverted rectangle gives 0, not a negative radius.
  const float half = std::min(r.width(), r.height()) / 2;
  return std::max(std::round(std::min(half, largest)), 0.0F);
}

// The state a painter needs. title_bar leaves hovered and pressed false for a disabled button, so
// the painters test them without looking at enabled first.
struct ButtonLook {
  bool hovered = false;
  bool pressed = false;
  bool enabled = true;
};

// The flat faces: a filled slot or a round mark, and the glyph. Gives the
// focus ring's rectangle.
Rect paint_flat(ImDrawList& painter, const CaptionStyle& style, CaptionButton kind, Rect slot, float cy,
                const ButtonLook& b, bool active, bool maximized) {
  const bool close = kind == CaptionButton::close;
  // Stays empty for a resting button without a round mark, so the bar's own fill shows through.
  // Pressed is tested before hovered because a button held under the pointer is both.
  std::optional<theme::Color> back;
  if (b.pressed)
    back = close ? faded(colour(Role::caption_close), 0.9F) : colour(Role::caption_pressed);
  else if (b.hovered)
    back = close ? colour(Role::caption_close) : colour(Role::caption_hot);
  else if (b.enabled && style.round_hover)
    back = colour(Role::caption_button);
  const float centre_x = (slot.left + slot.right) / 2;
  Rect ring = slot.grown(-3);
  if (style.round_hover) {
    // round_hover is a diameter: 24 gives a radius of 12, which fits a 30-wide slot with 3 to
    // spare on each side. The focus ring then follows the disc's box and not the slot.
    const float r = *style.round_hover / 2;
    ring = {centre_x - r, cy - r, centre_x + r, cy + r};
    if (back)
      painter.AddCircleFilled(v(centre_x, cy), r, winui::to_imgui(*back), 32);
  } else if (back) {
    winui::fill_rect(painter, slot, *back);
  }
  theme::Color glyph;
  // Comes before the close button's cases, so in an inverting style the close glyph also takes the
  // bar's colour while hovered or pressed.
  if (style.invert_glyph && (b.hovered || b.pressed))
    glyph = colour(Role::caption);
  else if (close && b.pressed)
    glyph = faded(colour(Role::caption_close_text), 0.7F);
  else if (close && b.hovered)
    glyph = colour(Role::caption_close_text);
  else
    glyph = colour(b.enabled && active ? Role::caption_text : Role::caption_text_inactive);
  // The glyph's offsets are made for a whole-numbered centre; a fractional one would blur its
  // one-unit lines over two rows.
  paint_caption_glyph(kind, painter, std::round(centre_x), std::round(cy), glyph, maximized, 1, 1);
  return ring;
}

// The painted faces of the glossy looks.
Rect paint_face(ImDrawList& painter, const CaptionStyle& style, CaptionButton kind, Rect slot, Rect bar,
                float cyr, const ButtonLook& b, bool active, bool maximized, theme::Color bg,
                theme::Color gloss) {
  const float gx = std::round((slot.left + slot.right) / 2);
  const bool live = b.enabled && active;
  // The tray button has no round face in the aqua look: it gets a 22 by 22 square under the
  // pointer, and its glyph shows even at rest, unlike the other aqua buttons.
  if (kind == CaptionButton::to_tray && style.face == CaptionFace::aqua) {
    const Rect square{gx - 11, cyr - 11, gx + 11, cyr + 11};
    if (b.hovered || b.pressed)
      painter.AddRectFilled(v(square.left, square.top), v(square.right, square.bottom),
                            winui::to_imgui(colour(b.pressed ? Role::caption_pressed : Role::caption_hot)),
                            4);
    paint_caption_glyph(kind, painter, gx, cyr,
                        colour(live ? Role::caption_text : Role::caption_text_inactive), maximized, 1, 1);
    return square;
  }
  // A face_width of 0 lets the face fill its slot, so the aero close button is 46 wide and its
  // neighbours 27.
  const float w = style.face_width > 0 ? style.face_width : slot.width();
  const float h = style.face_height;
  Rect face{gx - w / 2, cyr - h / 2, gx + w / 2, cyr + h / 2};
  // Hangs the face from the bar's top edge instead of centring it, which is why the aero case
  // below gives the top corners no radius.
  if (style.attach_top)
    face = {gx - w / 2, bar.top, gx + w / 2, bar.top + h};
  const bool close = kind == CaptionButton::close;
  // An aqua close button looks like its neighbours until it is hovered or pressed; the other
  // glossy faces show the close colour at rest too.
  const bool close_colour = close && (style.face != CaptionFace::aqua || b.hovered || b.pressed);
  theme::Color c = colour(close_colour ? Role::caption_close : Role::caption_button);
  if (b.pressed)
    c = palette::shift_lightness(c, -0.1F);
  else if (b.hovered)
    c = palette::mix(c, gloss, 0.3F);
  // Applied after the hover and press shades, so a button in an inactive window still reacts to
  // the pointer, in muted colours.
  if (!live)
    c = palette::mix(c, bg, 0.55F);
  // These starting values are the luna look's; the aero and aqua branches replace them.
  float top_r = 3, bottom_r = 3;
  winui::GlossStyle gloss_style = winui::GlossStyle::luna;
  theme::Color edge = faded(gloss, 0.9F);
  float scale = 0.8F, stroke = 2;
  if (style.face == CaptionFace::aero) {
    top_r = 0, bottom_r = 4, gloss_style = winui::GlossStyle::aero;
    edge = palette::shift_lightness(bg, -0.35F);
    scale = 0.9F, stroke = 1.5F;
  } else if (style.face == CaptionFace::aqua) {
    // Half the height for all corners makes the 15 by 15 aqua face a circle of radius 7.5.
    top_r = bottom_r = face.height() / 2, gloss_style = winui::GlossStyle::aqua;
    // Derived from the face colour after its state changes, so the rim follows hover, press and
    // inactive shades.
    edge = palette::shift_lightness(c, -0.2F);
    scale = 0.55F, stroke = 1.4F;
  }
  const auto stops = winui::gloss_stops(gloss_style, c, gloss);
  winui::gradient_rect(painter, face, top_r, bottom_r, stops);
  inside_outline(painter, face, top_r, bottom_r, edge);
  // Centres the glyph on the face, not on the bar: a 20-high face hung from a bar whose top is 0
  // puts it at 10, whatever the bar's height.
  const float fx = std::round((face.left + face.right) / 2), fy = std::round((face.top + face.bottom) / 2);
  if (style.face == CaptionFace::aqua) {
    if (b.hovered || b.pressed)
      paint_caption_glyph(kind, painter, fx, fy, colour(Role::caption_text), maximized, scale, stroke);
  } else {
    theme::Color glyph = colour(Role::caption_close_text);
    if (!live)
      glyph = faded(glyph, 0.7F);
    // The dark copy goes one unit right and down and is painted first, so the real glyph covers
    // all but its shadow edge.
    if (style.face == CaptionFace::aero)
      paint_caption_glyph(kind, painter, fx + 1, fy + 1, theme::Color{0, 0, 0, 110}, maximized, scale,
                          stroke);
    paint_caption_glyph(kind, painter, fx, fy, glyph, maximized, scale, stroke);
  }
  return face;
}

// Places the title between two reserves counted from the reading direction: the start side holds
// the icon, the end side the buttons. The title is shortened to fit before it is measured, and all
// positions come from the shortened text.
void paint_title(ImDrawList& painter, const CaptionStyle& style, Rect bar, std::string_view title,
                 float start_reserve, float end_reserve, bool rtl, bool active, float cy, theme::Color bg) {
  const winui::Font font{style.bold_title ? "tahoma-bold" : "proportional",
                         winui::size(theme::Size::font_ui)};
  // Keeps 12 units free beyond the reserves: a bar of 300 with reserves of 32 and 138 leaves 118.
  // A bar too narrow for them gives 0, not a negative width.
  const float room = std::max(bar.width() - start_reserve - end_reserve - 12, 0.0F);
  const std::string shown = winui::elide_to_width(font, title, room);
  const winui::LaidText laid = winui::layout_text_dir(font, shown);
  const float w = laid.width;
  float left = 0;
  if (style.centre_title) {
    // Start and end become left and right here; in a right-to-left layout the buttons lie on the
    // left.
    const float left_reserve = rtl ? end_reserve : start_reserve;
    const float right_reserve = rtl ? start_reserve : end_reserve;
    const float low = bar.left + left_reserve + w / 2;
    const float high = bar.right - right_reserve - w / 2;
    // Centres on the whole bar and shifts only as far as the reserves demand. With a bar from 0 to
    // 300, reserves 12 and 138 and a text 100 wide, low is 62 and high 112, so the centre moves
    // from 150 to 112 and the text ends at 162. std::clamp needs its lower bound not above the
    // upper one, hence the min: a text that does not fit ends at the right reserve.
    const float centre = std::clamp((bar.left + bar.right) / 2, std::min(low, high), high);
    left = centre - w / 2;
  } else {
    left = rtl ? bar.right - start_reserve - w : bar.left + start_reserve;
  }
  const float top = cy - laid.height / 2;
  // The text is positioned by its baseline: the top of the centred line plus the ascent, raised by
  // one unit.
  const float y = top - 1 + laid.ascent;
  const theme::Palette& palette = winui::theme_palette();
  // The shadow or glow is drawn before the title so that the text lies on top. Aero and aqua leave
  // theirs out on a dark palette, while luna keeps its shadow on both.
  if (style.face == CaptionFace::luna) {
    winui::place_text(painter, left + 1, y + 1, laid, palette::shift_lightness(bg, -0.25F));
  } else if (style.face == CaptionFace::aero && !palette.dark) {
    const Rect glow{std::round(left) - 6, std::round(top), std::round(left) + w + 6,
                    std::round(top) + laid.height};
    painter.AddRectFilled(v(glow.left, glow.top), v(glow.right, glow.bottom),
                          winui::to_imgui(faded(colour(Role::gloss), 0.75F)), fit_corner_radius(glow, 8));
  } else if (style.face == CaptionFace::aqua && !palette.dark) {
    winui::place_text(painter, left, y + 1, laid, faded(colour(Role::gloss), 0.7F));
  }
  const Rect placed = winui::place_text(painter, left, y, laid,
                                        colour(active ? Role::caption_text : Role::caption_text_inactive));
  // The title's own hover region: the whole title when it was cut.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiID id = window->GetID("caption-title");
  const ImRect bb(placed.left, placed.top, placed.right, placed.bottom);
  // ItemHoverable below tests this id; NoNav keeps keyboard navigation from stopping on the title.
  winui::add_item(bb, id, nullptr, ImGuiItemFlags_NoNav);
  winui::hide_access_node(id);
  // The two strings differ once the title has been shortened, so a title shown in full gets no
  // tooltip.
  if (shown != title && ImGui::ItemHoverable(bb, id))
    winui::text_tooltip(title);
}

std::string_view glyph_icon(CaptionButton kind, bool maximized) {
  switch (kind) {
  case CaptionButton::close:
    return "ui-close";
  case CaptionButton::maximize:
    return maximized ? "ui-restore" : "ui-maximize";
  case CaptionButton::minimize:
    return "ui-minimize";
  case CaptionButton::to_tray:
    break;
  }
  return "ui-to-tray";
}

// The glyph from the theme's icon set, recoloured, in the square of side
// 16 × s round (x, y); false when the set has no such picture (or no
// native window draws), so that the lines stand in.
bool paint_glyph_picture(CaptionButton kind, ImDrawList& painter, float x, float y, theme::Color c,
                         bool maximized, float s) {
  viewport::Viewport* native = viewport::Viewport::in_frame();
  if (!native)
    return false;
  const float scale = std::max(ImGui::GetIO().DisplayFramebufferScale.x, 1.0F);
  // Asks for the picture in framebuffer pixels so that it stays sharp on scaled displays: s of 0.9
  // at a scale of 2 gives 28.8, rounded to 29. It is still drawn in points, 8 × s either side of
  // the centre.
  const auto px = static_cast<std::uint32_t>(std::lround(16 * s * scale));
  auto image = themeicons::icon_source(glyph_icon(kind, maximized), float(px), c, true);
  if (!image || px == 0)
    return false;
  const std::optional<ImTextureID> texture = native->images().texture(image->source, px, px);
  if (!texture)
    return false;
  const float half = 8 * s;
  painter.AddImage(*texture, v(x - half, y - half), v(x + half, y + half), v(0, 0), v(1, 1),
                   winui::to_imgui(image->tint));
  return true;
}

} // namespace

// Gives a reference to the calling thread's copy, so it must be written on the thread that draws
// the bar, before title_bar runs.
MaxButtonNativeState& max_button_native_state() {
  return t_max_button;
}

// The English names serve twice in title_bar: hashed into the buttons' ids, and as keys for the
// translated tray label. Ids thus stay the same when the language changes, but two kinds with one
// name would share an id.
std::string_view caption_button_name(CaptionButton kind) {
  switch (kind) {
  case CaptionButton::close:
    return "Close";
  case CaptionButton::maximize:
    return "Maximize";
  case CaptionButton::minimize:
    return "Minimize";
  case CaptionButton::to_tray:
    break;
  }
  return "Hide to the notification area";
}

// Fields that a case leaves out keep CaptionStyle's defaults, so a changed default reaches every
// look that does not set it. Unknown numbers, like 0, get the defaults alone.
CaptionStyle caption_style_of(std::uint8_t caption_control) {
  using F = CaptionFace;
  switch (caption_control) {
  case 1: // metro
    return {.centre_title = true};
  case 2: // adwaita
    return {.round_hover = 24.0F,
            .button_width = 30,
            .close_width = 30,
            .edge_margin = 4,
            .show_icon = false,
            .centre_title = true,
            .bold_title = true};
  case 3: // breeze
    return {.round_hover = 18.0F,
            .button_width = 26,
            .close_width = 26,
            .edge_margin = 4,
            .centre_title = true,
            .invert_glyph = true};
  case 4: // luna
    return {.button_width = 23,
            .close_width = 23,
            .edge_margin = 5,
            .face_width = 21,
            .face_height = 21,
            .bold_title = true,
            .face = F::luna};
  case 5: // aero
    return {.button_width = 27,
            .close_width = 46,
            .edge_margin = 6,
            .face_width = 0,
            .face_height = 20,
            .attach_top = true,
            .face = F::aero};
  case 6: // aqua
    // The 15-wide face leaves 4 on each side of its 23-wide slot; the whole slot still takes the
    // pointer.
    return {.button_width = 23,
            .close_width = 23,
            .edge_margin = 8,
            .face_width = 15,
            .face_height = 15,
            .show_icon = false,
            .centre_title = true,
            .face = F::aqua};
  default: // system
    return {};
  }
}

CaptionStyle caption_style() {
  return caption_style_of(winui::control(theme::Control::caption));
}

// Any non-zero number counts as an own bar, even one that caption_style_of does not know and gives
// the default style.
bool own_title_bar() {
  return winui::control(theme::Control::caption) != 0;
}

// An alpha of 0 in caption_inactive means the theme has no separate inactive colour, and the
// active one stands in.
theme::Color caption_colour(bool active) {
  const theme::Color inactive = colour(Role::caption_inactive);
  if (!active && inactive.a != 0)
    return inactive;
  return colour(Role::caption);
}

// Scales the colour channels as well as alpha: {200, 100, 50, 255} at 0.5 gives {100, 50, 25,
// 128}. The added 0.5 rounds to nearest, since the cast cuts off the fraction, and the clamp keeps
// factors above 1 from wrapping.
theme::Color faded(theme::Color c, float f) {
  const auto one = [f](std::uint8_t channel) {
    return static_cast<std::uint8_t>(std::clamp(float(channel) * f + 0.5F, 0.0F, 255.0F));
  };
  return {one(c.r), one(c.g), one(c.b), one(c.a)};
}

// (x, y) is the glyph's centre, s scales its size and e is the line width. A picture ignores e, so
// the width matters for the stroked shapes alone.
void paint_caption_glyph(CaptionButton kind, ImDrawList& painter, float x, float y, theme::Color c,
                         bool maximized, float s, float e) {
  if (paint_glyph_picture(kind, painter, x, y, c, maximized, s))
    return;
  switch (kind) {
  case CaptionButton::close:
    // Each diagonal is stroked by itself; in one path, a line would join the end of the first to
    // the start of the second.
    painter.PathLineTo(v(x - 5 * s, y - 5 * s));
    painter.PathLineTo(v(x + 5 * s, y + 5 * s));
    stroke_path(painter, c, false, e);
    painter.PathLineTo(v(x - 5 * s, y + 5 * s));
    painter.PathLineTo(v(x + 5 * s, y - 5 * s));
    stroke_path(painter, c, false, e);
    break;
  case CaptionButton::minimize:
    // With a whole y and s of 1, a one-unit line centred on y + 0.5 fills exactly one row.
    painter.PathLineTo(v(x - 5 * s, y + 0.5F * s));
    painter.PathLineTo(v(x + 5 * s, y + 0.5F * s));
    stroke_path(painter, c, false, e);
    break;
  case CaptionButton::maximize:
    if (!maximized) {
      painter.PathRect(v(x - 4.5F * s, y - 4.5F * s), v(x + 4.5F * s, y + 4.5F * s), 1);
      stroke_path(painter, c, true, e);
      break;
    }
    // The front window moves one unit left and down, spanning -5 to 3 across and -3 to 5 down at s
    // of 1. The open path after it draws the parts of the back window that stick out above and to
    // the right.
    painter.PathRect(v(x - s - 4 * s, y + s - 4 * s), v(x - s + 4 * s, y + s + 4 * s), 1);
    stroke_path(painter, c, true, e);
    for (auto [px, py] : std::array<std::pair<float, float>, 5>{
             {{-1.5F, -3.5F}, {-1.5F, -4.5F}, {4.5F, -4.5F}, {4.5F, 1.5F}, {3.5F, 1.5F}}})
      painter.PathLineTo(v(x + px * s, y + py * s));
    stroke_path(painter, c, false, e);
    break;
  case CaptionButton::to_tray: {
    // Only the horizontal offsets use d, so a mirrored layout flips the arrow sideways: its corner
    // at (4.5, 4.5) goes to (-4.5, 4.5).
    const float d = winui::mirror_axis() ? -s : s;
    painter.PathLineTo(v(x - 5 * d, y + 0.5F * s));
    painter.PathLineTo(v(x + d, y + 0.5F * s));
    stroke_path(painter, c, false, e);
    painter.PathLineTo(v(x + d, y + 0.5F * s));
    painter.PathLineTo(v(x + 4.5F * d, y + 4 * s));
    stroke_path(painter, c, false, e);
    painter.PathLineTo(v(x + 4.5F * d, y + 1.5F * s));
    painter.PathLineTo(v(x + 4.5F * d, y + 4.5F * s));
    painter.PathLineTo(v(x + 1.5F * d, y + 4.5F * s));
    stroke_path(painter, c, false, e);
    break;
  }
  }
}

// Must run inside an ImGui window's frame, as it draws and registers items in the current window.
// The first button in `buttons` lies outermost, at the right end, or at the left in a
// right-to-left layout.
TitleBarLayout title_bar(Rect bar, std::string_view title, std::span<const CaptionButtonSpec> buttons) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  viewport::NativeWindow* native = viewport::Viewport::framing();
  // Without a native window there is no activation to ask about, so the bar is drawn as active.
  const bool active = test_active_switch() || !native || viewport::window_active(*native);
  const bool maximized = native && viewport::window_maximized(*native);
  const bool rtl = winui::mirror_axis().has_value();
  // The window's focus cue follows this frame's keys even when no button
  // has the focus yet: Tab moves it a frame or two after the key.
  (void)winui::keyboard_in_use();

  const CaptionStyle style = caption_style();
  const theme::Color bg = caption_colour(active);
  const theme::Color gloss = colour(Role::gloss);
  TitleBarLayout layout;
  // bar_colour is the colour along the bar's top edge: the fill itself for a flat bar, the first
  // stop for a gradient.
  switch (style.face) {
  case CaptionFace::flat:
    winui::fill_rect(painter, bar, bg);
    layout.bar_colour = bg;
    break;
  case CaptionFace::luna: {
    const std::array<winui::GradientStop, 4> stops{{{0, palette::mix(bg, gloss, 0.45F)},
                                                    {0.12F, palette::mix(bg, gloss, 0.12F)},
                                                    {0.5F, bg},
                                                    {1, palette::shift_lightness(bg, -0.06F)}}};
    winui::gradient_rect(painter, bar, 0, 0, stops);
    layout.bar_colour = stops[0].colour;
    break;
  }
  case CaptionFace::aero: {
    // Two stops at 0.5 make the colour jump there, which gives the hard line across the middle;
    // their order decides which one belongs to the upper half.
    const std::array<winui::GradientStop, 4> stops{{{0, palette::mix(bg, gloss, 0.45F)},
                                                    {0.5F, palette::mix(bg, gloss, 0.2F)},
                                                    {0.5F, bg},
                                                    {1, palette::mix(bg, gloss, 0.1F)}}};
    winui::gradient_rect(painter, bar, 0, 0, stops);
    layout.bar_colour = stops[0].colour;
    break;
  }
  case CaptionFace::aqua: {
    const std::array<winui::GradientStop, 2> stops{{{0, palette::mix(bg, gloss, 0.6F)}, {1, bg}}};
    winui::gradient_rect(painter, bar, 0, 0, stops);
    layout.bar_colour = stops[0].colour;
    break;
  }
  }

  // A bar from 0 to 29 has cy 14.5 and cyr 15. The glossy faces and the icon take the rounded
  // centre, while the flat painter and the title start from the exact one.
  const float cy = (bar.top + bar.bottom) / 2;
  const float cyr = std::round(cy);
  // Grows by each button's width from the outer edge inwards and ends as the title's end reserve:
  // a margin of 4 and three 26-wide buttons give 82.
  float used = style.edge_margin;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  for (const CaptionButtonSpec& spec : buttons) {
    const float w = spec.kind == CaptionButton::close ? style.close_width : style.button_width;
    const float left = rtl ? bar.left + used : bar.right - used - w;
    const Rect slot{left, bar.top, left + w, bar.bottom};
    used += w;
    const std::string_view name = caption_button_name(spec.kind);
    const ImGuiID id = ImHashStr(name.data(), name.size(), window->GetID("caption-button"));
    winui::Response response = winui::interact(slot, id, spec.enabled);
    // take_key_press stands last so that && reaches it just for a focused button that may act on
    // Enter. A click set here on a disabled button is dropped by the spec.enabled test below.
    if (response.focused && !g.IO.KeyCtrl && !winui::holds_opening_focus(id) &&
        winui::take_key_press(g.IO.KeyMap[ImGuiKey_Enter]))
      response.clicked = true;
    ButtonLook look{.enabled = spec.enabled};
    if (spec.enabled) {
      const bool native_max = spec.kind == CaptionButton::maximize;
      look.hovered = response.hovered || (native_max && t_max_button.hot);
      // A mouse press shows only while the pointer is still on the button, so sliding off shows it
      // released. The outside state for maximize counts without that test.
      look.pressed = (response.held && response.hovered) || (native_max && t_max_button.pressed);
    }
    const Rect ring =
        style.face == CaptionFace::flat
            ? paint_flat(painter, style, spec.kind, slot, cy, look, active, maximized)
            : paint_face(painter, style, spec.kind, slot, bar, cyr, look, active, maximized, bg, gloss);
    // Drawn after the button, as its fill would otherwise cover the ring.
    if (response.focused)
      winui::focus_ring(painter, ring, winui::size(theme::Size::radius));
    // Only the button that hides the window is described to assistive
    // technology: closing, maximizing and minimizing are the window's own
    // actions, which a screen reader offers for the window itself.
    if (spec.kind == CaptionButton::to_tray)
      winui::widget_info(response, winui::AccessRole::button, i18n::tr(name), spec.enabled, std::nullopt);
    else
      winui::hide_access_node(id);
    if (response.clicked && spec.enabled)
      layout.clicked = static_cast<std::uint8_t>(spec.kind);
    // Disabled buttons are recorded too, so hit_rects keeps the order and length of `buttons`.
    layout.hit_rects.push_back(slot);
    if (spec.kind == CaptionButton::to_tray && look.hovered)
      winui::text_tooltip(i18n::tr(name));
  }
  // Cleared after the loop has read it; otherwise the maximize button would stay lit once the
  // outside reports stop.
  t_max_button = {};

  if (style.show_icon) {
    // The centre lies in the middle of the 32-wide icon area, leaving 8 either side of a 16-wide
    // icon and 7 of an 18-wide one.
    const float ix = std::round(rtl ? bar.right - 16 : bar.left + 16);
    const bool family = theme::is_oressa_family();
    paint_program_icon(painter, ix, cyr, family ? 18 : 16, family);
    layout.icon_area = rtl ? Rect{bar.right - 32, bar.top, bar.right, bar.bottom}
                           : Rect{bar.left, bar.top, bar.left + 32, bar.bottom};
  } else {
    // A rectangle without width or height, so there is no icon region to hit.
    layout.icon_area = {bar.left, bar.top, bar.left, bar.top};
  }
  // Comes after the loop because `used` is complete only then. The start reserve of 32 matches the
  // icon area, so the title begins where that ends.
  paint_title(painter, style, bar, title, style.show_icon ? 32.0F : 12.0F, used, rtl, active, cy, bg);
  return layout;
}

} // namespace tov::chrome
