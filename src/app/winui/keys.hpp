#pragma once
// Keyboard helpers shared by the widgets: taking a key press out of this
// frame's input (so no later widget or dialog sees it), and access keys
// (Alt with the character a label marks).
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <utility>
#include <vector>

namespace tov::winui {

// True when `key` (the windowing layer's key number) was pressed this
// frame; the press is then gone for everything after.
bool take_key_press(int key);

// Alt with the key of `character` (a letter or digit, any case) this frame;
// the press is taken.
bool access_key_pressed(char character);

// Whether access keys are underlined now: while Alt is held, or always when
// the palette says so.
bool access_keys_visible();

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
inline constexpr int k_key_f4 = 293;
inline constexpr int k_key_f10 = 299;

} // namespace tov::winui
