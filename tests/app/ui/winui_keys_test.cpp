// The keyboard tests dialogs run every frame (Enter as the default action,
// Escape as Cancel, Ctrl+Tab between pages, keys taken by one widget) and
// the access keys of push buttons, and the arrow keys that move the focus
// between controls unless the focused one keeps them.
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/winui/button.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/multiline_box.hpp"
#include "app/winui/number_field.hpp"
#include "app/winui/text_box.hpp"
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

// A letter of another script names no key: Alt with it is matched in the
// frame's typed text, in its upper-case form, and the character is taken.
TEST_F(Keys, AnAccessKeyThatNamesNoKeyIsMatchedInTheTypedText) {
  struct Case {
    const char* label;
    ImWchar typed;
    bool alt;
    bool clicked;
  };
  const Case cases[] = {
      {"&\xD0\xB6\xD1\x83\xD0\xBA", 0x0416, true, true},   // "&жук", Ж typed with Alt
      {"&\xD0\xB6\xD1\x83\xD0\xBA", 0x0416, false, false}, // without Alt it is typing
      {"&\xD0\xB6\xD1\x83\xD0\xBA", 0x0443, true, false},  // another letter
      {"\xD0\xB6&\xD1\x83\xD0\xBA", 0x0423, true, true},   // the mark after the first letter
  };
  for (const Case& c : cases) {
    ImGuiIO& io = ImGui::GetIO();
    bool clicked = false;
    int left_typed = -1;
    io.KeyAlt = c.alt;
    body = [&] {
      ImGui::GetIO().AddInputCharacter(c.typed);
      clicked = push_button({10, 10, 110, 33}, c.label, ButtonKind::normal, false).clicked;
      left_typed = ImGui::GetIO().InputQueueCharacters.Size;
    };
    frame();
    body = nullptr;
    io.KeyAlt = false;
    frame();
    EXPECT_EQ(clicked, c.clicked) << c.label;
    EXPECT_EQ(left_typed, c.clicked ? 0 : 1) << c.label;
  }
}

