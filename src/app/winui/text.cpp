#include "app/winui/text.hpp"

#include <cmath>

#include <imgui_internal.h>

#include "app/winui/paint.hpp"

namespace tov::winui {

void place_text(ImDrawList& painter, float x, float baseline, std::string_view text, theme::Color colour) {
  ImFont* font = ImGui::GetFont();
  const float top = std::round(baseline - font->Ascent);
  painter.AddText(font, ImGui::GetFontSize(), ImVec2(x, top), to_imgui(colour), text.data(),
                  text.data() + text.size());
}

float text_width(std::string_view text) {
  return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

} // namespace tov::winui
