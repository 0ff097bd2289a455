#include "app/winui/menu_window.hpp"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "app/host/viewport.hpp"
#include "app/host/x11_window.hpp"
#include "app/winui/access.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/menu.hpp"
#include "app/winui/text.hpp"
#include "app/winui/window_fit.hpp"
#include "i18n/i18n.hpp"

namespace tov::chrome {
namespace {

using Kind = MenuEntry::Kind;
using theme::Role;

winui::Font ui_font() {
  return {"tahoma", winui::size(theme::Size::font_ui)};
}

// The row text as painted and as read out: translated, marks taken out,
// and a key hint of its own dropped when the hint column shows one.
struct RowText {
  AccessLabel label;
  std::optional<std::string> hint;
};

RowText row_text(const MenuEntry& entry, const MenuAdapter& adapter) {
  RowText out{parse_access_key(i18n::tr_in("menu", entry.label)), std::nullopt};
  if (entry.kind == Kind::command || entry.kind == Kind::radio) {
    if (adapter)
      out.hint = adapter(entry.action);
    if (out.hint)
      out.label.text = std::string(strip_key_hint(out.label.text));
  }
  return out;
}

// Below (x, y): NaN compares as out of range, so the edge wins.
bool past(float value, float limit) {
  return !(value <= limit);
}
bool before(float value, float limit) {
  return !(value >= limit);
}

// The radio dot's coverage, row by row.
constexpr int k_dot[4][4] = {
    {84, 202, 215, 84}, {215, 255, 255, 202}, {202, 255, 255, 215}, {84, 215, 202, 84}};

theme::Color dot_cell(theme::Color c, int coverage) {
  const int a = std::clamp(static_cast<int>(std::lround((coverage - 44) / 211.0 * 255)), 0, 255);
  if (a == 255)
    return c;
  const auto pre = [a](int channel) {
    const int v = channel * a;
    return static_cast<std::uint8_t>((v + ((v + 128) / 256) + 128) / 256);
  };
  return {pre(c.r), pre(c.g), pre(c.b), static_cast<std::uint8_t>(a)};
}

// The top of row `row` in a level's content, 3 points of padding first.
float row_top(std::span<const MenuEntry> entries, std::size_t row) {
  float y = 3;
  for (std::size_t i = 0; i < row && i < entries.size(); ++i)
    y += entries[i].kind == Kind::separator ? k_separator_height : k_row_height;
  return y;
}

// The rows' part of a scrolling level, between its two strips.
float band_height(float view_height) {
  return view_height - 2 * k_scroll_strip_height;
}

// A strip's arrow: pointing up or down, in `ink`.
void strip_arrow(ImDrawList& painter, float left, float right, float top, bool up, theme::Color ink) {
  const float cx = std::round((left + right) / 2), cy = top + k_scroll_strip_height / 2;
  const ImVec2 tip(cx, up ? cy - 3 : cy + 3), a(cx - 4, up ? cy + 2 : cy - 2),
      b(cx + 4, up ? cy + 2 : cy - 2);
  if (up)
    painter.AddTriangleFilled(tip, b, a, winui::to_imgui(ink));
  else
    painter.AddTriangleFilled(tip, a, b, winui::to_imgui(ink));
}

ImGuiID level_id(std::string_view id_source, unsigned depth) {
  return ImHashData(&depth, sizeof depth, ImHashStr(id_source.data(), id_source.size(), ImHashStr("menu")));
}

// A row's hover text in a small window of its own beside the level (the
// level's window is only as big as its rows), at the row's height, on the
// side away from the reading direction's start.
void show_hover_window(viewport::Viewport& native, ImGuiID level, const Box& beside, float row_top,
                       std::string_view english, float zoom, bool rtl) {
  const std::string_view text = i18n::tr(english);
  const winui::Font font = ui_font();
  const float w = std::ceil(winui::layout_text(font, text)) + 16, h = 22;
  const float x = rtl ? beside[0] - 2 - w * zoom : beside[2] + 2;
  const viewport::PopupPlace place{"tolvane menu hover", static_cast<int>(std::lround(x)),
                                   static_cast<int>(std::lround(beside[1] + row_top)),
                                   static_cast<int>(std::ceil(w * zoom)),
                                   static_cast<int>(std::ceil(h * zoom))};
  (void)show_popup_window(native, ImHashStr("hover", 0, level), place, [&](viewport::NativeWindow&) {
    ImDrawList& painter = *ImGui::GetForegroundDrawList();
    winui::fill_rect(painter, {0, 0, w, h}, winui::colour(Role::menu));
    const theme::Color border = winui::colour(Role::menu_border);
    winui::fill_rect(painter, {0, 0, w, 1}, border);
    winui::fill_rect(painter, {0, h - 1, w, h}, border);
    winui::fill_rect(painter, {0, 0, 1, h}, border);
    winui::fill_rect(painter, {w - 1, 0, w, h}, border);
    (void)winui::paint_text(painter, font, 8, 15, text, winui::colour(Role::menu_text));
  });
}

} // namespace

std::string menu_window_title(unsigned depth) {
  return "tolvane menu " + std::to_string(depth);
}

ImVec2 menu_size(std::span<const MenuEntry> entries, const MenuAdapter& adapter) {
  float widest = 0;
  bool any_submenu = false;
  for (const MenuEntry& e : entries) {
    if (e.kind == Kind::separator)
      continue;
    any_submenu = any_submenu || e.kind == Kind::submenu;
    const RowText text = row_text(e, adapter);
    float w = menu_label_width(text.label.text);
    if (text.hint)
      w += 28 + std::ceil(winui::layout_text(ui_font(), key_label(*text.hint)));
    widest = std::max(widest, w);
  }
  return {widest + 38 + (any_submenu ? 48.0F : 30.0F), row_top(entries, entries.size()) + 3};
}

float clamp_scroll(std::span<const MenuEntry> entries, float view_height, float scroll) {
  const float content = row_top(entries, entries.size()) + 3;
  if (!(view_height < content))
    return 0;
  return std::clamp(scroll, 0.0F, content - band_height(view_height));
}

float scroll_to_show(std::span<const MenuEntry> entries, float view_height, float scroll,
                     std::optional<std::size_t> row) {
  if (row && *row < entries.size()) {
    // The row with the 3 points of padding the level keeps above its first
    // row and below its last.
    const float top = row_top(entries, *row) - 3, bottom = top + k_row_height + 6;
    if (top < scroll)
      scroll = top;
    else if (bottom > scroll + band_height(view_height))
      scroll = bottom - band_height(view_height);
  }
  return clamp_scroll(entries, view_height, scroll);
}

ImVec2 place_menu(std::optional<Box> work, float x, float y, float w, float h, std::optional<Box> anchor,
                  bool rtl) {
  if (!work)
    return {rtl ? x - w : x, y};
  const auto [left, top, right, bottom] = *work;
  if (!rtl) {
    if (past(x + w, right))
      x = anchor ? (*anchor)[0] - w + 4 : x - w;
  } else {
    float nx = x - w;
    if (before(nx, left))
      nx = anchor ? (*anchor)[2] - 4 : x;
    x = std::min(nx, right - w);
  }
  if (past(y + h, bottom))
    y = anchor ? bottom - h : y - h;
  x = before(x, left) ? left : x;
  y = before(y, top) ? top : y;
  return {x, y};
}

std::optional<Box> monitor_work_area_points(float x, float y) {
  if (viewport::Viewport::in_frame()) {
    const auto area = main_window::monitor_work_area_points(x, y);
    if (!area)
      return std::nullopt;
    return Box{area->left, area->top, area->right, area->bottom};
  }
  // Painted over the caller's window: its area is all there is.
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  return Box{0, 0, display.x, display.y};
}

bool popup_window_attributes(viewport::NativeWindow& window) {
  return viewport::mark_popup(window.glfw());
}

viewport::NativeWindow* show_popup_window(viewport::Viewport& native, unsigned id,
                                          const viewport::PopupPlace& place,
                                          const std::function<void(viewport::NativeWindow&)>& draw) {
  bool ready = false;
  auto popup = native.show_popup(id, place, [&](viewport::NativeWindow& window) {
    ready = popup_window_attributes(window);
    draw(window);
  });
  if (!popup)
    return nullptr;
  // A window another program destroyed is not shown again.
  if (ready && !(*popup)->lost())
    native.reveal(**popup);
  return *popup;
}

void popup_window(const PopupSurface& s, PopupFrame& f) {
  ImDrawList& painter = *s.painter;
  const float H = f.view_height > 0 && f.view_height < f.size.y ? f.view_height : f.size.y;
  const float L = s.left, T = s.top, W = f.size.x, R = L + W;
  // A level taller than its room scrolls its rows between two strips: by
  // the wheel, and while the pointer rests on a strip.
  const bool scrolls = H < f.size.y;
  const float strip = scrolls ? k_scroll_strip_height : 0;
  const float band_top = T + strip, band_bottom = T + H - strip;
  if (scrolls) {
    const float was = f.scroll;
    if (s.pointer && s.wheel != 0)
      f.scroll -= s.wheel * k_wheel_rows * k_row_height;
    if (s.pointer && s.pointer->x >= L && s.pointer->x < R) {
      const float step = k_strip_rows_per_second * k_row_height * std::clamp(s.elapsed, 0.0F, 0.1F);
      if (s.pointer->y >= T && s.pointer->y < band_top)
        f.scroll -= step;
      else if (s.pointer->y >= band_bottom && s.pointer->y < T + H)
        f.scroll += step;
    }
    f.scroll = clamp_scroll(f.entries, H, f.scroll);
    // Scrolling on goes on without input.
    if (f.scroll != was)
      f.news = true;
  } else {
    f.scroll = 0;
  }
  if (s.focused)
    f.slots.set_window_focus(true);
  if (!s.keys.empty()) {
    f.slots.append_window_keys(s.keys);
    f.news = true;
  }
  const bool rtl = f.rtl;
  auto mirror = winui::push_mirror(rtl, L, R);
  winui::fill_rect(painter, {L, T, R, T + H}, winui::colour(Role::menu));
  // The themed one-point border the window system would draw round a popup;
  // the rows keep 6 points clear of it.
  const theme::Color border = winui::colour(Role::menu_border);
  winui::fill_rect(painter, {L, T, R, T + 1}, border);
  winui::fill_rect(painter, {L, T + H - 1, R, T + H}, border);
  winui::fill_rect(painter, {L, T, L + 1, T + H}, border);
  winui::fill_rect(painter, {R - 1, T, R, T + H}, border);
  const winui::Font font = ui_font();
  const float radius = std::clamp(std::round(winui::size(theme::Size::radius_menu_item)), 0.0F, 255.0F);
  // Glyphs that are not mirrored keep their distance from the far edge.
  const float glyph_shift = rtl ? W - 33 : 0;

  // The level as a whole is the menu node; its rows are the items in it.
  const ImGuiID menu_node = ImHashData(
      &f.depth, sizeof f.depth, ImHashStr(f.id_source.data(), f.id_source.size(), ImHashStr("menu-node")));
  winui::add_access_node({.id = menu_node, .role = winui::AccessRole::menu, .rect = {L, T, R, T + H}});
  winui::AccessParent in_menu(menu_node);

  painter.PushClipRect(ImVec2(L, band_top), ImVec2(R, band_bottom), true);
  float y = band_top + 3 - f.scroll;
  for (std::size_t i = 0; i < f.entries.size(); ++i) {
    const MenuEntry& e = f.entries[i];
    if (e.kind == Kind::separator) {
      winui::pixel_line(painter, L + 9, y + 4, R - 10, y + 4, winui::colour(Role::menu_sep));
      y += k_separator_height;
      continue;
    }
    const winui::Rect row{L + 6, y, R - 6, y + k_row_height};
    const bool hovered = s.pointer && s.pointer->x >= row.left && s.pointer->x <= row.right &&
                         s.pointer->y >= row.top && s.pointer->y <= row.bottom && s.pointer->y >= band_top &&
                         s.pointer->y < band_bottom;
    if (hovered && s.moved && f.selection && *f.selection != i) {
      KeyboardState kb = f.slots.keyboard().value_or(KeyboardState{});
      (f.depth == 0 ? kb.top : kb.sub) = i;
      f.slots.set_keyboard(kb);
    }
    const bool highlighted = (!f.selection && hovered) || f.selection == i || f.open_submenu == i;
    if (highlighted)
      painter.AddRectFilled(ImVec2(row.left, row.top), ImVec2(row.right, row.bottom),
                            winui::to_imgui(winui::colour(Role::menu_hot)), radius);
    else
      winui::fill_rect(painter, row, winui::colour(Role::menu_item));

    if (hovered && !e.hover.empty())
      f.hover = std::pair{e.hover, y - T};
    const RowText text = row_text(e, f.adapter ? *f.adapter : MenuAdapter{});
    const theme::Color ink = winui::colour(e.enabled ? Role::menu_text : Role::menu_text_disabled);
    const theme::Color glyph = winui::colour(e.enabled ? Role::menu_glyph : Role::menu_text_disabled);
    const winui::Rect placed = winui::paint_text(painter, font, L + 38, y + 14, text.label.text, ink);
    if (text.hint) {
      // Right-aligned in its column, cut before it would reach the visible
      // area's start.
      const float left_limit =
          winui::column_text_x(painter.GetClipRectMin().x, painter.GetClipRectMax().x).first;
      (void)winui::label_right(painter, R - 24, y + 14, key_label(*text.hint),
                               winui::colour(Role::menu_text_disabled), left_limit);
    }
    if (text.label.key_index && access_keys_visible(*f.ctx)) {
      const auto [x0, x1] = winui::access_key_span(font, text.label.text, *text.label.key_index, placed.left);
      winui::fill_rect(painter, {x0, y + 16, x1 + 1, y + 17}, ink);
    }
    if (e.kind == Kind::radio && e.checked) {
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
          winui::fill_rect(painter,
                           {L + 15 + c + glyph_shift, y + 9 + r, L + 16 + c + glyph_shift, y + 10 + r},
                           dot_cell(glyph, k_dot[r][c]));
    } else if (e.kind == Kind::command && e.checked) {
      const ImVec2 tick[3] = {{L + 12.5F + glyph_shift, y + 11.5F},
                              {L + 15.5F + glyph_shift, y + 14.5F},
                              {L + 20.5F + glyph_shift, y + 8.5F}};
      painter.AddPolyline(tick, 3, winui::to_imgui(glyph), 0, 1.3F);
    }

    // The row's node; assistive technology chooses it (or, for a submenu,
    // opens it) as a click would.
    const ImGuiID row_id = ImHashData(&i, sizeof i, ImHashStr("menu-item", 0, menu_node));
    const bool act =
        winui::take_access_request(row_id, winui::AccessAction::click).has_value() ||
        (e.kind == Kind::submenu && winui::take_access_request(row_id, winui::AccessAction::expand));
    {
      winui::AccessNode node{.id = row_id, .label = text.label.text, .enabled = e.enabled, .rect = row};
      if (e.kind == Kind::radio) {
        node.role = winui::AccessRole::menuitemradio;
        node.selected = e.checked;
      } else if (e.kind == Kind::command && e.checked) {
        node.role = winui::AccessRole::menuitemcheckbox;
        node.selected = true;
      } else {
        node.role = winui::AccessRole::menuitem;
      }
      if (e.kind == Kind::submenu)
        node.expanded = f.open_submenu == i;
      winui::add_access_node(std::move(node),
                             act ? std::optional(winui::AccessEventKind::clicked) : std::nullopt);
    }
    if (act && e.enabled) {
      if (e.kind == Kind::command || e.kind == Kind::radio) {
        *f.outcome = MenuOutcome::chosen(e.action);
        f.news = true;
      } else if (e.kind == Kind::submenu && f.depth == 0) {
        f.slots.set_open_submenu(i);
        f.open_submenu = i;
        f.open_request = std::pair{i, y - T};
        f.news = true;
      }
    }

    if (e.kind == Kind::command || e.kind == Kind::radio) {
      if (f.depth == 0) {
        // Only a pointer moved onto the row closes the submenu: one resting
        // there while the keyboard opened it leaves it open.
        std::optional<double> since = f.slots.leave_since(i);
        if (hovered && f.open_submenu && (since || s.moved)) {
          if (!since) {
            since = s.now;
            f.slots.set_leave_since(i, since);
          }
          if (s.now - *since >= k_open_submenu_delay) {
            f.slots.set_open_submenu(std::nullopt);
            f.slots.set_leave_since(i, std::nullopt);
            f.open_request.reset();
            f.news = true;
          } else {
            // The delay runs out without input too.
            f.news = true;
          }
        } else {
          f.slots.set_leave_since(i, std::nullopt);
        }
      }
      if (hovered && s.released && e.enabled) {
        *f.outcome = MenuOutcome::chosen(e.action);
        f.news = true;
      }
    } else if (e.kind == Kind::submenu) {
      const auto ax = [&](float x) { return rtl ? L + R - x : x; };
      const ImVec2 arrow[3] = {
          {ax(R - 20.5F), y + 7.5F}, {ax(R - 16.5F), y + 11.5F}, {ax(R - 20.5F), y + 15.5F}};
      painter.AddPolyline(arrow, 3, winui::to_imgui(glyph), 0, 1.2F);
      if (f.depth == 0) {
        if (hovered && e.enabled && !(f.selection && !s.moved)) {
          if (f.open_submenu != i)
            f.news = true;
          f.slots.set_open_submenu(i);
          f.open_submenu = i;
        }
        if (f.open_submenu == i || (hovered && e.enabled && !f.selection))
          f.open_request = std::pair{i, y - T};
      }
    }
    y += k_row_height;
  }
  painter.PopClipRect();
  if (scrolls) {
    const float most = clamp_scroll(f.entries, H, f.size.y);
    const theme::Color live = winui::colour(Role::menu_glyph),
                       spent = winui::colour(Role::menu_text_disabled);
    strip_arrow(painter, L, R, T, true, f.scroll > 0 ? live : spent);
    strip_arrow(painter, L, R, band_bottom, false, f.scroll < most ? live : spent);
  }
}

void show_menu_viewport(ImGuiContext& ctx, std::string_view id_source, float x, float y,
                        std::optional<Box> anchor, std::span<const MenuEntry> entries, const MenuSlots& slots,
                        MenuOutcome& outcome, unsigned depth, const MenuAdapter& adapter,
                        std::vector<Box>& shown) {
  const ImVec2 size = menu_size(entries, adapter);
  const auto kb = slots.keyboard();
  const std::optional<std::size_t> selection = kb ? (depth == 0 ? kb->top : kb->sub) : std::nullopt;
  // A menu opened from a mirrored region reads right to left with it.
  const bool rtl = i18n::is_rtl() || winui::mirror_axis().has_value();
  viewport::Viewport* native = viewport::Viewport::in_frame();
  // A level in a window of its own is placed on the screen, where each of
  // its points takes `zoom` units; painted over the caller it is in points.
  const viewport::NativeWindow* caller = native ? viewport::Viewport::framing() : nullptr;
  const float zoom = caller ? caller->zoom : 1.0F;
  const std::optional<Box> work = monitor_work_area_points(x, y);
  // A level taller than its work area is shown as high as the area and
  // scrolls; every row stays within reach.
  float view = size.y;
  // An area of no height (a context with no display yet) scrolls nothing.
  if (work && (*work)[3] > (*work)[1]) {
    const float room = std::floor(((*work)[3] - (*work)[1]) / zoom);
    if (room < size.y)
      view = std::max(room, 2 * k_scroll_strip_height + k_row_height + 6);
  }
  // A scrolling level is placed by its window's whole pixels, so that it
  // ends on the area's last pixel.
  const float placed_height = view < size.y ? std::ceil(view * zoom) : size.y * zoom;
  const ImVec2 at = place_menu(work, x, y, size.x * zoom, placed_height, anchor, rtl);
  // The scroll of this level (of which submenu, at depth 1), kept while it is
  // shown frame after frame; the keyboard's highlight, when it moves, is
  // brought into view.
  const std::string scroll_key =
      depth == 0 ? std::string("scroll") : "scroll-" + std::to_string(slots.open_submenu().value_or(0));
  const ImGuiID scroll_slot = slots.child(scroll_key), frame_slot = slots.child(scroll_key + "-frame"),
                seen_slot = slots.child(scroll_key + "-seen");
  const int frame_now = ImGui::GetFrameCount();
  float scroll = slots.memory->GetFloat(scroll_slot, 0);
  int seen = slots.memory->GetInt(seen_slot, -1);
  if (slots.memory->GetInt(frame_slot, -2) + 1 < frame_now) {
    scroll = 0;
    seen = -1;
  }
  if (selection && static_cast<int>(*selection) != seen) {
    scroll = scroll_to_show(entries, view, scroll, selection);
    seen = static_cast<int>(*selection);
  }

  PopupFrame frame;
  frame.ctx = &ctx;
  frame.slots = slots;
  frame.size = size;
  frame.id_source = id_source;
  frame.depth = depth;
  frame.rtl = rtl;
  frame.entries = entries;
  frame.selection = selection;
  frame.view_height = view;
  frame.scroll = clamp_scroll(entries, view, scroll);
  if (depth == 0) {
    frame.open_submenu = slots.open_submenu();
    if (frame.open_submenu &&
        (*frame.open_submenu >= entries.size() || entries[*frame.open_submenu].kind != Kind::submenu))
      frame.open_submenu.reset();
  }
  frame.adapter = &adapter;
  frame.outcome = &outcome;

  bool drawn = false;
  if (native) {
    const ImGuiID level = level_id(id_source, depth);
    const viewport::PopupPlace place{
        menu_window_title(depth), static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)),
        static_cast<int>(std::ceil(size.x * zoom)), static_cast<int>(std::ceil(view * zoom))};
    viewport::NativeWindow* popup =
        show_popup_window(*native, level, place, [&](viewport::NativeWindow& window) {
          ImGuiIO& io = ImGui::GetIO();
          PopupSurface surface;
          surface.painter = ImGui::GetForegroundDrawList();
          if (window.input.inside && ImGui::IsMousePosValid())
            surface.pointer = io.MousePos;
          surface.released = ImGui::IsMouseReleased(0);
          surface.moved = io.MouseDelta.x != 0 || io.MouseDelta.y != 0;
          surface.focused = viewport::Viewport::has_focus(window);
          surface.keys = pressed_keys();
          surface.now = ImGui::GetTime();
          surface.wheel = io.MouseWheel;
          surface.elapsed = io.DeltaTime;
          // The rows' memory is the caller's, whose context goes on after this.
          popup_window(surface, frame);
        });
    if (popup && popup->lost()) {
      // Another program destroyed the menu's window: as dismissed.
      outcome = MenuOutcome::dismissed();
      return;
    }
    if (popup) {
      drawn = true;
      if (frame.news)
        viewport::Viewport::wake();
    }
  }
  if (!drawn) {
    ImGuiIO& io = ImGui::GetIO();
    PopupSurface surface;
    surface.painter = ImGui::GetForegroundDrawList();
    surface.left = at.x;
    surface.top = at.y;
    const winui::Rect box{at.x, at.y, at.x + size.x, at.y + view};
    if (ImGui::IsMousePosValid() && box.contains(io.MousePos.x, io.MousePos.y)) {
      surface.pointer = io.MousePos;
      surface.wheel = io.MouseWheel;
    }
    surface.released = ImGui::IsMouseReleased(0);
    surface.moved = io.MouseDelta.x != 0 || io.MouseDelta.y != 0;
    surface.now = ImGui::GetTime();
    surface.elapsed = io.DeltaTime;
    popup_window(surface, frame);
  }
  slots.memory->SetFloat(scroll_slot, frame.scroll);
  slots.memory->SetInt(frame_slot, frame_now);
  slots.memory->SetInt(seen_slot, seen);
  const Box box{at.x, at.y, at.x + size.x * zoom, at.y + view * zoom};
  shown.push_back(box);
  if (native && frame.hover)
    show_hover_window(*native, level_id(id_source, depth), box, frame.hover->second * zoom,
                      frame.hover->first, zoom, rtl);

  if (frame.open_request && frame.open_request->first < entries.size() &&
      entries[frame.open_request->first].kind == Kind::submenu) {
    const auto& sub = entries[frame.open_request->first].entries;
    const float sx = rtl ? at.x + 6 * zoom : at.x + (size.x - 6) * zoom;
    show_menu_viewport(ctx, id_source, sx, at.y + (frame.open_request->second - 3) * zoom, box, sub, slots,
                       outcome, depth + 1, adapter, shown);
  }
}

} // namespace tov::chrome
