/*
 * Runs one popup menu for one frame and reports whether it stays open, was chosen from, was
 * dismissed or should give way to a neighbour. The caller repeats menu_popup each frame;
 * highlight, open submenu, opener and focus timing pass from call to call through MenuSlots in the
 * current window's storage. Keys are applied first, then the levels are shown, then focus loss and
 * outside presses are judged. The arm functions prepare a highlight before a showing, and
 * MenuPointerGuard hides clicks that fall on levels painted in the last showing.
 */
#include "app/winui/menu_popup.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include <imgui_internal.h>

#include "app/host/viewport.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/menu_window.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"

namespace tov::chrome {
namespace {

using Kind = MenuEntry::Kind;

// Each native window has its own toolkit context, with one viewport.
constexpr ImGuiID k_caller_viewport = 0;

// The toolkit uses id 0 for "nothing focused", which becomes an empty optional here.
std::optional<ImGuiID> focused_widget() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  return g.NavId != 0 ? std::optional<ImGuiID>(g.NavId) : std::nullopt;
}

bool escape_pressed() {
  const ImGuiIO& io = ImGui::GetIO();
  // Auto-repeat is off, so a held Escape counts once.
  return ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Escape], false);
}

bool pointer_pressed() {
  for (int b = 0; b < 3; ++b)
    if (ImGui::IsMouseClicked(b))
      return true;
  return false;
}

// What a key does to the level it acts on.
struct Level {
  std::span<const MenuEntry> entries;
  bool is_submenu = false;
};

struct KeyResult {
  std::optional<MenuOutcome> outcome;
};

// The lower-case access key of an entry's translated label, if any.
std::optional<std::string> access_key_of(const MenuEntry& e) {
  const AccessLabel label = parse_access_key(i18n::tr_in("menu", e.label));
  if (!label.key_index)
    return std::nullopt;
  const std::string& t = label.text;
  // The access key is counted in characters while the string is cut in bytes, so both ends are
  // converted. This keeps a multi-byte letter whole.
  const std::size_t at = winui::char_offset(t, *label.key_index);
  const std::size_t end = winui::char_offset(t, *label.key_index + 1);
  std::string key = t.substr(at, end - at);
  for (char& c : key)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// A one-character key name: the letters and digits.
std::optional<char> key_character(int key) {
  // The windowing layer numbers letters and digits by their ASCII codes, letters as capitals.
  // Lower case is returned to match access_key_of.
  if (key >= 'A' && key <= 'Z')
    return static_cast<char>(key - 'A' + 'a');
  if (key >= '0' && key <= '9')
    return static_cast<char>(key);
  return std::nullopt;
}

// The levels painted over the caller's window in its last frame.
void keep_painted_levels(const MenuSlots& slots, std::span<const Box> levels) {
  // Inside a Viewport frame the count is 0, so on_painted_level finds nothing. Otherwise at most
  // two boxes are kept, the menu and its submenu.
  const int n =
      viewport::Viewport::in_frame() ? 0 : static_cast<int>(std::min<std::size_t>(levels.size(), 2));
  slots.memory->SetInt(slots.child("painted"), n);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k)
      slots.memory->SetFloat(slots.child("painted") + 1 + static_cast<ImGuiID>(i * 4 + k),
                             levels[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]);
}

bool on_painted_level(const MenuSlots& slots, ImVec2 p) {
  const int n = slots.memory->GetInt(slots.child("painted"), 0);
  for (int i = 0; i < n; ++i) {
    float b[4];
    for (int k = 0; k < 4; ++k)
      b[k] = slots.memory->GetFloat(slots.child("painted") + 1 + static_cast<ImGuiID>(i * 4 + k));
    // Left and top edges belong to the box, right and bottom ones do not, so two boxes that touch
    // never both claim a point.
    if (p.x >= b[0] && p.x < b[2] && p.y >= b[1] && p.y < b[3])
      return true;
  }
  return false;
}

} // namespace

MenuPointerGuard::MenuPointerGuard(std::string_view id_source) {
  ImGuiIO& io = ImGui::GetIO();
  const MenuSlots slots = MenuSlots::of(*ImGui::GetStateStorage(), id_source);
  // The boxes come from the menu's last showing, because the guard is meant for controls handled
  // before the menu. It must be made in the same window and with the same id source as the menu,
  // or it reads other slots.
  if (!ImGui::IsMousePosValid() || !on_painted_level(slots, io.MousePos))
    return;
  hidden_ = true;
  for (int b = 0; b < 3; ++b) {
    clicked_[b] = io.MouseClicked[b];
    io.MouseClicked[b] = false;
  }
}

