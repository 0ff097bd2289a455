#pragma once
// What assistive technology reads of the downloads list: the rows region as
// a list labelled "Downloads" with the count of every row shown, its drawn
// rows as its items (named by their file name, status, size and progress,
// with their place and selected state), and the focus row as the list's
// active descendant while it has a node.
//
// Private to the list view's files. Threads: the UI thread.

#include <cstddef>
#include <utility>

#include <imgui.h>

#include "app/mainwin/list_view_frame.hpp"

namespace tov::main_window::detail {

// The id of row `row`'s node, from "download-row" and the index.
ImGuiID row_node_id(std::size_t row);
ImGuiID list_node_id();

// The rows [start, end) that get a node while assistive technology reads
// the tree, besides the drawn ones: every row of a list of up to 300, else
// 300 consecutive rows around the page that starts at row `first`.
std::pair<std::size_t, std::size_t> realised_rows(std::size_t rows, std::size_t first, std::size_t page);

// The list's node and the nodes of rows first .. first + drawn (and of the
// realised rows around them while assistive technology reads the tree); a
// click or focus request of assistive technology on a row's node asks the
// list to scroll to that row.
void describe_rows(const ListFrame& f, std::size_t first, std::size_t drawn);

} // namespace tov::main_window::detail
