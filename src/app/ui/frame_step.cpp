/*
 * Runs one step of the window loop: pending wishes and the theme are settled first, then the main
 * window is drawn and presented, then the About window. The flag app.about_open says whether the
 * About window should exist, and windows.about holds it while it does; about_frame brings the two
 * into line. Everything that draws lies between the window notes' first entry and end_frame.
 */
#include "app/ui/frame_step.hpp"

#include "app/core/window_notes.hpp"
#include "app/winui/button.hpp"
#include "app/winui/text.hpp"
#include "base/log.hpp"

namespace tov::frame_step {
namespace {

constexpr ImGuiWindowFlags k_body_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoSavedSettings |
                                          ImGuiWindowFlags_NoBringToFrontOnFocus;

// The window's whole client area as one toolkit window without chrome.
template <typename Draw> void body(const char* name, Draw&& draw) {
  // Position, size and style must be set before Begin, which reads them. The two pushed style
  // variables are popped after End, and the count there must match.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin(name, nullptr, k_body_flags);
  draw();
  ImGui::End();
  ImGui::PopStyleVar(2);
}

void about_frame(app::App& app, Windows& windows) {
  // Opens only on the change from closed to wanted, so a window already there is reused.
  if (app.about_open && !windows.about) {
    viewport::WindowSpec spec;
    spec.title = std::string(k_about_title);
    spec.width = 360;
    spec.height = 150;
    spec.role = viewport::WindowRole::dialog;
    spec.owner = &windows.main();
    if (auto opened = windows.viewport().open(std::move(spec))) {
      windows.about = *opened;
      // This context did not exist when the step refreshed the theme, so it is set up here before
      // its first frame.
      theme::setup_context(*windows.about->context());
    } else {
      log::logger("tolvane::viewport")
          ->warn("the About window could not open: {}", viewport::error_text(opened.error()));
      // Taking the wish back keeps a failed open from being retried and logged on every step.
      app.about_open = false;
    }
  }
  // Closing waits for this point, outside the window's own frame: OK or a key only clears
  // about_open, that frame is still presented, and the next step closes the window.
  if (windows.about && (windows.about->close_requested() || !app.about_open)) {
    windows.viewport().close(windows.about);
    windows.about = nullptr;
    app.about_open = false;
  }
  if (!windows.about)
    return;
  app::window_notes::note_window_shown("about");
  windows.viewport().frame(*windows.about, [&](viewport::NativeWindow&) {
    body("about", [&] {
      winui::caption(*ImGui::GetWindowDrawList(), 16, 28, "Kestrun Download Manager 0.5.2",
                     winui::colour(theme::Role::text));
      auto ok = winui::push_button(winui::Rect{270, 112, 345, 135}, "OK", winui::ButtonKind::normal, true);
      // Enter counts here only if the button did not take it; when it did, ok already tells the
      // result.
      if (ok.clicked || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) ||
          (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) && !ok.took_enter))
        app.about_open = false;
    });
  });
  windows.viewport().present(*windows.about);
}

} // namespace

void Windows::show(const app::ShowRequest& request) {
  // Only the wish is noted; the next app_ui_step acts on it, and several requests before then open
  // one window. Other names are ignored.
  if (request.name == "about")
    about_wanted = true;
}

theme::ThemeSettings theme_settings(const settings::Settings& settings) {
  return {settings.theme, settings.dark_mode_support, settings.always_dark};
}

void app_ui_step(app::App& app, Windows& windows) {
  if (std::exchange(windows.about_wanted, false))
    app.about_open = true;
  viewport::NativeWindow& main = windows.main();
  if (windows.theme) {
    // The second entry is null while no About window is open. Refreshing ahead of both frames lets
    // the windows draw this step with the same theme.
    ImGuiContext* const contexts[] = {main.context(), windows.about ? windows.about->context() : nullptr};
    if (theme::refresh_window_theme(*windows.theme, theme_settings(app.settings), contexts,
                                    std::chrono::steady_clock::now()))
      main.damaged = true;
  }
  // The exchange empties the request, so the window is raised once per request and not on every
  // step.
  if (auto raise = std::exchange(app.main_window_raise, std::nullopt))
    windows.viewport().bring_forward(main, raise->focus);
  if (main.close_requested())
    app.close_requested = true;
  app::window_notes::note_window_shown("main");
  windows.viewport().frame(main, [](viewport::NativeWindow&) { body("main", [] {}); });
  windows.viewport().present(main);
  about_frame(app, windows);
  app::window_notes::end_frame();
  if (main.frames == 1)
    log::logger("tolvane::renderer")
        ->info("first frame drawn, {} ms after start", std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           std::chrono::steady_clock::now() - app.started_at)
                                                           .count());
}

} // namespace tov::frame_step