MenuPointerGuard::~MenuPointerGuard() {
  if (!hidden_)
    return;
  // Clicks come back exactly as they were. The guard has to end before menu_popup runs in the same
  // frame, since that needs to see the press.
  ImGuiIO& io = ImGui::GetIO();
  for (int b = 0; b < 3; ++b)
    io.MouseClicked[b] = clicked_[b];
}

void restore_opener_focus(const MenuSlots& slots, std::optional<ImGuiID> focused_at_start) {
  // The opener is forgotten on each call, whether or not focus goes back to it. Focus returns only
  // if nothing held it when the frame's menu call began and Escape reads as pressed.
  const std::optional<ImGuiID> opener = slots.opener();
  slots.set_opener(std::nullopt);
  if (opener && !focused_at_start && escape_pressed())
    ImGui::SetFocusID(*opener, ImGui::GetCurrentWindow());
}

void arm_menu_highlight(std::string_view id_source, KeyboardState kb) {
  const MenuSlots slots = MenuSlots::of(*ImGui::GetStateStorage(), id_source);
  slots.set_keyboard(kb);
  // The frame number marks the highlight as meant for a coming showing. menu_popup clears
  // leftovers when a new showing starts and spares them only if they were armed in that frame or
  // the one before.
  slots.memory->SetInt(slots.child("armed-frame"), ImGui::GetFrameCount());
}

void arm_menu_keyboard(ImGuiContext& ctx, std::string_view id_source) {
  show_access_keys(ctx);
  arm_menu_highlight(id_source, KeyboardState{k_first_entry, std::nullopt});
}

void open_menu_with_submenu(ImGuiContext& ctx, std::string_view id_source, std::size_t submenu) {
  show_access_keys(ctx);
  const MenuSlots slots = MenuSlots::of(*ImGui::GetStateStorage(), id_source);
  slots.set_open_submenu(submenu);
  // Both levels are set at once: the submenu's row on top and entry 0 inside it, so the first
  // arrow key already moves within the submenu.
  slots.set_keyboard(KeyboardState{submenu, 0});
  slots.memory->SetInt(slots.child("armed-frame"), ImGui::GetFrameCount());
}

std::optional<ImVec2> menu_dismissed_at() {
  return dismissal_point(*ImGui::GetStateStorage(), k_caller_viewport);
}