// Three buttons: A, B to its right, C below it. A is focused and keeps the
// keys each case gives.
TEST_F(Keys, ArrowsMoveTheFocusToTheNearestControlUnlessItKeepsThem) {
  struct Case {
    const char* name;
    int key;
    Mods mods;
    KeptKeys kept;
    char focused_after;
  };
  const Case cases[] = {
      {"Right to the neighbour", right, {}, {}, 'B'},
      {"Down to the one below", down, {}, {}, 'C'},
      {"Left: nothing there", left, {}, {}, 'A'},
      {"Up: nothing there", up, {}, {}, 'A'},
      {"Right kept", right, {}, {.horizontal = true}, 'A'},
      {"Down not kept with the horizontal arrows", down, {}, {.horizontal = true}, 'C'},
      {"Down kept", down, {}, {.vertical = true}, 'A'},
      {"Right not kept with the vertical arrows", right, {}, {.vertical = true}, 'B'},
      {"Ctrl+Right moves nothing", right, {.ctrl = true}, {}, 'A'},
      {"Alt+Down moves nothing", down, {.alt = true}, {}, 'A'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response a, b, d;
    bool give_a = true;
    const auto draw = [&] {
      a = push_button({20, 20, 110, 43}, "A", ButtonKind::normal, false);
      keep_keys(*ImGui::GetCurrentContext(), a, c.kept.horizontal, c.kept.vertical, c.kept.escape);
      b = push_button({140, 20, 230, 43}, "B", ButtonKind::normal, false);
      d = push_button({20, 70, 110, 93}, "C", ButtonKind::normal, false);
      if (std::exchange(give_a, false))
        ImGui::SetFocusID(a.id, ImGui::GetCurrentWindow());
    };
    body = draw;
    frame();
    frame();
    ASSERT_TRUE(a.focused);
    with_key(c.key, c.mods, draw);
    body = draw;
    frame();
    const char focused = a.focused ? 'A' : b.focused ? 'B' : d.focused ? 'C' : '-';
    EXPECT_EQ(focused, c.focused_after);
  }
}

// A click gives the focus as the user means it: Tab goes on from the
// clicked control, also when it is the first one, which the new window had
// already given the focus record.
TEST_F(Keys, TabGoesOnFromAClickedControl) {
  Response a, b;
  body = [&] {
    a = push_button({20, 20, 110, 43}, "A", ButtonKind::normal, false);
    b = push_button({20, 70, 110, 93}, "B", ButtonKind::normal, false);
  };
  frames(2);
  ImGui::GetIO().MousePos = ImVec2(50, 30);
  frame();
  click(50, 30);
  ASSERT_TRUE(a.focused);
  press(tab);
  frame();
  EXPECT_TRUE(b.focused);
  press(tab);
  frame();
  EXPECT_TRUE(a.focused) << "and round to the first";
}

// A control in the middle with a button on each side: the keys it uses stay
// with it, the others move the focus on.
TEST_F(Keys, WidgetsKeepTheArrowsTheyUse) {
  enum class Kind { button, combo, number, text };
  struct Case {
    const char* name;
    Kind kind;
    int key;
    const char* focused_after; // "middle" or the side's button
  };
  const Case cases[] = {
      {"a button lets every arrow move on", Kind::button, down, "down"},
      {"a combo box keeps Down for its items", Kind::combo, down, "middle"},
      {"a combo box lets Right move on", Kind::combo, right, "right"},
      {"a number field keeps Up for its value", Kind::number, up, "middle"},
      {"a number field lets Left move on", Kind::number, left, "left"},
      {"a text box keeps Left for its caret", Kind::text, left, "middle"},
      {"a text box keeps Down", Kind::text, down, "middle"},
  };
  const std::string_view items[] = {"one", "two", "three"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t item = 0;
    std::string number = "5", text = "abc";
    bool middle = false;
    std::string_view side;
    ImGuiID middle_id = 0;
    const auto draw = [&] {
      const Rect m{140, 70, 230, 93};
      switch (c.kind) {
      case Kind::button: {
        const Response r = push_button(m, "M", ButtonKind::normal, false);
        middle = r.focused;
        middle_id = r.id;
        break;
      }
      case Kind::combo: {
        if (auto moved = combo_box(m, items, item, true, "middle"))
          item = *moved;
        middle = ImGui::GetCurrentContext()->NavId != 0 && ImGui::GetCurrentContext()->NavId == middle_id;
        break;
      }
      case Kind::number: {
        const EditResponse r = number_field(m, number, 0, 99, true);
        middle = r.has_focus;
        middle_id = r.id;
        break;
      }
      case Kind::text: {
        const EditResponse r = text_field(m, text, true, false);
        middle = r.has_focus;
        middle_id = r.id;
        break;
      }
      }
      const std::pair<std::string_view, Rect> sides[] = {{"left", {20, 70, 110, 93}},
                                                         {"right", {260, 70, 350, 93}},
                                                         {"up", {140, 20, 230, 43}},
                                                         {"down", {140, 120, 230, 143}}};
      side = {};
      for (const auto& [name, rect] : sides)
        if (push_button(rect, name, ButtonKind::normal, false).focused)
          side = name;
    };
    body = draw;
    frame();
    // Nothing focused, as in a window just opened.
    ImGui::GetCurrentContext()->NavId = 0;
    ImGui::ClearActiveID();
    frame();
    // The first Tab focuses the first control drawn, the middle one; the
    // combo box's id is the one focused then.
    press(tab);
    if (c.kind == Kind::combo)
      middle_id = ImGui::GetCurrentContext()->NavId;
    frame();
    ASSERT_TRUE(c.kind == Kind::combo ? middle_id != 0 : middle);
    press(c.key);
    if (c.kind == Kind::combo)
      middle = ImGui::GetCurrentContext()->NavId == middle_id;
    EXPECT_EQ(middle ? std::string_view("middle") : side, c.focused_after);
    if (c.kind == Kind::combo && c.key == down) {
      EXPECT_EQ(item, 1U) << "the combo box used the key";
    }
    if (c.kind == Kind::number && c.key == up) {
      EXPECT_EQ(number, "6") << "the number field used the key";
    }
  }
}

// A control that becomes disabled while it has the focus hands it on to
// the next control in Tab order (A, B, the text box T, C), round to the
// first; Tab then goes on from there.
TEST_F(Keys, ADisabledControlHandsTheFocusToTheNextOne) {
  struct Case {
    const char* name;
    char disabled;
    char focused_after;
    char after_tab;
  };
  const Case cases[] = {
      {"a button to the next button", 'A', 'B', 'T'},
      {"a button to the text box after it", 'B', 'T', 'C'},
      {"a text box to the button after it", 'T', 'C', 'A'},
      {"the last control round to the first", 'C', 'A', 'B'},
  };
  const std::string order = "ABTC";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "abc";
    char off = 0;
    char focused = '-';
    body = [&] {
      focused = '-';
      const auto button = [&](char name, Rect rect) {
        const ButtonKind kind = off == name ? ButtonKind::disabled : ButtonKind::normal;
        if (push_button(rect, std::string(1, name), kind, false).focused)
          focused = name;
      };
      button('A', {20, 20, 110, 43});
      button('B', {120, 20, 210, 43});
      if (text_field({20, 60, 210, 83}, text, off != 'T', false).has_focus)
        focused = 'T';
      button('C', {20, 100, 110, 123});
    };
    frame();
    ImGui::GetCurrentContext()->NavId = 0;
    ImGui::ClearActiveID();
    frame();
    // Tab from nothing focused reaches the controls in order.
    for (std::size_t i = 0; i <= order.find(c.disabled); ++i)
      press(tab);
    frame();
    ASSERT_EQ(focused, c.disabled);
    off = c.disabled;
    frames(3);
    EXPECT_EQ(focused, c.focused_after);
    press(tab);
    frame();
    EXPECT_EQ(focused, c.after_tab) << "Tab goes on from where the focus went";
  }
}

