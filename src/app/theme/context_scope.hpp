#pragma once
// Every native window has its own toolkit context; work done for one window
// from outside its frame makes that context current for a scope.

#include <imgui.h>

namespace tov::theme {

// Makes a context current for a scope and puts the previous one back.
class ContextScope {
public:
  explicit ContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  explicit ContextScope(ImGuiContext& context) : ContextScope(&context) {}
  ~ContextScope() { ImGui::SetCurrentContext(previous_); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

private:
  ImGuiContext* previous_;
};

} // namespace tov::theme
