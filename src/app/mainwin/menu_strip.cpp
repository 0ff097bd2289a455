/*
 * Lays out and paints the menu bar's titles, and turns Alt, F10, access keys and presses on the
 * titles into one open menu. The index in `MenuStripState::keyboard_menu` says which menu is open,
 * however it was opened; empty means none. Each frame `menu_keyboard_access` runs first and may
 * set that index, then `menu_row` paints the titles, applies the mouse, and builds and shows the
 * open menu. The command chosen there is returned to the caller, not run here.
 */
#include "app/mainwin/menu_strip.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/chrome/menu_bar.hpp"
#include "app/core/actions/selected.hpp"
#include "app/host/frame_request.hpp"
#include "app/host/typed_chars.hpp"
#include "app/mainwin/main_menu.hpp"
#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/menu_popup.hpp"
#include "app/winui/text.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "i18n/i18n.hpp"

namespace tov::main_window {
namespace {

using winui::on_screen;

using theme::Role;

// The same id must reach arming, submenu opening and `menu_popup`, or the keyboard state would be
// set on a popup that is never shown.
std::string popup_id(std::size_t index) {
  return "menu-" + std::to_string(index);
}

// The range check keeps a code such as GLFW_KEY_UNKNOWN (-1) from indexing outside the key array.
bool down(int key) {
  const ImGuiIO& io = ImGui::GetIO();
  return key >= 0 && key < int(IM_ARRAYSIZE(io.KeysDown)) && io.KeysDown[key];
}

// A title without an access key leaves its slot empty, and `keyboard_menu_choice` skips empty
// slots. The letters are lowered here because the pressed candidate is lower case too.
AccessCharacters access_characters(const std::vector<chrome::MenuBarEntry>& bar) {
  AccessCharacters out;
  for (std::size_t i = 0; i < out.size() && i < bar.size(); ++i) {
    const auto label = chrome::parse_access_key(bar[i].label);
    if (!label.key_index)
      continue;
    // The key index counts characters while `substr` takes bytes, so both ends are converted; a
    // two-byte letter at the start gives 0 and 2 and is taken whole.
    const std::size_t at = winui::char_offset(label.text, *label.key_index);
    const std::size_t end = winui::char_offset(label.text, *label.key_index + 1);
    if (at < label.text.size())
      out[i] = text::lower(std::string_view(label.text).substr(at, end - at));
  }
  return out;
}

} // namespace

// Positions are relative to the row's left edge; callers add their own origin. Each title starts
// where the one before it ends, so a widened title pushes the later ones along.
std::vector<chrome::MenuBarEntry> menu_titles(bool pills) {
  auto bar = chrome::menu_bar();
  // NOTE: the bar's English table is laid out for a small regular face; a
  // theme's larger menu font would run one title into the next, and the
  // bold titles of the design-system style need their pill's room. A title
  // keeps at least 7 points between its label and the next (the pills 14).
  const winui::Font font{pills ? "tahoma-bold" : "tahoma", winui::size(theme::Size::font_ui)};
  const float room = pills ? 14 : 7;
  float x = 0;
  for (auto& entry : bar) {
    // The table's width is only a minimum: an entry of width 40 whose label measures 50.2 becomes
    // 51 + 7 = 58, or 65 with pills.
    const float w = std::max(
        entry.width, std::ceil(winui::layout_text(font, chrome::parse_access_key(entry.label).text)) + room);
    entry.x = x;
    entry.width = w;
    entry.text_x = x + 7;
    x += w;
  }
  return bar;
}

MenuKeys read_menu_keys() {
  const ImGuiIO& io = ImGui::GetIO();
  MenuKeys keys;
  // NOTE: the window system reports the modifiers as they stood before a
  // key event, so a modifier's own state comes from its keys.
  keys.alt = down(GLFW_KEY_LEFT_ALT) || down(GLFW_KEY_RIGHT_ALT);
  keys.ctrl = io.KeyCtrl || down(GLFW_KEY_LEFT_CONTROL) || down(GLFW_KEY_RIGHT_CONTROL);
  keys.shift = io.KeyShift || down(GLFW_KEY_LEFT_SHIFT) || down(GLFW_KEY_RIGHT_SHIFT);
  keys.command = io.KeySuper || down(GLFW_KEY_LEFT_SUPER) || down(GLFW_KEY_RIGHT_SUPER);
  for (int key = 0; key < int(IM_ARRAYSIZE(io.KeysDown)); ++key) {
    if (!ImGui::IsKeyPressed(key, false))
      continue;
    // Modifiers must not count as something pressed: Alt's own press would otherwise end the lone
    // Alt it starts.
    const bool modifier = key == GLFW_KEY_LEFT_ALT || key == GLFW_KEY_RIGHT_ALT ||
                          key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL ||
                          key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT ||
                          key == GLFW_KEY_LEFT_SUPER || key == GLFW_KEY_RIGHT_SUPER;
    if (modifier)
      continue;
    keys.something_pressed = true;
    // With Ctrl or the command key also down the press is a shortcut, not an access key, though it
    // still counts as something pressed.
    if (keys.alt && !keys.ctrl && !keys.command) {
      if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) {
        // GLFW's letter codes are contiguous, so Alt with GLFW_KEY_F gives 'a' + 5 = "f". Digits
        // work the same way below.
        keys.candidate = std::string(1, char('a' + (key - GLFW_KEY_A)));
        keys.candidate_key = key;
      } else if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) {
        keys.candidate = std::string(1, char('0' + (key - GLFW_KEY_0)));
        keys.candidate_key = key;
      }
    }
    if (key == GLFW_KEY_F10 && !keys.alt && !keys.ctrl && !keys.shift && !keys.command)
      keys.f10_alone = true;
  }
  // The text typed with Alt comes after its key's press, and the last wins:
  // the layout's letter, also for a key that has no letter code.
  if (const std::u32string typed = winui::alt_typed_this_frame(); !typed.empty() && keys.alt && !keys.ctrl) {
    // Only the candidate's text is replaced. `candidate_key` keeps the physical key found above,
    // so that press can still be consumed.
    std::string last;
    utf8::append(last, typed.back());
    keys.candidate = text::lower(last);
    keys.something_pressed = true;
  }
  // A click during Alt also ends the lone Alt, so Alt with a drag or click opens no menu when Alt
  // is released.
  for (int button = 0; button < 3; ++button)
    if (ImGui::IsMouseClicked(button))
      keys.something_pressed = true;
  return keys;
}

