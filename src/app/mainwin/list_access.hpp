#pragma once
// What assistive technology reads of the downloads list: the rows region as
// a list labelled "Downloads" with the count of every row shown, its drawn
// rows as its items (named by their file name, status, size and progress,
// with their place and selected state), and the focus row as the list's
// active descendant while it has a node.
//
// Private to the list view's files. Threads: the UI thread.

#include <cstddef>

#include <imgui.h>

#include "app/mainwin/list_view_frame.hpp"

namespace tov::main_window::detail {

// The id of row `row`'s node, from "download-row" and the index.
ImGuiID row_node_id(std::size_t row);
ImGuiID list_node_id();

// The list's node and the nodes of rows first .. first + drawn.
void describe_rows(const ListFrame& f, std::size_t first, std::size_t drawn);

} // namespace tov::main_window::detail
