#pragma once
// What the downloads list shows: the node chosen in the categories and queues
// panel.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "app/model/category.hpp"

namespace tov::settings {

namespace view {
struct All {
  friend bool operator==(const All&, const All&) = default;
};
struct Cat {
  model::Category category;
  friend bool operator==(const Cat&, const Cat&) = default;
};
// Of one category, or of every category when none is given.
struct Unfinished {
  std::optional<model::Category> category;
  friend bool operator==(const Unfinished&, const Unfinished&) = default;
};
struct Finished {
  std::optional<model::Category> category;
  friend bool operator==(const Finished&, const Finished&) = default;
};
// A queue by its position among the list's queues, from 0.
struct Queue {
  std::uint64_t position = 0;
  friend bool operator==(const Queue&, const Queue&) = default;
};
} // namespace view

using DownloadsView = std::variant<view::All, view::Cat, view::Unfinished, view::Finished, view::Queue>;

// The form in log lines: "All", "Cat(Music)", "Unfinished(None)",
// "Finished(Some(Custom(3)))", "Queue(1)".
std::string text_form(const DownloadsView& view);

} // namespace tov::settings
