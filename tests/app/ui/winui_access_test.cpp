// The accessibility tree a window's widgets describe: roles, names with
// their access-key marks taken out, enabled and selected states, the events
// a screen reader hears, and the requests it makes (click, set a value,
// expand and collapse) reaching the widgets.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/menu.hpp"
#include "app/winui/menu_popup.hpp"
#include "app/winui/meter.hpp"
#include "app/winui/multiline_box.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/tab_strip.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "input_frame.hpp"

namespace tov::winui {
namespace {

// An ampersand marks the letter after it and is taken out, while a doubled one stands for a single
// real one. "A&&&B" reads as "A&B": the first two give the "&", the third marks the B. A lone mark
// at the end has no letter to mark and goes too.
TEST(AccessLabel, MarksRemovedAndDoubledAmpersandsKeptOnce) {
  struct Case {
    std::string_view label;
    std::string_view name;
  };
  const Case cases[] = {
      {"&Save", "Save"}, {"Save && &close", "Save & close"}, {"A&&&B", "A&B"}, {"Ends&", "Ends"}, {"&&", "&"},
      {"", ""},          {"Über &Öffnen", "Über Öffnen"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(access_label_text(c.label), c.name) << c.label;
}

// The shared dialog of the tests below. The members are the dialog's own state and the body draws
// from them, so a test can change one between frames and see what the tree and the events make of
// it.
class SmallDialog : public InputFrame {
protected:
  // The order of the calls matters: the Tab order test expects this very sequence, and a caption
  // gives its name to the field drawn after it.
  SmallDialog() {
    body = [this] {
      ImDrawList& painter = *ImGui::GetWindowDrawList();
      (void)caption(painter, 10, 20, "&Name:", colour(theme::Role::text));
      // Takes its name from the caption before it: "&Name:" is read as "Name", without the mark
      // and the colon.
      name_box = text_field({60, 8, 200, 29}, name, true, false);
      // The response is kept for its id, which the tests compare with the node's id and with the
      // focus event.
      save = push_button({10, 40, 110, 63}, "&Save && close", ButtonKind::normal, true);
      (void)push_button({120, 40, 200, 63}, "Cancel", ButtonKind::disabled, false);
      (void)push_button({210, 40, 290, 63}, "A&&&B", ButtonKind::normal, false);
      // The box flips the bool it is given, so nothing is assigned here. The radio button below is
      // only told whether it is selected, and there the body has to store the choice.
      remember_box = check_box(10, 80, remember, "&Remember", true);
      if (radio_button(10, 100, choice == 0, "&First", true).clicked)
        choice = 0;
      (void)radio_button(10, 120, choice == 1, "Second", false);
      (void)caption(painter, 10, 150, "&Category:", colour(theme::Role::text));
      // The new index is stored only after the box has been called, which is why a test that reads
      // the choices draws one more frame first.
      if (auto picked = combo_box({80, 138, 200, 159}, items, current, true, "category"))
        current = *picked;
      (void)readonly_field({10, 170, 300, 191}, "http://host/?a=1&b=2", "address");
      // The text is the node's value, not its label: the tree has it with an empty label and "3 of
      // 5" as value.
      status_text({300, 40, 390, 60}, "status", status);
      if (auto tab = tab_strip(0, {10, 200, 390, 290}, tabs, page))
        page = *tab;
    };
  }

  // Finds the first node with this role and name, or null. The role is needed as well as the name:
  // while the list is open, "Banana" is both an option of the box and a row of the menu.
  const AccessNode* node(AccessRole role, std::string_view label) const {
    const auto tree = access_tree(*context_);
    const auto it =
        std::ranges::find_if(tree, [&](const AccessNode& n) { return n.role == role && n.label == label; });
    return it == tree.end() ? nullptr : &*it;
  }

  std::string name = "file.iso";
  bool remember = true;
  // 0 is "First", 1 is "Second".
  int choice = 0;
  std::vector<std::string_view> items = {"Apple", "Banana", "Cherry"};
  std::size_t current = 0;
  std::vector<TabSpec> tabs = {{"General", 0, 60, 2, 58}, {"Files", 60, 110, 62, 108}};
  // Starts at "Files", so that a request to click "General" has a page to change.
  std::size_t page = 1;
  std::string status = "3 of 5";
  // What the widgets answered in the latest frame that drew them.
  EditResponse name_box;
  Response save;
  Response remember_box;
};

TEST_F(SmallDialog, EveryWidgetDescribesItself) {
  frames(2);
  struct Case {
    AccessRole role;
    std::string_view label;
    bool enabled;
    // Empty means that the widget has no such state at all, as a push button; false means that it
    // has one and is not selected.
    std::optional<bool> selected;
    std::optional<std::string> value;
    AccessRole parent = AccessRole::label; // label: the window
  };
  // The order of the rows is free, since each node is looked up by role and name.
  const Case cases[] = {
      {AccessRole::textbox, "Name", true, std::nullopt, std::nullopt},
      {AccessRole::button, "Save & close", true, std::nullopt, std::nullopt},
      {AccessRole::button, "Cancel", false, std::nullopt, std::nullopt},
      {AccessRole::button, "A&B", true, std::nullopt, std::nullopt},
      {AccessRole::checkbox, "Remember", true, true, std::nullopt},
      {AccessRole::radio, "First", true, true, std::nullopt},
      {AccessRole::radio, "Second", false, false, std::nullopt},
      {AccessRole::combobox, "Category", true, std::nullopt, "Apple"},
      // Its choices hang under it, the current one selected.
      {AccessRole::option, "Apple", true, true, std::nullopt, AccessRole::combobox},
      {AccessRole::option, "Banana", true, false, std::nullopt, AccessRole::combobox},
      {AccessRole::option, "Cherry", true, false, std::nullopt, AccessRole::combobox},
      // An address keeps its "&": it is no access-key mark.
      {AccessRole::textbox, "http://host/?a=1&b=2", true, std::nullopt, std::nullopt},
      {AccessRole::label, "", true, std::nullopt, "3 of 5"},
      {AccessRole::tablist, "", true, std::nullopt, std::nullopt},
      {AccessRole::tab, "General", true, false, std::nullopt, AccessRole::tablist},
      {AccessRole::tab, "Files", true, true, std::nullopt, AccessRole::tablist},
  };
  // The two parents are looked up first, because the rows are compared with their ids.
  const AccessNode* tabs_node = node(AccessRole::tablist, "");
  ASSERT_NE(tabs_node, nullptr);
  const AccessNode* combo_node = node(AccessRole::combobox, "Category");
  ASSERT_NE(combo_node, nullptr);
  for (const Case& c : cases) {
    const AccessNode* n = node(c.role, c.label);
    ASSERT_NE(n, nullptr) << role_name(c.role) << " " << c.label;
    EXPECT_EQ(n->enabled, c.enabled) << c.label;
    EXPECT_EQ(n->selected, c.selected) << c.label;
    EXPECT_EQ(n->value, c.value) << c.label;
    // Turns the role named in the row into the id expected as parent; 0 is a node directly in the
    // window.
    const ImGuiID parent = c.parent == AccessRole::tablist    ? tabs_node->id
                           : c.parent == AccessRole::combobox ? combo_node->id
                                                              : 0U;
    EXPECT_EQ(n->parent, parent) << c.label;
  }
  // With each row found above, equal counts mean that the tree holds nothing else: a caption that
  // became a node of its own would fail here.
  EXPECT_EQ(access_tree(*context_).size(), std::size(cases));
  // Each node has its widget's id and place.
  EXPECT_EQ(node(AccessRole::button, "Save & close")->id, save.id);
  EXPECT_EQ(node(AccessRole::button, "Save & close")->rect, (Rect{10, 40, 110, 63}));
  EXPECT_EQ(node(AccessRole::textbox, "Name")->id, name_box.id);
  // An empty optional is not equal to false, so this also shows that the closed box tells that it
  // can be expanded.
  EXPECT_EQ(node(AccessRole::combobox, "Category")->expanded, false);
}

// Events pile up until they are taken, so the test empties the queue before each step whose events
// it wants to see alone.
TEST_F(SmallDialog, FocusClicksAndChangedValuesAreHeard) {
  frames(2);
  (void)take_access_events(*context_);
  press(tab); // the text box first, then the button
  press(tab);
  auto events = take_access_events(*context_);
  ASSERT_FALSE(events.empty());
  // Only the last event is compared, as the first Tab put the focus on the text box and may be
  // heard before it.
  EXPECT_EQ(events.back(), (AccessEvent{AccessEventKind::focus_gained, save.id}));
  EXPECT_TRUE(node(AccessRole::button, "Save & close")->focused);
  frames(2);
  EXPECT_TRUE(take_access_events(*context_).empty()) << "focus is announced once";

  // A point inside the check box, whose corner is at 10, 80.
  click(12, 85);
  EXPECT_FALSE(remember);
  events = take_access_events(*context_);
  // Searched for among the events, as one click may be heard as more than one.
  EXPECT_NE(std::ranges::find(events, AccessEvent{AccessEventKind::clicked, remember_box.id}), events.end());
  EXPECT_EQ(node(AccessRole::checkbox, "Remember")->selected, false);

  // A value the dialog changes itself is heard as a change.
  (void)take_access_events(*context_);
  // The click above left it false, so this is a real change, made without any input; the same goes
  // for the index, which moves from 0 to 2.
  remember = true;
  current = 2;
  frame();
  events = take_access_events(*context_);
  EXPECT_NE(std::ranges::find(events, AccessEvent{AccessEventKind::value_changed, remember_box.id}),
            events.end());
  const AccessNode* combo = node(AccessRole::combobox, "Category");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->value, "Cherry");
  EXPECT_NE(std::ranges::find(events, AccessEvent{AccessEventKind::value_changed, combo->id}), events.end());
}

// Tab goes through the controls in the order they are drawn, passing over
// the disabled ones, and wraps; Shift+Tab goes back.
TEST_F(SmallDialog, TabOrderFollowsTheDrawingOrder) {
  frames(2);
  // The name of the node that has the focus in the latest tree, or "(none)".
  const auto focused = [&] {
    for (const AccessNode& n : access_tree(*context_))
      if (n.focused)
        return n.label;
    return std::string("(none)");
  };
  std::vector<std::string> forward;
  // There are eight stops, so the ninth and tenth press show the wrap back to the start.
  for (int i = 0; i < 10; ++i) {
    press(tab);
    forward.push_back(focused());
  }
  // "Cancel" and "Second" are missing because they are disabled. The tab strip is a single stop,
  // at its current page "Files".
  const std::vector<std::string> want = {
      "Name",     "Save & close",         "A&B",   "Remember", "First",
      "Category", "http://host/?a=1&b=2", "Files", "Name",     "Save & close"};
  EXPECT_EQ(forward, want);
  // The third argument is Shift. The focus stands on "Save & close" after the ten presses, so the
  // first step back is "Name" and the next wraps to "Files".
  press(tab, false, true);
  EXPECT_EQ(focused(), "Name");
  press(tab, false, true);
  EXPECT_EQ(focused(), "Files");
}

TEST_F(SmallDialog, RequestsReachTheWidgets) {
  frames(2);
  // The ids are read once and used throughout, as a widget keeps its id from frame to frame. A
  // request is only queued when made; the widget takes it when the next frame draws it.
  const ImGuiID check = node(AccessRole::checkbox, "Remember")->id;
  const ImGuiID combo = node(AccessRole::combobox, "Category")->id;
  const ImGuiID second = node(AccessRole::radio, "Second")->id;
  const ImGuiID general = node(AccessRole::tab, "General")->id;

  request_access_action(*context_, {AccessAction::click, check, {}});
  frame();
  EXPECT_FALSE(remember);
  // A disabled control ignores it.
  request_access_action(*context_, {AccessAction::click, second, {}});
  frame();
  EXPECT_EQ(choice, 0);
  request_access_action(*context_, {AccessAction::click, general, {}});
  frame();
  EXPECT_EQ(page, 0U);

  // A value by its English or its shown text; one that names no item
  // changes nothing.
  request_access_action(*context_, {AccessAction::set_value, combo, "  Banana "});
  // The blanks around "Banana" do not hinder the match.
  frame();
  EXPECT_EQ(current, 1U);
  request_access_action(*context_, {AccessAction::set_value, combo, "Durian"});
  frame();
  EXPECT_EQ(current, 1U);

  request_access_action(*context_, {AccessAction::expand, combo, {}});
  frames(2);
  EXPECT_EQ(find_access_node(*context_, combo)->expanded, true);
  // The list opened is a menu with the items in it, the current one checked.
  const auto tree = access_tree(*context_);
  const auto menu =
      std::ranges::find_if(tree, [](const AccessNode& n) { return n.role == AccessRole::menu; });
  ASSERT_NE(menu, tree.end());
  // The rows are gathered in tree order, so the comparison below checks their order as well.
  std::vector<std::pair<std::string, std::optional<bool>>> rows;
  for (const AccessNode& n : tree)
    if (n.parent == menu->id) {
      EXPECT_EQ(n.role, AccessRole::menuitemradio);
      rows.emplace_back(n.label, n.selected);
    }
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::optional<bool>>>{
                      {"Apple", false}, {"Banana", true}, {"Cherry", false}}));
  // Both at once: collapse wins.
  request_access_action(*context_, {AccessAction::expand, combo, {}});
  // The list is still open from the request before, so these two ask an open list to stay and to
  // go in the same frame.
  request_access_action(*context_, {AccessAction::collapse, combo, {}});
  frames(2);
  EXPECT_EQ(find_access_node(*context_, combo)->expanded, false);
  // The box's options stay in the tree while the list is closed; it is the menu that has to be
  // gone.
  EXPECT_FALSE(std::ranges::any_of(access_tree(*context_),
                                   [](const AccessNode& n) { return n.role == AccessRole::menu; }));

