#pragma once
// What the screen-reader tests publish: a long list described the way the
// main window describes its downloads, and one toolkit context's tree and
// events handed to the bridge as one window.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/winui/access.hpp"
#include "app/winui/access_bridge.hpp"

namespace tov::test {

inline constexpr ImGuiID k_list_node = 0x1157;

inline ImGuiID row_node(std::size_t row) {
  return static_cast<ImGuiID>(0x5000 + row);
}

// A list "Downloads" of `rows` rows with the keyboard focus, whose rows
// `first` to `last` have nodes ("file<row>.iso"); the row `focus` is its
// active descendant and the one selected.
inline void describe_list(std::size_t rows, std::size_t first, std::size_t last, std::size_t focus) {
  winui::AccessNode list;
  list.id = k_list_node;
  list.role = winui::AccessRole::listbox;
  list.label = "Downloads";
  list.focused = true;
  list.item_count = rows;
  list.active_descendant = row_node(focus);
  winui::add_access_node(std::move(list));
  for (std::size_t r = first; r <= last; ++r) {
    winui::AccessNode row;
    row.id = row_node(r);
    row.parent = k_list_node;
    row.role = winui::AccessRole::option;
    row.label = fmt::format("file{}.iso", r);
    row.selected = r == focus;
    row.index = r;
    row.item_count = rows;
    winui::add_access_node(std::move(row));
  }
}

// The context's last frame published as the only window, with the events
// it queued since the last call.
inline void publish_window(access_bridge::Bridge& bridge, ImGuiContext& context, std::string title,
                           bool dialog, int x, int y) {
  std::vector<access_bridge::WindowEvent> events;
  for (const winui::AccessEvent& e : winui::take_access_events(context))
    events.push_back({0, e});
  std::vector<access_bridge::WindowView> views(1);
  views[0].title = std::move(title);
  views[0].dialog = dialog;
  views[0].x = x;
  views[0].y = y;
  const auto nodes = winui::access_tree(context);
  views[0].nodes.assign(nodes.begin(), nodes.end());
  bridge.publish(std::move(views), events);
}

} // namespace tov::test
