// The keyboard tests dialogs run every frame (Enter as the default action,
// Escape as Cancel, Ctrl+Tab between pages, keys taken by one widget) and
// the access keys of push buttons.
#include <optional>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/winui/button.hpp"
#include "app/winui/keys.hpp"
#include "input_frame.hpp"

namespace tov::winui {
namespace {

struct Mods {
  bool ctrl = false, shift = false, alt = false, super = false;
};

class Keys : public InputFrame {
protected:
  // One frame with `key` down and the modifiers held, `probe` run inside it
  // after `before`; the key is released afterwards.
  template <class Probe> void with_key(int key, Mods mods, Probe&& probe) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = mods.ctrl;
    io.KeyShift = mods.shift;
    io.KeyAlt = mods.alt;
    io.KeySuper = mods.super;
    io.KeysDown[key] = true;
    body = probe;
    frame();
    body = nullptr;
    io.KeysDown[key] = false;
    io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
    frame();
  }
};

TEST_F(Keys, EnterOnlyWithoutModifiersEscapeWithAny) {
  struct Case {
    int key;
    Mods mods;
    bool enter;
    bool escape;
  };
  const Case cases[] = {
      {enter, {}, true, false},
      {enter, {.shift = true}, false, false},
      {enter, {.ctrl = true}, false, false},
      {enter, {.alt = true}, false, false},
      {enter, {.super = true}, false, false},
      {escape, {}, false, true},
      {escape, {.shift = true}, false, true},
      {escape, {.ctrl = true, .alt = true}, false, true},
  };
  for (const Case& c : cases) {
    bool first = false, second = false, esc = false;
    with_key(c.key, c.mods, [&] {
      first = enter_pressed();
      // Only read: the next one asking sees it too.
      second = enter_pressed();
      esc = escape_pressed();
    });
    EXPECT_EQ(first, c.enter) << c.key;
    EXPECT_EQ(second, c.enter) << c.key;
    EXPECT_EQ(esc, c.escape) << c.key;
  }
}

TEST_F(Keys, KeyPressedTakesPressesMadeWithoutCtrl) {
  struct Case {
    Mods mods;
    bool taken;
  };
  const Case cases[] = {
      {{}, true},
      {{.shift = true}, true},
      {{.alt = true}, true},
      {{.ctrl = true}, false},
      {{.super = true}, false},
  };
  for (const Case& c : cases) {
    bool first = false, after = false;
    with_key(down, c.mods, [&] {
      first = key_pressed(down);
      after = ImGui::IsKeyPressed(down);
    });
    EXPECT_EQ(first, c.taken);
    // Taken: gone for everything after; left: still there for others.
    EXPECT_EQ(after, !c.taken);
  }
}

TEST_F(Keys, TabSwitchKeysCycleThroughThePages) {
  struct Case {
    int key;
    Mods mods;
    std::size_t current;
    std::optional<std::size_t> page;
  };
  const Case cases[] = {
      {tab, {.ctrl = true}, 0, 1},
      {tab, {.ctrl = true}, 2, 0},
      {tab, {.ctrl = true, .shift = true}, 0, 2},
      {page_down, {.ctrl = true}, 1, 2},
      {page_up, {.ctrl = true}, 0, 2},
      {tab, {}, 0, std::nullopt},
      {page_down, {}, 0, std::nullopt},
      {tab, {.shift = true}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::size_t> got;
    bool again = true;
    with_key(c.key, c.mods, [&] {
      got = tab_switch_keys(3, c.current);
      // The press is taken: a second ask in the frame moves nothing more.
      again = tab_switch_keys(3, c.current).has_value();
    });
    EXPECT_EQ(got, c.page) << c.key << " from " << c.current;
    EXPECT_FALSE(again);
  }
  // One page: Ctrl+Tab stays on it.
  std::optional<std::size_t> one;
  with_key(tab, {.ctrl = true}, [&] { one = tab_switch_keys(1, 0); });
  EXPECT_EQ(one, 0U);
}

TEST_F(Keys, AltWithTheAccessKeyClicksTheButtonAndTheKeyIsTaken) {
  struct Case {
    const char* label;
    ButtonKind kind;
    Mods mods;
    bool clicked;
  };
  const Case cases[] = {
      {"&Save", ButtonKind::normal, {.alt = true}, true},
      {"&Save", ButtonKind::normal, {}, false},
      {"&Save", ButtonKind::disabled, {.alt = true}, false},
      // The doubled mark is a literal "&", then "S" is the access key.
      {"&&&Save", ButtonKind::normal, {.alt = true}, false},
      {"Ends&", ButtonKind::normal, {.alt = true}, false},
  };
  for (const Case& c : cases) {
    bool clicked = false, seen_after = false;
    with_key('S', c.mods, [&] {
      clicked = push_button({10, 10, 110, 33}, c.label, c.kind, false).clicked;
      seen_after = ImGui::IsKeyPressed('S');
    });
    EXPECT_EQ(clicked, c.clicked) << c.label;
    EXPECT_EQ(seen_after, !c.clicked) << c.label;
  }
}

} // namespace
} // namespace tov::winui
