#pragma once
// A toolkit context without a window for the widget tests: frames run by
// hand, and the meshes they paint read back.

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/winui/paint.hpp"

namespace tov::winui {

// One toolkit context with a body window, frames run by hand.
class Frame : public testing::Test {
protected:
  Frame() {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(400, 300);
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.KeyMap[ImGuiKey_Enter] = 257;
    io.KeyMap[ImGuiKey_Tab] = 258;
  }
  ~Frame() override { ImGui::DestroyContext(context_); }

  // Runs one frame with `draw` inside the body window.
  template <class Draw> void frame(Draw&& draw, float scale = 1) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplayFramebufferScale = ImVec2(scale, scale);
    io.DeltaTime = 1.0F / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
    list_ = ImGui::GetWindowDrawList();
    start_ = list_->VtxBuffer.Size;
    draw(*list_);
    vertices_.assign(list_->VtxBuffer.Data + start_, list_->VtxBuffer.Data + list_->VtxBuffer.Size);
    ImGui::End();
    ImGui::Render();
  }

  // The span the vertices of the frame's painting cover.
  Rect painted() const {
    Rect r{1e9F, 1e9F, -1e9F, -1e9F};
    for (const auto& v : vertices_) {
      r.left = std::min(r.left, v.pos.x);
      r.top = std::min(r.top, v.pos.y);
      r.right = std::max(r.right, v.pos.x);
      r.bottom = std::max(r.bottom, v.pos.y);
    }
    return r;
  }

  ImGuiContext* context_;
  ImDrawList* list_ = nullptr;
  int start_ = 0;
  std::vector<ImDrawVert> vertices_;
};

} // namespace tov::winui