  // A request for a widget not drawn in the next frame is dropped, not kept.
  request_access_action(*context_, {AccessAction::click, check, {}});
  // An empty body draws one frame without the check box. Its value is false since the first
  // request, so a click that had been kept would turn it true in the frame after.
  const auto saved = body;
  body = nullptr;
  frame();
  body = saved;
  frame();
  EXPECT_FALSE(remember);
}

// A drop-down list's choices as a screen reader reads them: its children,
// in order, the current one selected, off the screen while the list is
// closed; clicking one chooses it.
TEST_F(SmallDialog, AComboBoxShowsItsChoicesAndTheChosenOne) {
  frames(2);
  const ImGuiID combo = node(AccessRole::combobox, "Category")->id;
  struct Choice {
    std::string label;
    std::optional<bool> selected;
    std::optional<std::size_t> index;
    bool offscreen;
    bool operator==(const Choice&) const = default;
  };
  // Reads the options hanging under the box from the latest tree, and checks on the way that each
  // tells the size of the whole list.
  const auto choices = [&] {
    std::vector<Choice> out;
    for (const AccessNode& n : access_tree(*context_))
      if (n.parent == combo) {
        EXPECT_EQ(n.role, AccessRole::option);
        EXPECT_EQ(n.item_count, 3U);
        out.push_back({n.label, n.selected, n.index, n.offscreen});
      }
    return out;
  };
  EXPECT_EQ(choices(),
            (std::vector<Choice>{
                {"Apple", true, 0, true}, {"Banana", false, 1, true}, {"Cherry", false, 2, true}}));

  (void)take_access_events(*context_);
  // A choice's id follows from the box's id and the index, so a choice can be clicked while the
  // list is closed.
  request_access_action(*context_, {AccessAction::click, combo_choice_id(combo, 2), {}});
  frame();
  EXPECT_EQ(current, 2U) << "the click chose Cherry";
  frame();
  EXPECT_EQ(choices(),
            (std::vector<Choice>{
                {"Apple", false, 0, true}, {"Banana", false, 1, true}, {"Cherry", true, 2, true}}));
  // The box's value and both choices are heard as changed.
  const auto events = take_access_events(*context_);
  // Going from 0 to 2, "Apple" loses the selection and "Cherry" gains it. "Banana" is unselected
  // before and after, so it must not be heard.
  for (ImGuiID id : {combo, combo_choice_id(combo, 0), combo_choice_id(combo, 2)})
    EXPECT_NE(std::ranges::find(events, AccessEvent{AccessEventKind::value_changed, id}), events.end());
  EXPECT_EQ(std::ranges::find(events, AccessEvent{AccessEventKind::value_changed, combo_choice_id(combo, 1)}),
            events.end());

  // Open, the choices are on the screen.
  request_access_action(*context_, {AccessAction::expand, combo, {}});
  frames(2);
  for (const Choice& c : choices())
    EXPECT_FALSE(c.offscreen) << c.label;
}

// A set-value request is seen without being taken: the widget it is aimed
// at still gets it, and another widget's request does not count.
TEST_F(SmallDialog, ASetValueRequestIsSeenAndLeftForItsWidget) {
  frames(2);
  const ImGuiID combo = node(AccessRole::combobox, "Category")->id;
  const ImGuiID check = node(AccessRole::checkbox, "Remember")->id;
  // Both start as true, so the first check for false can only pass if the body has run and asked.
  bool seen_combo = true, seen_check = true;
  const auto draw = body;
  body = [&] {
    // Asked before the box is drawn. If asking used the request up, the box would find none and
    // the index would stay at 0.
    seen_combo = set_value_requested(combo);
    seen_check = set_value_requested(check);
    draw();
  };
  frame();
  EXPECT_FALSE(seen_combo);
  request_access_action(*context_, {AccessAction::set_value, combo, "Banana"});
  frame();
  EXPECT_TRUE(seen_combo);
  EXPECT_FALSE(seen_check);
  EXPECT_EQ(current, 1U) << "the box still took the value";
  frame();
  EXPECT_FALSE(seen_combo) << "one frame's request";
  body = draw;
}

// Has no body of its own; each case below sets one.
class SettableBoxes : public InputFrame {};

// A text that assistive technology sets is a box's text as if it had been
// typed, in a one-line box with the keyboard or without it and in a
// multi-line box; a disabled box keeps its own, and a read-only field offers
// no text to set.
TEST_F(SettableBoxes, ATextSetByAssistiveTechnologyIsTheBoxsText) {
  struct Case {
    const char* name;
    bool multiline;
    bool enabled;
    bool focused;
  } cases[] = {
      {"one line", false, true, false},
      {"one line with the keyboard", false, true, true},
      {"multi-line", true, true, false},
      {"disabled", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The body refers to these locals, so it has to be replaced in each turn before a frame is
    // drawn again.
    std::string text = "old";
    EditResponse box;
    body = [&] {
      box = c.multiline ? multiline_text_box({10, 10, 300, 80}, text, "notes", c.enabled, LineWrap::words)
                        : text_field({10, 10, 200, 31}, text, c.enabled, false);
      (void)readonly_field({10, 100, 300, 121}, "fixed", "fixed");
    };
    frames(2);
    if (c.focused) {
      // Puts the keyboard in the box, so that an active editor holds the old text when the new one
      // arrives.
      click(50, 20);
      frames(2);
      ASSERT_TRUE(box.has_focus);
    }
    request_access_action(*context_, {AccessAction::set_value, box.id, "new"});
    frame();
    EXPECT_EQ(text, c.enabled ? "new" : "old");
    // The change is reported in the very frame that sets the text, as typing would be.
    EXPECT_EQ(box.changed, c.enabled);
    // Further frames would show an editor that writes its old text back over the new one.
    frames(2);
    EXPECT_EQ(text, c.enabled ? "new" : "old") << "the editor keeps what was set";
    const auto tree = access_tree(*context_);
    const auto fixed = std::ranges::find_if(tree, [](const AccessNode& n) { return n.label == "fixed"; });
    ASSERT_NE(fixed, tree.end());
    EXPECT_FALSE(fixed->text.has_value());
  }
}

class ValueNodes : public InputFrame {};

// Value widgets tell their value and its range: a meter as a progress bar
// in percent, a scroll bar as its offset within 0 .. content - view. A
// change is heard.
TEST_F(ValueNodes, MetersAndScrollBarsTellTheirValue) {
  float fraction = 0.425F;
  float offset = 20;
  ImGuiID bar = 0;
  body = [&] {
    meter(*ImGui::GetWindowDrawList(), {10, 10, 110, 24}, fraction);
    // The id is made inside the body because ImGui derives it from the window being drawn.
    bar = ImGui::GetID("bar");
    (void)scrollbar(bar, {200, 10, 217, 144}, true, 100, 50, 5, offset);
  };
  frames(2);
  const AccessNode* level = nullptr;
  // The meter is found by its role, as the body gets no id from it.
  for (const AccessNode& n : access_tree(*context_))
    if (n.role == AccessRole::progressbar)
      level = &n;
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(level->range);
  EXPECT_EQ(*level->range, (AccessRange{42.5, 0, 100, 0, "42.5%"}));
  EXPECT_EQ(level->rect, (Rect{10, 10, 110, 24}));
  // The id is kept for the later frames, where the node is looked up anew.
  const ImGuiID meter_node = level->id;
  const AccessNode* scroll = find_access_node(*context_, bar);
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->role, AccessRole::scrollbar);
  ASSERT_TRUE(scroll->range);
  // Content 100 less view 50 gives the upper end 50; the offset 20 lies within it.
  EXPECT_EQ(*scroll->range, (AccessRange{20, 0, 50, 5, ""}));

  // Out of range: the meter reads as it paints, the bar as it clamps.
  (void)take_access_events(*context_);
  // 1.7 would be 170 percent and is told as 100; the offset 80 is past the end and is told as 50.
  fraction = 1.7F;
  offset = 80;
  frame();
  EXPECT_EQ(find_access_node(*context_, meter_node)->range->value, 100);
  EXPECT_EQ(find_access_node(*context_, bar)->range->value, 50);
  const auto events = take_access_events(*context_);
  for (ImGuiID id : {meter_node, bar})
    EXPECT_NE(std::ranges::find(events, AccessEvent{AccessEventKind::value_changed, id}), events.end());
  frame();
  EXPECT_TRUE(take_access_events(*context_).empty()) << "an unchanged value is not told again";
}

// A menu drawn until its outcome is something other than open; from then on the body leaves it
// out, so the flag tells the test whether a row was chosen.
class MenuTree : public InputFrame {
protected:
  MenuTree() {
    body = [this] {
      if (open)
        outcome = chrome::menu_popup("menu-a", 20, 20, entries);
      if (outcome.kind != chrome::MenuOutcome::Kind::open)
        open = false;
    };
  }
  // The number is what a chosen row answers with. "Wrap lines" is enabled and checked, the last
  // entry is disabled.
  std::vector<chrome::MenuEntry> entries = {
      chrome::MenuEntry::command("&Open", 10),
      chrome::MenuEntry::command("&Wrap lines", 11, true, true),
      chrome::MenuEntry::separator(),
      chrome::MenuEntry::radio("&Small", 12, false),
      chrome::MenuEntry::radio("&Large", 13, true),
      chrome::MenuEntry::submenu("&More", {chrome::MenuEntry::command("&Alpha", 20)}),
      chrome::MenuEntry::command("Save && &quit", 14, false),
  };
  bool open = true;
  chrome::MenuOutcome outcome;
};

TEST_F(MenuTree, RowsAreItemsOfTheMenuByKind) {
  frames(2);
  const auto tree = access_tree(*context_);
  const auto menu =
      std::ranges::find_if(tree, [](const AccessNode& n) { return n.role == AccessRole::menu; });
  ASSERT_NE(menu, tree.end());
  EXPECT_EQ(menu->label, "");
  struct Row {
    AccessRole role;
    std::string label;
    bool enabled;
    std::optional<bool> selected;
    std::optional<bool> expanded;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows;
  for (const AccessNode& n : tree)
    if (n.parent == menu->id)
      rows.push_back({n.role, n.label, n.enabled, n.selected, n.expanded});
  // Seven entries make six rows, as the separator has none. Only the submenu row has an expanded
  // state, and only rows that can be checked have a selected one.
  const std::vector<Row> want = {
      {AccessRole::menuitem, "Open", true, std::nullopt, std::nullopt},
      {AccessRole::menuitemcheckbox, "Wrap lines", true, true, std::nullopt},
      {AccessRole::menuitemradio, "Small", true, false, std::nullopt},
      {AccessRole::menuitemradio, "Large", true, true, std::nullopt},
      {AccessRole::menuitem, "More", true, std::nullopt, false},
      {AccessRole::menuitem, "Save & quit", false, std::nullopt, std::nullopt},
  };
  EXPECT_EQ(rows, want);

  // Expanding the submenu row opens it; clicking a disabled row does
  // nothing; clicking an enabled one chooses it.
  const auto id_of = [&](std::string_view label) {
    // Looks in the latest tree at each call, as the submenu's rows come into it only once it is
    // open; 0 when no node has the name.
    for (const AccessNode& n : access_tree(*context_))
      if (n.label == label)
        return n.id;
    return ImGuiID{0};
  };
  request_access_action(*context_, {AccessAction::expand, id_of("More"), {}});
  frames(2);
  EXPECT_EQ(find_access_node(*context_, id_of("More"))->expanded, true);
  EXPECT_NE(id_of("Alpha"), 0U);
  request_access_action(*context_, {AccessAction::click, id_of("Save & quit"), {}});
  frame();
  // A choice would have ended the menu, and the body would have cleared the flag.
  EXPECT_TRUE(open);
  request_access_action(*context_, {AccessAction::click, id_of("Large"), {}});
  frame();
  EXPECT_FALSE(open);
  EXPECT_EQ(outcome, chrome::MenuOutcome::chosen(13));
}

TEST(AccessTree, OnePerContextAndGoneWithIt) {
  ImGuiContext* first = ImGui::CreateContext();
  ImGuiContext* second = ImGui::CreateContext();
  // Draws one smallest frame in each context. ImGui needs a display size and a built font atlas
  // before a frame can begin, and asking for the texture data builds the atlas; without a file
  // name for its settings it writes none to disk.
  for (ImGuiContext* ctx : {first, second}) {
    ImGui::SetCurrentContext(ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(100, 100);
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    add_access_node({.id = ctx == first ? 1U : 2U, .label = ctx == first ? "one" : "two"});
    ImGui::Render();
  }
  // Both trees are read after both frames, so the second context's frame is shown to have left the
  // first one's tree alone, though the second is current by now.
  ASSERT_EQ(access_tree(*first).size(), 1U);
  EXPECT_EQ(access_tree(*first)[0].label, "one");
  ASSERT_EQ(access_tree(*second).size(), 1U);
  EXPECT_EQ(access_tree(*second)[0].label, "two");
  ImGui::DestroyContext(first);
  ImGui::SetCurrentContext(second);
  // The tree of the second context has to outlive the first context.
  EXPECT_EQ(access_tree(*second).size(), 1U);
  ImGui::DestroyContext(second);
}

} // namespace
} // namespace tov::winui