MenuOutcome menu_popup(std::string_view id_source, float x, float y, std::span<const MenuEntry> entries,
                       const MenuAdapter& adapter) {
  ImGuiContext& ctx = *ImGui::GetCurrentContext();
  ImGuiIO& io = ImGui::GetIO();
  const MenuSlots slots = MenuSlots::of(*ImGui::GetStateStorage(), id_source);
  // Read before anything below can move the focus; close compares against this value. The opener
  // is overwritten only when something has focus, so the last known one survives frames without
  // any.
  const std::optional<ImGuiID> focused_at_start = focused_widget();
  if (focused_at_start)
    slots.set_opener(focused_at_start);
  // While the menu is open, this frame's Escape and Enter are its own (the
  // controls drawn before it never saw them: take_menu_keys).
  winui::claim_key(io.KeyMap[ImGuiKey_Escape]);
  winui::claim_key(io.KeyMap[ImGuiKey_Enter]);
  note_menu_shown();

  // Each path that ends the menu goes through here, so no slot is left half set. Painted levels
  // left behind would make MenuPointerGuard go on hiding clicks where the menu used to be.
  const auto close = [&](MenuOutcome outcome) {
    keep_painted_levels(slots, {});
    slots.set_open_submenu(std::nullopt);
    slots.set_keyboard(std::nullopt);
    restore_opener_focus(slots, focused_at_start);
    note_menu_closed();
    return outcome;
  };

  const auto frame = static_cast<std::uint64_t>(ImGui::GetFrameCount());
  std::vector<int> keys = take_menu_keys();
  // A key may be both kept and pressed; adding it only once stops a single press from moving the
  // highlight two rows.
  for (int key : pressed_keys())
    if (std::ranges::find(keys, key) == keys.end())
      keys.push_back(key);
  {
    // Keys a window of an earlier showing forwarded are not this one's.
    const auto was = slots.shown();
    // Taken even when they are not used, so that old keys are emptied out and can't reach a later
    // frame.
    std::vector<int> forwarded = slots.take_window_keys();
    // A showing continues if the last one was in this frame or the one before: last shown in 80,
    // frame 81 continues it and 82 starts anew.
    if (was && was->last_frame + 1 >= frame) {
      keys.insert(keys.end(), forwarded.begin(), forwarded.end());
    } else {
      // A new showing. A caller that simply stopped calling (its own click
      // closed the menu) left the last showing's highlight and submenu
      // behind: only what was armed for this showing is kept.
      const int armed = slots.memory->GetInt(slots.child("armed-frame"), -2);
      // Armed in frame 50, the state holds for a showing in 50 or 51 and is dropped in 52. The
      // test for a negative value is needed for the default -2: plus one and cast to unsigned it
      // is a huge number, which the first test lets through.
      if (static_cast<std::uint64_t>(armed + 1) < frame || armed < 0) {
        slots.set_keyboard(std::nullopt);
        slots.set_open_submenu(std::nullopt);
      }
    }
  }
  std::optional<KeyboardState> kb = slots.keyboard();
  // k_first_entry is a request, not an index. It is resolved here, where the entries are known,
  // and written back before anything uses it to index them.
  if (kb && kb->top == k_first_entry) {
    kb->top = next_selectable(entries, std::nullopt, +1);
    slots.set_keyboard(kb);
  }

  if (!keys.empty()) {
    // With Ctrl or the command key held, both key sources above are empty, so keys can only be
    // forwarded ones; this context's own presses are then left alone.
    if (!io.KeyCtrl && !io.KeySuper)
      for (int key : keys)
        (void)winui::take_key_press(key);
    std::optional<std::size_t> open = slots.open_submenu();
    // Entries are rebuilt by the caller each frame, so a stored index may now be past the end or
    // name a plain command. The check makes the later entries[*open] valid.
    if (open && (*open >= entries.size() || entries[*open].kind != Kind::submenu))
      open.reset();
    KeyboardState state = kb.value_or(KeyboardState{});
    // A submenu the pointer opened shows its row highlighted: the keys start
    // from there, as from a row the keyboard reached.
    if (open && !state.sub && state.top != open)
      state.top = open;
    std::optional<MenuOutcome> outcome;
    const int k_down = io.KeyMap[ImGuiKey_DownArrow], k_up = io.KeyMap[ImGuiKey_UpArrow];
    const int k_home = io.KeyMap[ImGuiKey_Home], k_end = io.KeyMap[ImGuiKey_End];
    const int k_left = io.KeyMap[ImGuiKey_LeftArrow], k_right = io.KeyMap[ImGuiKey_RightArrow];
    const int k_escape = io.KeyMap[ImGuiKey_Escape], k_enter = io.KeyMap[ImGuiKey_Enter];
    const int k_pad_enter = io.KeyMap[ImGuiKey_KeyPadEnter], k_space = io.KeyMap[ImGuiKey_Space];
    const auto open_submenu = [&](std::size_t index) {
      open = index;
      // A submenu without a selectable entry leaves sub empty, and the keys then keep acting on
      // the top level.
      state.sub = next_selectable(entries[index].entries, std::nullopt, +1);
    };
    const auto close_submenu = [&] {
      open.reset();
      state.sub.reset();
    };
    // A disabled entry does nothing and the menu stays open. Submenus open from the top level
    // only, so there are never more than two levels.
    const auto activate = [&](std::span<const MenuEntry> level, std::size_t index, bool top) {
      const MenuEntry& e = level[index];
      if ((e.kind == Kind::command || e.kind == Kind::radio) && e.enabled)
        outcome = MenuOutcome::chosen(e.action);
      else if (e.kind == Kind::submenu && top && e.enabled)
        open_submenu(index);
    };
    // Keys act one after another, each on the state the last one left: Right and then Enter in one
    // frame opens a submenu and activates its first entry. Once there is an outcome the remaining
    // keys are dropped.
    for (int key : keys) {
      if (outcome)
        break;
      // An open submenu is not enough. One opened by the pointer has no highlight of its own, so
      // keys stay on the top level until Right or Enter enters it.
      const bool in_sub = open && state.sub;
      const std::span<const MenuEntry> level =
          in_sub ? std::span<const MenuEntry>(entries[*open].entries) : entries;
      std::optional<std::size_t>& highlight = in_sub ? state.sub : state.top;
      if (key == k_down || key == k_up || key == k_home || key == k_end) {
        const bool step = key == k_down || key == k_up;
        // Home and End pass no current entry, so the search starts outside the list and finds the
        // first or last selectable one. Up and Down go on from the highlight and wrap.
        highlight =
            next_selectable(level, step ? highlight : std::nullopt, key == k_down || key == k_home ? +1 : -1);
        // Off its row, an open submenu closes: one row shows highlighted.
        if (!in_sub && open && highlight != open)
          close_submenu();
      } else if (key == k_left) {
        if (in_sub)
          close_submenu();
        else
          outcome = MenuOutcome::neighbour(-1);
      } else if (key == k_right) {
        // Right enters an enabled submenu from its row. Anywhere else, inside a submenu too, it
        // asks for the neighbouring menu, whereas Left inside a submenu only steps back out.
        if (!in_sub && state.top && *state.top < entries.size() &&
            entries[*state.top].kind == Kind::submenu && entries[*state.top].enabled)
          open_submenu(*state.top);
        else
          outcome = MenuOutcome::neighbour(+1);
      } else if (key == k_escape) {
        // Escape undoes one level at a time: the submenu first, the whole menu on the next press.
        if (in_sub)
          close_submenu();
        else
          outcome = MenuOutcome::dismissed();
      } else if (key == k_enter || key == k_pad_enter || key == k_space) {
        if (highlight && *highlight < level.size())
          activate(level, *highlight, !in_sub);
      } else if (auto c = key_character(key)) {
        // The first enabled entry with the key wins and is activated at once; a second entry with
        // the same key is not reached by it.
        for (std::size_t i = 0; i < level.size(); ++i) {
          const MenuEntry& e = level[i];
          if (e.kind == Kind::separator || !e.enabled)
            continue;
          if (access_key_of(e) == std::string(1, *c)) {
            highlight = i;
            activate(level, i, !in_sub);
            break;
          }
        }
      }
    }
    // Stored before the levels are shown, because show_menu_viewport is given these slots.
    slots.set_keyboard(state);
    slots.set_open_submenu(open);
    kb = state;
    if (outcome)
      return close(*outcome);
  }

  // Screen points: the caller window's corner added, when it is a native one.
  float sx = x, sy = y;
  if (viewport::Viewport* native = viewport::Viewport::in_frame())
    if (viewport::NativeWindow* window = viewport::Viewport::framing()) {
      // Points are scaled by the window's zoom before its corner is added: x = 100 at zoom 1.5 in
      // a window at 200 gives 350.
      const auto [wx, wy] = native->screen_position(*window);
      sx = sx * window->zoom + static_cast<float>(wx);
      sy = sy * window->zoom + static_cast<float>(wy);
    }

  // Reset before the levels are shown, so a true value at the focus test below was set during this
  // call and not left from an earlier frame.
  slots.set_window_focus(false);
  MenuOutcome outcome;
  std::vector<Box> shown;
  show_menu_viewport(ctx, id_source, sx, sy, std::nullopt, entries, slots, outcome, 0, adapter, shown);
  keep_painted_levels(slots, shown);
  if (outcome.kind == MenuOutcome::Kind::chosen || outcome.kind == MenuOutcome::Kind::dismissed)
    return close(outcome);

  // Focus and dismissal.
  viewport::NativeWindow* window = viewport::Viewport::framing();
  // Without a native window the caller counts as focused, so the focus timer never runs there.
  const bool focused = (window ? viewport::Viewport::has_focus(*window) : true) || slots.window_focus();
  const double now = ImGui::GetTime();
  ShownRecord record;
  if (auto was = slots.shown(); was && was->last_frame + 1 >= frame) {
    record = *was;
  } else {
    record.first_frame = frame;
  }
  bool timed_out = false;
  // The timer works only once the menu has had focus, so a menu that opens unfocused isn't closed
  // for it. Regaining focus resets the wait. While the wait runs, wake is called, as the deadline
  // can only be noticed in a later call.
  if (focused) {
    record.armed = true;
    record.unfocused_since.reset();
  } else if (record.armed && record.first_frame != frame) {
    if (!record.unfocused_since)
      record.unfocused_since = now;
    if (now - *record.unfocused_since >= k_focus_loss_close)
      timed_out = true;
    else
      viewport::Viewport::wake();
  } else {
    record.armed = false;
  }
  record.last_frame = frame;
  slots.set_shown(record);
  // In its first frame a menu ignores presses and Escape, because the click that opened it may
  // still read as pressed and would close it again.
  if (record.first_frame == frame)
    return outcome;

  // A press on a level painted over the caller's window is the menu's own.
  bool press_elsewhere = false;
  if (pointer_pressed()) {
    press_elsewhere = true;
    // Only levels painted in the caller's own window share its mouse coordinates; inside a
    // Viewport frame any press seen here counts as elsewhere.
    if (!viewport::Viewport::in_frame() && ImGui::IsMousePosValid())
      for (const Box& b : shown)
        if (io.MousePos.x >= b[0] && io.MousePos.x < b[2] && io.MousePos.y >= b[1] && io.MousePos.y < b[3])
          press_elsewhere = false;
  }
  if (!timed_out && !escape_pressed() && !press_elsewhere)
    return outcome;
  // Only a press records a point. Escape or a timeout writes none and leaves an earlier point as
  // it was.
  if (press_elsewhere && ImGui::IsMousePosValid())
    set_dismissal_point(*ImGui::GetStateStorage(), k_caller_viewport, io.MousePos);
  return close(MenuOutcome::dismissed());
}

} // namespace tov::chrome
