#pragma once
// The toolkit's controls name their items with IDs of their own (hashed
// from a key and a place), not through ImGui's ID stack.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <imgui.h>
#include <imgui_internal.h>

namespace tov::winui {

// ImGui::ItemAdd for such an ID, kept alive as the ID stack keeps its own
// (this ImGui does so in ImGuiWindow::GetID, not in ItemAdd). An item that
// is not kept alive stops being the active one a frame after it became it:
// a control pressed and held for longer than a frame would take its release
// for no click.
bool add_item(const ImRect& bb, ImGuiID id, const ImRect* nav_bb = nullptr, ImGuiItemFlags flags = 0);

} // namespace tov::winui