// Compares this frame's Alt with the last one's. Alt going down in frame 1 sets `alt_alone`; if
// nothing else is pressed until it goes up in frame 5, the first menu (0) is chosen. With F
// pressed in frame 3 the flag is cleared, and the letter is matched against the titles instead.
std::optional<std::size_t> keyboard_menu_choice(MenuStripState& state, const MenuKeys& keys,
                                                const AccessCharacters& access) {
  bool open_first = keys.f10_alone;
  state.alt_went_down = keys.alt && !state.alt_down;
  if (keys.alt) {
    if (!state.alt_down)
      state.alt_alone = true;
    // Tested after the flag is set, so a key pressed in the very frame Alt goes down still counts
    // against it.
    if (keys.something_pressed)
      state.alt_alone = false;
  } else if (state.alt_down && state.alt_alone) {
    open_first = true;
  }
  std::optional<std::size_t> chosen;
  // An access letter wins over opening the first menu, and if two titles share a letter the
  // leftmost one is chosen.
  if (keys.candidate) {
    for (std::size_t i = 0; i < 5 && !chosen; ++i)
      if (!access[i].empty() && access[i] == *keys.candidate)
        chosen = i;
  }
  if (!chosen && open_first)
    chosen = 0;
  // Stored only after the comparisons above, which need the previous frame's value.
  state.alt_down = keys.alt;
  if (chosen)
    state.alt_alone = false;
  return chosen;
}

void menu_keyboard_access(MenuStripState& state, bool blocked) {
  // Cleared before the early return, which skips `keyboard_menu_choice`; a flag left set would
  // make the caller close the list's popup in every blocked frame.
  state.alt_went_down = false;
  if (state.keyboard_menu || blocked) {
    // Alt is forgotten while a menu is open or input is blocked, so letting it go afterwards is
    // not taken for a lone Alt.
    state.alt_down = false;
    state.alt_alone = false;
    return;
  }
  const MenuKeys keys = read_menu_keys();
  const auto chosen = keyboard_menu_choice(state, keys, access_characters(chrome::menu_bar()));
  if (!chosen)
    return;
  // The key that opened the menu is spent: the menu must not take it as
  // the access key of one of its entries.
  if (keys.candidate_key >= 0)
    (void)winui::take_key_press(keys.candidate_key);
  if (keys.f10_alone)
    (void)winui::take_key_press(GLFW_KEY_F10);
  state.keyboard_menu = *chosen;
  // Arming comes before `menu_row` shows this popup later in the same frame.
  chrome::arm_menu_keyboard(*ImGui::GetCurrentContext(), popup_id(*chosen));
  chrome::show_access_keys(*ImGui::GetCurrentContext());
}

