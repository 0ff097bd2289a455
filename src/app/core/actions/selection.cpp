/*
 * Applies one selection action at a time to the ids in view, turning row indexes into ids before
 * anything is stored. The focus is the current row and the anchor the fixed end of a range, which
 * Extend reads and the single-row actions set. A drag keeps its starting selection in
 * `marquee_base` from the first Marquee until MarqueeEnd, and retain_shown stands aside meanwhile.
 */
#include "app/core/actions/selection.hpp"

#include <algorithm>
#include <unordered_set>

#include "base/contains.hpp"

namespace tov::selection {
namespace {

struct Applier {
  Selection& s;
  std::span<const std::uint64_t> view;

  bool in_range(std::size_t index) const { return index < view.size(); }

  void operator()(const action::SelectOnly& a) {
    if (!in_range(a.index))
      return;
    list::select_only(s, view[a.index]);
  }
  void operator()(const action::Toggle& a) {
    if (!in_range(a.index))
      return;
    auto id = view[a.index];
    if (auto at = std::ranges::find(s.ids, id); at != s.ids.end())
      s.ids.erase(at);
    else
      s.ids.push_back(id);
    // Moves to the row even when the toggle has just deselected it.
    s.focus = s.anchor = id;
  }
  void operator()(const action::Extend& a) {
    if (!in_range(a.index))
      return;
    // Without an anchor in view the range is this row alone.
    std::size_t start = a.index;
    if (s.anchor)
      if (auto at = std::ranges::find(view, *s.anchor); at != view.end())
        start = static_cast<std::size_t>(at - view.begin());
    if (!a.keep)
      s.ids.clear();
    std::unordered_set<std::uint64_t> selected(s.ids.begin(), s.ids.end());
    // Runs in view order whichever end the anchor is: anchor at row 5 and index 2 add rows 2 to 5.
    // The set keeps ids already selected from being added twice.
    for (auto i = std::min(start, a.index); i <= std::max(start, a.index); ++i)
      if (selected.insert(view[i]).second)
        s.ids.push_back(view[i]);
    s.focus = view[a.index];
    // An existing anchor stays, so that the next Extend measures from the same row.
    if (!s.anchor)
      s.anchor = view[a.index];
  }
  void operator()(const action::FocusOnly& a) {
    if (in_range(a.index))
      s.focus = view[a.index];
  }
  void operator()(const action::Marquee& a) {
    // Each Marquee of a drag rebuilds the selection from this base, so rows that leave the band
    // are deselected: base 4 with 6 and 7 in the band, then only 6, ends as 4, 6. `additive`
    // counts only for the first.
    if (!s.marquee_base)
      s.marquee_base = a.additive ? s.ids : std::vector<std::uint64_t>{};
    s.ids = *s.marquee_base;
    std::unordered_set<std::uint64_t> selected(s.ids.begin(), s.ids.end());
    for (auto index : a.indexes)
      if (in_range(index) && selected.insert(view[index]).second)
        s.ids.push_back(view[index]);
    if (!s.ids.empty())
      s.focus = s.anchor = s.ids.back();
  }
  void operator()(const action::MarqueeEnd&) { s.marquee_base.reset(); }
  void operator()(const action::SelectAll&) {
    s.ids.assign(view.begin(), view.end());
    // A focus still in view is kept; the anchor is not touched.
    if (!s.focus || !contains(view, *s.focus))
      s.focus = view.empty() ? std::nullopt : std::optional<std::uint64_t>(view.front());
  }
  void operator()(const action::Clear&) { s.ids.clear(); }
};

} // namespace

void apply(Selection& selection, const SelectionAction& action, std::span<const std::uint64_t> in_view) {
  std::visit(Applier{selection, in_view}, action);
}

void retain_shown(Selection& selection, std::span<const std::uint64_t> shown) {
  // Pruned ids would come back from the base with the next Marquee.
  if (selection.marquee_base)
    return;
  std::unordered_set<std::uint64_t> selected(selection.ids.begin(), selection.ids.end());
  std::vector<std::uint64_t> kept;
  kept.reserve(selected.size());
  std::unordered_set<std::uint64_t> seen;
  bool focus_shown = false, anchor_shown = false;
  for (auto id : shown) {
    // `seen` keeps an id that `shown` lists twice from being kept twice.
    if (selected.contains(id) && seen.insert(id).second)
      kept.push_back(id);
    focus_shown = focus_shown || selection.focus == id;
    anchor_shown = anchor_shown || selection.anchor == id;
  }
  selection.ids = std::move(kept);
  if (!focus_shown)
    selection.focus.reset();
  if (!anchor_shown)
    selection.anchor.reset();
}

} // namespace tov::selection

namespace tov::list {

// Setting the anchor too makes this row the start of a following Extend.
void select_only(app::Selection& selection, std::uint64_t id) {
  selection.ids = {id};
  selection.focus = selection.anchor = id;
}

} // namespace tov::list
