// The list's selection: clicks, Ctrl-clicks, Shift-clicks, keyboard focus,
// the rubber band, select all, the pruning to the rows shown, and which
// downloads a command then acts on.

#include "app/core/actions/selection.hpp"

#include <gtest/gtest.h>

#include "app/core/actions/selected.hpp"

namespace tov::selection {
namespace {

using Ids = std::vector<std::uint64_t>;
using namespace action;

struct Expect {
  Ids ids;
  std::optional<std::uint64_t> focus;
  std::optional<std::uint64_t> anchor;
};

void check(const Selection& s, const Expect& e, const char* name) {
  EXPECT_EQ(s.ids, e.ids) << name;
  EXPECT_EQ(s.focus, e.focus) << name;
  EXPECT_EQ(s.anchor, e.anchor) << name;
}

TEST(ListSelection, ActionSequences) {
  const Ids view{10, 20, 30, 40, 50, 60};
  struct Case {
    const char* name;
    std::vector<SelectionAction> actions;
    Expect expect;
  } cases[] = {
      {"click", {SelectOnly{2}}, {{30}, 30, 30}},
      {"click then click", {SelectOnly{2}, SelectOnly{0}}, {{10}, 10, 10}},
      {"ctrl-click adds in click order", {SelectOnly{0}, Toggle{4}, Toggle{1}}, {{10, 50, 20}, 20, 20}},
      {"ctrl-click twice removes", {SelectOnly{0}, Toggle{4}, Toggle{4}}, {{10}, 50, 50}},
      {"shift-click down", {SelectOnly{1}, Extend{3, false}}, {{20, 30, 40}, 40, 20}},
      {"shift-click up", {SelectOnly{4}, Extend{2, false}}, {{30, 40, 50}, 30, 50}},
      {"shift without anchor", {Extend{2, false}}, {{30}, 30, 30}},
      {"shift after ctrl replaces", {SelectOnly{0}, Toggle{5}, Extend{3, false}}, {{40, 50, 60}, 40, 60}},
      {"ctrl-shift keeps and never repeats",
       {SelectOnly{0}, Toggle{4}, Extend{2, true}},
       {{10, 50, 30, 40}, 30, 50}},
      {"keyboard focus alone", {SelectOnly{0}, FocusOnly{3}}, {{10}, 40, 10}},
      {"rubber band",
       {Marquee{{1, 2}, false}, Marquee{{1, 2, 3}, false}, Marquee{{2}, false}, MarqueeEnd{}},
       {{30}, 30, 30}},
      {"additive rubber band keeps",
       {SelectOnly{5}, Marquee{{0, 1, 5}, true}, MarqueeEnd{}},
       {{60, 10, 20}, 20, 20}},
      {"band beyond the view skipped", {Marquee{{4, 9}, false}, MarqueeEnd{}}, {{50}, 50, 50}},
      {"select all keeps focus", {SelectOnly{3}, SelectAll{}}, {view, 40, 40}},
      {"clear keeps focus and anchor", {SelectOnly{3}, Clear{}}, {{}, 40, 40}},
      {"beyond the end changes nothing",
       {SelectOnly{1}, SelectOnly{6}, Toggle{9}, Extend{6, true}, FocusOnly{7}},
       {{20}, 20, 20}},
  };
  for (const auto& c : cases) {
    Selection s;
    for (const auto& a : c.actions)
      apply(s, a, view);
    check(s, c.expect, c.name);
  }
}

TEST(ListSelection, SelectAllOnAnEmptyView) {
  Selection s;
  s.focus = 5;
  apply(s, SelectAll{}, {});
  check(s, {{}, std::nullopt, std::nullopt}, "empty");
  const Ids view{7, 8};
  apply(s, SelectAll{}, view);
  check(s, {{7, 8}, 7, std::nullopt}, "focus becomes the first");
}

TEST(ListSelection, PruningToTheRowsShown) {
  Selection s;
  const Ids view{1, 2, 3, 4, 5};
  apply(s, SelectOnly{4}, view);
  apply(s, Toggle{1}, view); // fifth, then second
  EXPECT_EQ(s.ids, (Ids{5, 2}));
  retain_shown(s, view); // next frame: the order of the rows
  EXPECT_EQ(s.ids, (Ids{2, 5}));

  // A filter hides the focused, selected download; shown again, it stays
  // unselected and unfocused.
  retain_shown(s, Ids{1, 5});
  check(s, {{5}, std::nullopt, std::nullopt}, "hidden");
  retain_shown(s, view);
  check(s, {{5}, std::nullopt, std::nullopt}, "shown again");

  // Shift-click after the anchor was pruned starts at the clicked row.
  apply(s, Extend{2, false}, view);
  check(s, {{3}, 3, 3}, "range from the row itself");

  // During a rubber-band drag nothing is pruned.
  apply(s, Marquee{{0, 1}, false}, view);
  retain_shown(s, Ids{5});
  EXPECT_EQ(s.ids, (Ids{1, 2}));
  apply(s, MarqueeEnd{}, view);
  retain_shown(s, Ids{5});
  EXPECT_TRUE(s.ids.empty());
}

TEST(ListSelection, CommandTargets) {
  Selection s;
  const Ids view{1, 2, 3, 4};
  apply(s, SelectOnly{3}, view);
  apply(s, Toggle{0}, view);
  retain_shown(s, view);
  EXPECT_EQ(app::target_ids(s, true, 3), (Ids{3}));    // right-click outside the selection
  EXPECT_EQ(app::target_ids(s, true, 4), (Ids{1, 4})); // on a selected one: all, in row order
  EXPECT_EQ(app::target_ids(s, false, 3), (Ids{1, 4}));
  list::select_only(s, 2);
  check(s, {{2}, 2, 2}, "by id");
}

} // namespace
} // namespace tov::selection
