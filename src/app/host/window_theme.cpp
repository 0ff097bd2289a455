#include "app/host/window_theme.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include <imgui.h>

#include "app/core/desktop/clipboard.hpp"
#include "app/host/fonts.hpp"
#include "app/host/wide_chars.hpp"
#include "app/host/x11_window.hpp"
#include "app/theme/context_scope.hpp"
#include "app/theme/imgui_style.hpp"
#include "platform/appearance.hpp"

namespace tov::theme {
namespace {

// The toolkit's editors read and write the clipboard through these; the
// running editor's stand-ins for characters past U+FFFF go out as their
// originals and come in as its stand-ins.
const char* toolkit_clipboard_read(void*) {
  thread_local std::string t_text;
  auto text = app::clipboard_text();
  if (!text)
    return nullptr;
  t_text = winui::clipboard_into_editor(*text);
  return t_text.c_str();
}

void toolkit_clipboard_write(void*, const char* text) {
  app::copy_text(winui::clipboard_from_editor(text ? text : ""));
}

} // namespace

void setup_context(ImGuiContext& context) {
  winui::install_fonts(false);
  theme::ContextScope scope(context);
  ImGuiIO& io = ImGui::GetIO();
  // Each native window is one toolkit window without chrome: the desktop
  // resizes it, never the toolkit from an edge.
  io.ConfigWindowsResizeFromEdges = false;
  io.GetClipboardTextFn = toolkit_clipboard_read;
  io.SetClipboardTextFn = toolkit_clipboard_write;
  io.ClipboardUserData = nullptr;
  ImGui::GetStyle() = imgui_style(current(), dark_mode());
}

void apply_fonts() {
  winui::apply_fonts();
}

void start_window_theme(WindowTheme& window_theme, const ThemeSettings& settings, ImGuiContext& main) {
  std::optional<std::string> env_theme;
  if (const char* value = std::getenv("TOV_THEME"))
    env_theme = value;
  (void)select_theme(theme_id_from_env(settings.theme_id, env_theme), window_theme.sources);
  setup_context(main);
  apply_fonts();
  window_theme.refresh.dark_mode_support = settings.dark_mode_support;
  window_theme.refresh.always_dark = settings.always_dark;
  if (window_theme.sources.desktop) {
    // Asked here, before the first frame, so that the first frame has the
    // desktop's mode; the periodic check asks on a worker.
    window_theme.refresh.desktop_scheme = window_theme.sources.desktop->color_scheme();
    window_theme.refresh.desktop_heard = true;
    refresh_system_dark(window_theme.refresh.desktop_scheme, settings.dark_mode_support,
                        settings.always_dark);
  } else {
    set_dark_mode(settings.always_dark);
  }
  // The flag may have changed the palette in effect.
  apply_to_toolkit(main);
}

std::expected<void, std::string> choose_window_theme(WindowTheme& window_theme, std::string_view id,
                                                     std::span<ImGuiContext* const> contexts) {
  // The native theme's accent comes a frame later: the check made at once
  // below asks the desktop on its worker.
  auto chosen = choose_theme(id, window_theme.sources, AskDesktop::later);
  if (!chosen)
    return std::unexpected(std::move(chosen.error()));
  apply_fonts();
  for (ImGuiContext* context : contexts)
    if (context)
      apply_to_toolkit(*context);
  window_theme.main_frame_dark.reset();
  window_theme.refresh.last_check.reset();
  return {};
}

void apply_to_context(WindowTheme& window_theme, GLFWwindow* main) {
  const bool dark = palette_in_effect().dark;
  if (!main || window_theme.main_frame_dark == dark)
    return;
  viewport::set_dark_title_bar(main, dark);
  window_theme.main_frame_dark = dark;
}

bool refresh_window_theme(WindowTheme& window_theme, const ThemeSettings& settings,
                          std::span<ImGuiContext* const> contexts,
                          std::chrono::steady_clock::time_point now) {
  // A dark-mode setting the user just changed is checked at once, not after
  // the rest of the interval.
  if (window_theme.refresh.dark_mode_support != settings.dark_mode_support ||
      window_theme.refresh.always_dark != settings.always_dark)
    window_theme.refresh.last_check.reset();
  window_theme.refresh.dark_mode_support = settings.dark_mode_support;
  window_theme.refresh.always_dark = settings.always_dark;
  const RefreshOutcome outcome = refresh(window_theme.refresh, window_theme.sources, now);
  if (!outcome.changed)
    return false;
  if (outcome.theme_installed)
    apply_fonts();
  for (ImGuiContext* context : contexts)
    if (context)
      apply_to_toolkit(*context);
  return true;
}

} // namespace tov::theme
