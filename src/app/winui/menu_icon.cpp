/*
 * Looks up small built-in pictures by name and draws them at the screen's pixel density. The first
 * lookup builds a table from the embedded assets; later ones only search it. The source found
 * there is what paint_menu_icon hands to the current window's image loader, which must supply a
 * texture before anything is drawn.
 */
#include "app/winui/menu_icon.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/host/viewport.hpp"
#include "icon_assets.hpp"

namespace tov::chrome {

const std::array<std::string_view, 15> MENU_IMAGES = {
    "tick",        "folder",         "arrow_down",       "cross",      "folder_link", "folder_delete",
    "arrow_up",    "folder_go",      "page_white_stack", "page_white", "film",        "music",
    "folder_page", "page_white_zip", "application_xp",
};

namespace {

// Each image once, by name, its bytes shared so handing one out copies nothing.
const std::map<std::string_view, themeicons::ImageSource>& images() {
  // A function-local static is built once, even if several threads ask at the same time, and is
  // not changed afterwards.
  static const auto table = [] {
    std::map<std::string_view, themeicons::ImageSource> out;
    for (std::string_view name : MENU_IMAGES) {
      const std::string path = "silk/16/" + std::string(name) + ".png";
      auto file = std::ranges::find(icons::assets(), std::string_view(path), &embed::File::path);
      if (file == icons::assets().end())
        continue; // every name is built in (a test holds it); a missing one paints nothing
      // The map's keys are views of the string literals in MENU_IMAGES, so they stay valid for the
      // whole run.
      out.emplace(name, themeicons::ImageSource{"bytes://../assets/icons/silk/" + std::string(name) + ".png",
                                                std::make_shared<const std::vector<std::uint8_t>>(
                                                    file->bytes.begin(), file->bytes.end())});
    }
    return out;
  }();
  return table;
}

} // namespace

const themeicons::ImageSource* menu_icon_uri(std::string_view name) {
  auto it = images().find(name);
  return it == images().end() ? nullptr : &it->second;
}

void paint_menu_icon(ImDrawList& painter, const themeicons::ImageSource& image, winui::Rect rect) {
  viewport::Viewport* native = viewport::Viewport::in_frame();
  if (!native || rect.width() <= 0 || rect.height() <= 0)
    return;
  // A scale of zero or less is replaced by 1, so the pixel size stays usable.
  const float ppp =
      ImGui::GetIO().DisplayFramebufferScale.x > 0 ? ImGui::GetIO().DisplayFramebufferScale.x : 1;
  // The texture is requested in pixels: 16 points at a scale of 1.5 ask for 24. The limits 1 and
  // 512 bound the request only; the picture is still stretched over the full rectangle.
  const auto width = std::uint32_t(std::clamp(std::round(rect.width() * ppp), 1.0f, 512.0f));
  const auto height = std::uint32_t(std::clamp(std::round(rect.height() * ppp), 1.0f, 512.0f));
  if (auto texture = native->images().texture(image, width, height))
    painter.AddImage(*texture, ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom), ImVec2(0, 0),
                     ImVec2(1, 1), IM_COL32_WHITE);
}

} // namespace tov::chrome
