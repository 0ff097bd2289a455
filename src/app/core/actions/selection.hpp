#pragma once
// The downloads list's selection as the list view changes it: the actions a
// click, a key or a rubber-band drag makes, applied against the ids in view;
// the pruning that keeps it to the rows shown; choosing one download by id.
// The selection holds ids, never row positions, so it survives sorting and
// list changes. Which downloads a command acts on is app::target_ids.
//
// Threads: the application object's owner.

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "app/core/app/action_state.hpp"

namespace tov::selection {

using app::Selection;

namespace action {
struct SelectOnly {
  std::size_t index = 0;
};
struct Toggle {
  std::size_t index = 0;
};
struct Extend {
  std::size_t index = 0;
  bool keep = false; // add the range to the selection instead of replacing it
};
struct FocusOnly {
  std::size_t index = 0;
};
struct Marquee {
  std::vector<std::size_t> indexes; // the rows inside the band
  bool additive = false;            // the drag began with the selection kept
};
struct MarqueeEnd {};
struct SelectAll {};
struct Clear {};
} // namespace action

using SelectionAction = std::variant<action::SelectOnly, action::Toggle, action::Extend, action::FocusOnly,
                                     action::Marquee, action::MarqueeEnd, action::SelectAll, action::Clear>;

// Carries out one action; one naming a row at or beyond the end of the view
// changes nothing.
void apply(Selection& selection, const SelectionAction& action, std::span<const std::uint64_t> in_view);

// Keeps the selection to the ids shown, in their order; a focus or anchor
// no longer shown is forgotten. Does nothing during a rubber-band drag.
void retain_shown(Selection& selection, std::span<const std::uint64_t> shown);

} // namespace tov::selection

namespace tov::list {

// Exactly this download, focused and anchored.
void select_only(app::Selection& selection, std::uint64_t id);

} // namespace tov::list