// The arrows move the focus into a multi-line box from the controls above
// and below it, not into a disabled one; once it has the focus it keeps
// them all for its caret.
TEST_F(Keys, AMultiLineBoxIsATargetOfTheArrowsAndKeepsThemOnceFocused) {
  struct Case {
    const char* name;
    bool enabled;
    char start; // 'T' top button, 'B' bottom button, 'M' the box
    int key;
    char focused_after;
  };
  const Case cases[] = {
      {"Down from the button above", true, 'T', down, 'M'},
      {"Up from the button below", true, 'B', up, 'M'},
      {"a disabled box is passed over", false, 'T', down, 'B'},
      {"the box keeps Down", true, 'M', down, 'M'},
      {"the box keeps Up", true, 'M', up, 'M'},
      {"the box keeps Left", true, 'M', left, 'M'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "one\ntwo\nthree";
    char focused = '-';
    // The box is reached from the button above.
    bool give = true;
    body = [&] {
      const Response t = push_button({20, 20, 110, 43}, "T", ButtonKind::normal, false);
      const bool box = multiline_text_box({20, 60, 220, 140}, text, "notes", c.enabled).has_focus;
      const Response b = push_button({20, 160, 110, 183}, "B", ButtonKind::normal, false);
      focused = t.focused ? 'T' : b.focused ? 'B' : box ? 'M' : '-';
      if (std::exchange(give, false))
        ImGui::SetFocusID(c.start == 'B' ? b.id : t.id, ImGui::GetCurrentWindow());
    };
    // Nothing left focused or being edited by the case before.
    ImGui::GetCurrentContext()->NavId = 0;
    ImGui::ClearActiveID();
    frames(3);
    if (c.start == 'M') {
      press(down);
      frame();
    }
    ASSERT_EQ(focused, c.start) << "before the key";
    press(c.key);
    frames(2);
    EXPECT_EQ(focused, c.focused_after);
  }
}

} // namespace
} // namespace tov::winui
