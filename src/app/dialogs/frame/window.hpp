#pragma once
// The one routine through which every secondary window is shown, each
// frame, while its dialog is open: its native window (owned by the main
// window), title, size and place, the content host around the body, and the
// window's end when a pass of the main window goes by without it.
//
// Threads: the UI thread, inside the main window's frame.

#include <map>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/dialogs/frame/content.hpp"
#include "app/host/viewport.hpp"

namespace tov::dialogs {

struct DialogWindowSpec {
  // Unique among the open dialogs ("about", "confirm-Redownload",
  // "properties-7"): the key of its window and memory, the name the crash
  // report's window notes give.
  std::string_view name;
  // English; the window shows its translation.
  std::string_view title;
  // What the body needs, in points, without a title bar.
  ImVec2 size{};
  // A question that stays in front.
  bool on_top = false;
  bool minimize = false;
};

// The native windows of the open dialogs.
class DialogWindows {
public:
  DialogWindows(viewport::Viewport& viewport, viewport::NativeWindow& main)
      : viewport_(viewport), main_(main) {}
  DialogWindows(const DialogWindows&) = delete;
  DialogWindows& operator=(const DialogWindows&) = delete;
  ~DialogWindows();

  viewport::Viewport& viewport() { return viewport_; }
  viewport::NativeWindow& main() { return main_; }
  // The dialog's window while it is open; none otherwise.
  viewport::NativeWindow* window(std::string_view name) const;
  // Closes the windows no call asked for since the last end of a pass.
  void end_pass();

  // The window for `spec` in this pass, opened when new; none when it
  // cannot open.
  viewport::NativeWindow* request(const DialogWindowSpec& spec, std::string_view title, ImVec2 size);

private:
  struct Open {
    viewport::NativeWindow* window = nullptr;
    bool asked = false;
  };
  viewport::Viewport& viewport_;
  viewport::NativeWindow& main_;
  std::map<std::string, Open, std::less<>> open_;
};

// What the routine works out once per call and the frame of the content.
struct DialogFrame {
  ContentInputs inputs;
  viewport::NativeWindow* window = nullptr;
};
DialogFrame begin_dialog_frame(DialogWindows& windows, const DialogWindowSpec& spec, std::string& title);

// One frame of the dialog. Body: Answer(float width, float x, float y).
// Gives the body's answer, the closed answer when the window was asked to
// close, and the no-answer case's value when the window could not open.
template <class Body>
auto show_dialog_window(DialogWindows& windows, const DialogWindowSpec& spec, Body&& body) {
  using Answer = decltype(body(0.0F, 0.0F, 0.0F));
  std::string title;
  DialogFrame frame = begin_dialog_frame(windows, spec, title);
  Answer answer{};
  if (!frame.window)
    return answer;
  ImGuiContext* const outer = ImGui::GetCurrentContext();
  windows.viewport().frame(*frame.window, [&](viewport::NativeWindow& window) {
    const bool close = window.close_requested();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("dialog", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    answer = fit_dialog_content(frame.inputs, winui::Rect{0, 0, size.x, size.y}, body);
    ImGui::End();
    ImGui::PopStyleVar(2);
    if (close)
      answer = closed_answer(answer);
  });
  windows.viewport().present(*frame.window);
  ImGui::SetCurrentContext(outer);
  return answer;
}

} // namespace tov::dialogs
