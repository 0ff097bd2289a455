#pragma once
// What every popup menu of the program is made of: the rows the caller
// builds each frame, the outcome the menu reports, the caller's key hints,
// and the small label and key helpers the menu windows share. A menu has no
// owner object: what it remembers between frames lives in the toolkit's
// per-id memory of the caller's window, under the menu id.
//
// Threads: the UI thread, except `intern_str`, which any thread may call.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace tov::chrome {

// The caller's action: a command number, an edit action, a row index.
using MenuAction = std::uint64_t;

struct MenuEntry {
  enum class Kind : std::uint8_t { command, radio, submenu, separator };
  Kind kind = Kind::separator;
  std::string_view label; // English, "&" before the access key, "&&" a literal "&"
  MenuAction action = 0;
  bool enabled = true;
  bool checked = false;           // a tick (command) or a dot (radio)
  std::vector<MenuEntry> entries; // of a submenu
  // English; shown while the pointer rests on the entry (why a disabled
  // entry cannot be chosen). Empty: none.
  std::string_view hover{};

  static MenuEntry command(std::string_view label, MenuAction action, bool enabled = true,
                           bool checked = false) {
    return {Kind::command, label, action, enabled, checked, {}, {}};
  }
  static MenuEntry radio(std::string_view label, MenuAction action, bool checked, bool enabled = true) {
    return {Kind::radio, label, action, enabled, checked, {}, {}};
  }
  static MenuEntry submenu(std::string_view label, std::vector<MenuEntry> entries, bool enabled = true) {
    return {Kind::submenu, label, 0, enabled, false, std::move(entries), {}};
  }
  static MenuEntry separator() { return {}; }
};

struct MenuOutcome {
  enum class Kind : std::uint8_t { open, chosen, dismissed, neighbour };
  Kind kind = Kind::open;
  MenuAction action = 0; // of `chosen`
  int direction = 0;     // of `neighbour`: -1 Left, +1 Right, in either reading direction
  friend bool operator==(const MenuOutcome&, const MenuOutcome&) = default;
  static MenuOutcome chosen(MenuAction a) { return {Kind::chosen, a, 0}; }
  static MenuOutcome dismissed() { return {Kind::dismissed, 0, 0}; }
  static MenuOutcome neighbour(int d) { return {Kind::neighbour, 0, d}; }
};

// The key hint of an action ("Ctrl+N"), or none; an empty adapter gives none.
using MenuAdapter = std::function<std::optional<std::string>(MenuAction)>;

// The keyboard highlight of a menu: of its top level and of its open
// submenu. A `top` of `k_first_entry` asks for the first selectable entry.
struct KeyboardState {
  std::optional<std::size_t> top;
  std::optional<std::size_t> sub;
};
inline constexpr std::size_t k_first_entry = static_cast<std::size_t>(INT32_MAX);

// One episode of a menu being shown, for the focus-loss timer.
struct ShownRecord {
  std::uint64_t first_frame = 0;
  std::uint64_t last_frame = 0;
  std::optional<double> unfocused_since;
  bool armed = false;
};

// The next entry from `current` in `step` (+1 or -1) that is not a
// separator, wrapping; from no entry a step of +1 gives the first, -1 the last.
std::optional<std::size_t> next_selectable(std::span<const MenuEntry> entries,
                                           std::optional<std::size_t> current, int step);

// The menu's ids and the slots under them, in one window's per-id memory.
struct MenuSlots {
  ImGuiStorage* memory = nullptr;
  ImGuiID id = 0;

  static MenuSlots of(ImGuiStorage& memory, std::string_view id_source);
  ImGuiID child(std::string_view name) const;

  std::optional<std::size_t> open_submenu() const;
  void set_open_submenu(std::optional<std::size_t> index) const;
  std::optional<KeyboardState> keyboard() const;
  void set_keyboard(std::optional<KeyboardState> kb) const;
  std::optional<ShownRecord> shown() const;
  void set_shown(const ShownRecord& record) const;
  std::optional<ImGuiID> opener() const;
  void set_opener(std::optional<ImGuiID> id) const;
  bool window_focus() const;
  void set_window_focus(bool focused) const;
  // Keys the menu's own windows received, for the driver to take.
  void append_window_keys(std::span<const int> keys) const;
  std::vector<int> take_window_keys() const;
  // The "leave-since" time of a row, for the submenu close delay.
  std::optional<double> leave_since(std::size_t row) const;
  void set_leave_since(std::size_t row, std::optional<double> time) const;
};

// Where the click that closed a menu of the caller's window landed.
void set_dismissal_point(ImGuiStorage& memory, ImGuiID viewport, ImVec2 point);
std::optional<ImVec2> dismissal_point(ImGuiStorage& memory, ImGuiID viewport);
void clear_dismissal_point(ImGuiStorage& memory, ImGuiID viewport);

// A label with its "&" marks removed and the index (in characters) of the
// access-key character; the last mark wins, "&&" is a literal "&".
struct AccessLabel {
  std::string text;
  std::optional<std::size_t> key_index;
  friend bool operator==(const AccessLabel&, const AccessLabel&) = default;
};
AccessLabel parse_access_key(std::string_view label);

// A translation that carries its own key hint ("Open (Ctrl+O)") loses it
// when the menu shows the hint in its own column.
std::string_view strip_key_hint(std::string_view label);
// The key hint in the current language.
std::string key_label(std::string_view hint);

// Underlines shown from the first menu the keyboard opened on, or always
// when the palette asks for them.
void show_access_keys(ImGuiContext& context);
bool access_keys_visible(ImGuiContext& context);

// The key presses of this frame (auto-repeats too) of the current context
// without Ctrl or the command key; Shift and Alt do not exclude a key.
std::vector<int> pressed_keys();

// While a menu of a window is open, the keys it moves by and answers to
// (Enter, Space, Escape, Up, Down, Home, End) are its alone: from the frame
// after one showing, each frame of that window's context takes them out of
// its input as the frame begins, before any control looks, and keeps them
// for the menu. A menu notes each showing; it takes the kept keys with
// this frame's presses.
void note_menu_shown();
// The menu has closed: the next frame's keys are the window's again.
void note_menu_closed();
std::vector<int> take_menu_keys();
// A menu of the current window showed in this frame or the last: the
// window's hover texts stay back meanwhile, so that none lies over or
// beside the open menu.
bool menu_showing();

// "(n)" with n in the language's digits.
std::string count_in_parens(std::uint64_t count);

// A text kept for the rest of the run. The store is bounded, so that texts
// made from outside input cannot grow it without end: a text longer than
// `k_intern_longest` bytes, or a new one once `k_intern_most` are kept, is
// refused.
enum class InternError : std::uint8_t { too_long, full };
std::string_view intern_error_text(InternError error);
inline constexpr std::size_t k_intern_longest = 1024;
inline constexpr std::size_t k_intern_most = 4096;
std::expected<std::string_view, InternError> intern_str(std::string_view text);

// The width of a label without "&" marks in the interface font, whole points.
float menu_label_width(std::string_view text);

} // namespace tov::chrome