std::optional<app::UiCommand> menu_row(const app::App& app, MenuStripState& state, const MenuRow& row) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  ImGuiContext& ctx = *ImGui::GetCurrentContext();
  const float x0 = row.row.left, y0 = row.row.top, width = row.row.width();
  const auto bar = menu_titles(row.pills);

  const ImGuiID row_id = ImGui::GetID("menubar-row");
  winui::add_access_node(
      {.id = row_id, .role = winui::AccessRole::menubar, .rect = on_screen({x0, y0, x0 + width, y0 + 20})});
  winui::AccessParent in_row(row_id);

  if (!row.pills) {
    winui::fill_rect(painter, on_screen({x0, y0, x0 + width, y0 + 19}), winui::colour(Role::menubar));
    winui::fill_rect(painter, on_screen({x0, y0 + 18, x0 + width, y0 + 19}),
                     winui::colour(Role::menubar_bottom));
    winui::fill_rect(painter, on_screen({x0, y0 + 19, x0 + width, y0 + 20}),
                     winui::colour(Role::menubar_line));
  }
  const winui::Font font{row.pills ? "tahoma-bold" : "tahoma", winui::size(theme::Size::font_ui)};
  const bool underline = chrome::access_keys_visible(ctx);
  // The outer optional says whether anything happened; the inner one is the new state, empty to
  // close. Applying it after the loop lets every title be judged against the same open menu.
  std::optional<std::optional<std::size_t>> acted;
  const bool pressed_now = ImGui::IsMouseClicked(0);
  const bool released_now = ImGui::IsMouseReleased(0);
  for (std::size_t i = 0; i < bar.size() && i < 5; ++i) {
    const float x = x0 + bar[i].x, w = bar[i].width;
    const winui::Rect title{x, y0, x + w, y0 + 20};
    const ImGuiID id = winui::child_id("menubar", std::to_string(i));
    winui::Response r = winui::interact(on_screen(title), id, true, winui::TabStop::no);
    const bool open = state.keyboard_menu == i;
    const auto label = chrome::parse_access_key(bar[i].label);
    winui::add_access_node({.id = id,
                            .role = winui::AccessRole::menuitem,
                            .label = label.text,
                            .expanded = open,
                            .rect = on_screen(title)});
    theme::Color ink = winui::colour(Role::menu_text);
    if (!row.pills) {
      if (open)
        winui::fill_rect(painter, on_screen(title), winui::colour(Role::menubar_open));
      else if (r.hovered)
        winui::fill_rect(painter, on_screen({x, y0 + 1, x + w, y0 + 19}), winui::colour(Role::menubar_hot));
    } else {
      // The pill reaches 5 points above and below the 20-point row; at 30 points high, a radius of
      // 15 makes its ends half circles.
      const winui::Rect pill = on_screen({x + 2, y0 - 5, x + w - 2, y0 + 25});
      if (open) {
        painter.AddRectFilled({pill.left, pill.top}, {pill.right, pill.bottom},
                              winui::to_imgui(winui::colour(Role::selection)), 15);
        ink = winui::colour(Role::selection_text);
      } else if (r.hovered && !state.keyboard_menu) {
        painter.AddRectFilled({pill.left, pill.top}, {pill.right, pill.bottom},
                              winui::to_imgui(winui::colour(Role::field)), 15);
      } else {
        ink = winui::colour(Role::text_muted);
      }
    }
    const winui::Rect placed = winui::paint_text(painter, font, x0 + bar[i].text_x, y0 + 13, label.text, ink);
    if (underline && label.key_index) {
      const auto [a, b] = winui::access_key_span(font, label.text, *label.key_index, placed.left);
      // The span is measured from the label as placed on screen, so it must not go through
      // `on_screen` again.
      winui::fill_rect(painter, {a, y0 + 15, b + 1, y0 + 16}, ink);
    }
    if (open && winui::take_access_request(id, winui::AccessAction::collapse))
      acted = std::optional<std::size_t>{};
    else if ((r.clicked && !released_now) || (pressed_now && r.hovered)) {
      // A press on the open title closes its menu; on another, opens that one.
      // The release that ends the press is no second click: it reopened the
      // menu the press had closed.
      if (open && pressed_now)
        acted = std::optional<std::size_t>{};
      else if (!open)
        acted = std::optional<std::size_t>{i};
    } else if (state.keyboard_menu && !open && r.hovered) {
      // While one menu is open, moving onto another title switches to it without a press.
      acted = std::optional<std::size_t>{i};
    } else if (winui::take_access_request(id, winui::AccessAction::expand)) {
      acted = std::optional<std::size_t>{i};
    }
  }
  if (acted) {
    state.keyboard_menu = *acted;
    // The titles were painted with the old state, so another frame is needed at once to show the
    // new highlight.
    winui::request_frame_within(std::chrono::milliseconds(0));
  }

  std::optional<app::UiCommand> chosen;
  // The second pass shows a neighbouring menu in the same frame the user moves to it; the limit of
  // two keeps a frame from cycling on.
  for (int pass = 0; pass < 2 && state.keyboard_menu; ++pass) {
    const std::size_t index = *state.keyboard_menu;
    // Built anew for each pass. Actions have meaning only within the menu that made them, so
    // shortcut hints and the choice are both looked up in this one.
    app::CommandMenu menu = main_window::main_menu_bar(app, index);
    const chrome::MenuAdapter adapter = [&menu](chrome::MenuAction action) -> std::optional<std::string> {
      if (auto command = menu.command(action))
        if (auto hint = app::command_shortcut(*command))
          return std::string(*hint);
      return std::nullopt;
    };
    // The request is used up even when no submenu carries that label, so it cannot open something
    // in a later menu.
    if (const auto label = std::exchange(state.open_submenu, std::nullopt)) {
      const auto at = std::ranges::find_if(menu.entries, [&](const chrome::MenuEntry& entry) {
        return entry.kind == chrome::MenuEntry::Kind::submenu && entry.label == *label;
      });
      if (at != menu.entries.end())
        chrome::open_menu_with_submenu(ctx, popup_id(index), std::size_t(at - menu.entries.begin()));
    }
    float x = x0 + (index < bar.size() ? bar[index].x : 0);
    // The popup takes a window position, so a right-to-left layout reflects x by hand: with an
    // axis of 800, a title starting at 100 opens its menu at 700.
    if (const auto axis = winui::mirror_axis())
      x = *axis - x;
    const auto outcome =
        chrome::menu_popup(popup_id(index), x, y0 + 19 + row.popup_offset, menu.entries, adapter);
    if (outcome.kind == chrome::MenuOutcome::Kind::chosen) {
      chosen = menu.command(outcome.action);
      state.keyboard_menu.reset();
    } else if (outcome.kind == chrome::MenuOutcome::Kind::neighbour) {
      // Adding 5 keeps the remainder from going negative: left from menu 0 gives (0 - 1 + 5) % 5 =
      // 4, and right from 4 wraps to 0.
      const std::size_t next = std::size_t((int(index) + outcome.direction + 5) % 5);
      chrome::arm_menu_keyboard(ctx, popup_id(next));
      state.keyboard_menu = next;
      continue;
    } else if (outcome.kind == chrome::MenuOutcome::Kind::dismissed) {
      // A press on a title: the titles' own handling decided what opens.
      // The strip right of the last title is no title: a press there closes.
      const ImVec2 at = ImGui::GetIO().MousePos;
      const float titles_right = bar.empty() ? x0 : x0 + bar.back().x + bar.back().width;
      const bool on_title =
          pressed_now && at.y >= y0 && at.y < y0 + 20 &&
          on_screen({x0, y0, std::min(titles_right, x0 + width), y0 + 20}).contains(at.x, at.y);
      // A press on a title has already set `keyboard_menu` in the loop above; resetting it here
      // would close the menu that press just opened.
      if (!on_title)
        state.keyboard_menu.reset();
    }
    break;
  }
  return chosen;
}

} // namespace tov::main_window
