#pragma once
// Keyboard helpers shared by the widgets: taking a key press out of this
// frame's input (so no later widget or dialog sees it), and access keys
// (Alt with the character a label marks).
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/winui/paint.hpp"

namespace tov::winui {

struct Response;
struct EditResponse;

// True when `key` (the windowing layer's key number) was pressed this
// frame; the press is then gone for everything after.
bool take_key_press(int key);

// `take_key_press` for presses made without Ctrl or the command key (Alt
// and Shift do not matter); with either held the press stays for others.
bool key_pressed(int key);

// This frame holds an Enter press with none of Alt, Ctrl, Shift and the
// command key held; the press is only read, so every widget may see it.
bool enter_pressed();
// This frame holds an Escape press, whatever the modifiers; only read.
bool escape_pressed();

// What a dialog's frame asks of the body it draws about Escape and Enter.
// A control that needs this frame's press first (an open list or menu, a
// multi-line field) claims it, and the window's own meaning of the key
// does not apply; the default button notes itself, so that Enter can press
// it. A record lasts for its scope; an enclosing one comes back after it.
struct DefaultButton {
  ImGuiID id = 0;
  bool enabled = false;
};
class [[nodiscard]] KeyClaims {
public:
  KeyClaims();
  KeyClaims(const KeyClaims&) = delete;
  KeyClaims& operator=(const KeyClaims&) = delete;
  ~KeyClaims();
  bool claimed(int key) const;
  std::optional<DefaultButton> default_button() const { return default_; }

private:
  friend void claim_key(int key);
  friend void note_default_button(ImGuiID id, bool enabled);
  KeyClaims* outer_ = nullptr;
  std::vector<int> keys_;
  std::optional<DefaultButton> default_;
};
// Claims `key` in the innermost record; nothing outside one.
void claim_key(int key);
// A control drawn so far in the innermost record claimed `key` this frame
// (an open drop-down its Enter): a body that reads the key itself leaves it.
bool key_claimed(int key);
void note_default_button(ImGuiID id, bool enabled);
// The button `id` of the current context is pressed in the next frame (as
// when its Enter came then), if it is drawn enabled in it.
void press_default_button_next(ImGuiID id);
// True once, in the frame after `press_default_button_next(id)`.
bool take_default_press(ImGuiID id);

// The page Ctrl+Tab or Ctrl+PageDown (the next, wrapping round) or
// Ctrl+Shift+Tab or Ctrl+PageUp (the previous) asks for among `count`
// pages on `current`; the presses are taken. None without such a press.
std::optional<std::size_t> tab_switch_keys(std::size_t count, std::size_t current);

// Tab moves the keyboard focus on from the focused control (Shift+Tab:
// back) in every frame of the context from now on; the first Tab in a new
// window goes to its first control. The toolkit itself starts again from
// the first control unless the focused one is being edited, so Tab from a
// button would always return to the first control.
void keep_tab_order(ImGuiContext& context);

// The arrow keys move the keyboard focus from the focused control to the
// nearest one in their direction, in every frame of the context from now
// on, unless the control keeps them (`keep_keys`) or a widget took the
// press. Not with Ctrl, Alt or the command key held.
void move_focus_by_arrows(ImGuiContext& context);

// A new context's keyboard focus hooks: Tab order, the arrows and the
// focus cues (`track_keyboard_use`). The viewport runs it for each window
// it opens (viewport::ContextSetup).
void setup_new_context(ImGuiContext& context);

// Controls the arrows may give the focus to, offered in each frame they are
// drawn enabled; an editor's focus is asked for through its slot in the
// current window's memory (the box takes it in the next frame).
void offer_arrow_focus(ImGuiID id, Rect rect);
// A control that takes the keyboard (a Tab stop) holds the current
// context's focus, given by the user (Tab, a click, an arrow key): not the
// record a new window gives its first control.
bool control_holds_keys();
// `id` holds the focus record a new window gave its first control, which
// no user gave it: Enter there still means the window's default button.
bool holds_opening_focus(ImGuiID id);
void offer_arrow_focus_editor(ImGuiID editor, Rect rect, ImGuiID focus_slot);

// Whether an editor's standing focus request (its slot in `memory`) is to be
// asked of the toolkit in this frame. A request stands until the editor has
// the focus; it is dropped while the editor is disabled (a disabled editor
// made active each frame would take every click from the window) and once
// another control holds the pointer or the keys, so that a request never
// takes the input from what the user is using.
bool focus_request_stands(ImGuiStorage& memory, ImGuiID focus_slot, ImGuiID editor, bool enabled);

// The focused control `id` has become disabled: at the end of the frame
// the focus goes to the next control offered after it (round to the
// window's first), the one Tab would go to.
void pass_focus_on(ImGuiID id);

// The focus-lock filter: while the response has the keyboard focus, it
// keeps the chosen keys for itself instead of letting them move the focus.
// Tab is never kept. Editors keep both arrow pairs unless told otherwise.
struct KeptKeys {
  bool horizontal = false;
  bool vertical = false;
  bool escape = false;
  friend bool operator==(const KeptKeys&, const KeptKeys&) = default;
};
void keep_keys(ImGuiContext& context, const Response& response, bool horizontal, bool vertical, bool escape);
void keep_keys(ImGuiContext& context, const EditResponse& response, bool horizontal, bool vertical,
               bool escape);
// What the focused `id` keeps, as set in this frame or the last one; a
// control without a filter keeps nothing.
KeptKeys kept_keys(ImGuiContext& context, ImGuiID id);

// The identity of a widget of `kind` named by `key` in the current native
// window, wherever in the frame it is drawn.
ImGuiID child_id(std::string_view kind, std::string_view key);

// Alt with the key of `character` (one character in UTF-8; a letter or
// digit, any case) this frame, or else Alt with the character typed in its
// upper-case form; the press or the typed character is taken.
bool access_key_pressed(std::string_view character);

// What one widget of the toolkit sees of this frame's keys, changed for the
// length of the scope and put back after it: presses it should see as
// fresh, presses it must not see, and the modifier keys held.
class [[nodiscard]] KeyView {
public:
  KeyView() = default;
  KeyView(const KeyView&) = delete;
  KeyView& operator=(const KeyView&) = delete;
  ~KeyView();
  void press(int key);
  void hide(int key);
  void modifiers(bool ctrl, bool shift);

private:
  struct Saved {
    int key;
    bool down;
    float duration;
  };
  void save(int key);
  std::vector<Saved> keys_;
  bool mods_saved_ = false;
  bool ctrl_ = false, shift_ = false, alt_ = false, super_ = false;
  int mods_ = 0;
};

// The windowing layer's numbers of the keys the widgets ask for by name.
inline constexpr int k_key_space = 32;
inline constexpr int k_key_a = 65;
inline constexpr int k_key_v = 86;
inline constexpr int k_key_tab = 258;
inline constexpr int k_key_insert = 260;
inline constexpr int k_key_right = 262;
inline constexpr int k_key_left = 263;
inline constexpr int k_key_down = 264;
inline constexpr int k_key_up = 265;
inline constexpr int k_key_page_up = 266;
inline constexpr int k_key_page_down = 267;
inline constexpr int k_key_home = 268;
inline constexpr int k_key_end = 269;
inline constexpr int k_key_f4 = 293;
inline constexpr int k_key_f10 = 299;
inline constexpr int k_key_menu = 348;

} // namespace tov::winui
