/*
 * Registers an item with ImGui, first keeping its nonzero ID alive this frame.
 */
#include "app/winui/item.hpp"

namespace tov::winui {

bool add_item(const ImRect& bb, ImGuiID id, const ImRect* nav_bb, ImGuiItemFlags flags) {
  if (id != 0)
    ImGui::KeepAliveID(id);
  return ImGui::ItemAdd(bb, id, nav_bb, flags);
}

} // namespace tov::winui
