/*
 * Runs a small error dialog with a viewport and loop of its own. The stored settings come first,
 * since they decide language, scale and theme; then the viewport, the window and the theme are set
 * up in that order, the theme needing the window's context. Each pass of the loop refreshes the
 * theme, draws, presents, fits the height to the line count that drawing reported, and waits. A
 * click, a key or a close request ends it, and the viewport is reset on the way out.
 */
#include "app/shell/message_window.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/core/app/shared_ops.hpp"
#include "app/core/app/zoom.hpp"
#include "app/host/frame_request.hpp"
#include "app/host/viewport.hpp"
#include "app/host/window_theme.hpp"
#include "app/host/x11_window.hpp"
#include "app/icons/folder_set.hpp"
#include "app/icons/window_icon.hpp"
#include "app/shell/frame_step.hpp"
#include "app/store/file_bytes.hpp"
#include "app/store/list_file.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/button.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/wrap.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"
#include "platform/appearance.hpp"

namespace tov::message_window {
namespace {

using namespace std::chrono_literals;

// The window in points: the sign and the text beside it, "OK" under them.
constexpr float k_width = 420;
constexpr float k_text_left = 60;
constexpr float k_text_top = 22;
constexpr float k_line = 15;
constexpr float k_button_width = 75;
constexpr float k_button_height = 23;
constexpr float k_bottom = 14; // under "OK"

// Window height in points, counting at least two lines of text. One line gives 22 + 2 * 15 = 52,
// then 16 for the gap, 23 for the button and 14 below it: 105. Five lines give 97 + 53 = 150. The
// button's place and the window's size both come from here, which keeps them in step.
float height_for(int lines) {
  return std::max(k_text_top + float(std::max(lines, 2)) * k_line, 48.0F) + 16 + k_button_height + k_bottom;
}

std::shared_ptr<spdlog::logger> logger() {
  return log::logger("tolvane::shell");
}

// The stored settings, read only: the data folder may be one that cannot be
// written, and nothing in it is set aside or changed here.
settings::Settings stored_settings(const std::optional<std::filesystem::path>& data_dir) {
  // No folder, a file that cannot be read and one that does not parse all end in the defaults, so
  // a message about a failed start can still be shown.
  if (!data_dir)
    return settings::defaults();
  const auto bytes = store::read_file_bytes(*data_dir / store::k_list_file_name);
  if (!bytes)
    return settings::defaults();
  if (auto list = store::parse_list_file(*bytes))
    return list->settings;
  return settings::defaults();
}

// The error sign: a red disc with a white cross.
void paint_error_sign(ImDrawList& painter, winui::Rect box) {
  const ImVec2 centre((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  // Taken from the width alone, so the box has to be square for the disc to fill it. For the
  // 32-point box used below the radius is 16, the arms reach 6.72 along each axis and the lines
  // are 2.72 thick.
  const float radius = (box.right - box.left) / 2;
  painter.AddCircleFilled(centre, radius, winui::to_imgui(winui::colour(theme::Role::error)), 32);
  const ImU32 white = winui::to_imgui(theme::k_white);
  const float arm = radius * 0.42F;
  const float thick = std::max(2.0F, radius * 0.17F);
  painter.AddLine(ImVec2(centre.x - arm, centre.y - arm), ImVec2(centre.x + arm, centre.y + arm), white,
                  thick);
  painter.AddLine(ImVec2(centre.x - arm, centre.y + arm), ImVec2(centre.x + arm, centre.y - arm), white,
                  thick);
}

struct Shown {
  int lines = 0;
  bool closed = false;
};

// One frame's body over the whole window; the text's line count and
// whether the user closed it.
Shown draw(std::string_view text) {
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoBringToFrontOnFocus;
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("message", nullptr, flags);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  winui::fill_rect(painter, {0, 0, size.x, size.y}, winui::colour(theme::Role::window));
  Shown out;
  {
    // The positions in this block are written for a left-to-right layout k_width wide; on_screen()
    // adapts them for a right-to-left language.
    const auto mirror = winui::push_mirror(i18n::is_rtl(), 0, k_width);
    paint_error_sign(painter, winui::on_screen({16, 18, 48, 50}));
    out.lines = winui::paragraph(painter, k_text_left, k_text_top + 10, text,
                                 winui::colour(theme::Role::text), k_width - 16, k_line);
    // Placed from the count just laid out, so the button follows the text in the same frame, even
    // before the window has its new height. With one line, top is 105 - 14 - 23 = 68, and the
    // button spans 329 to 404 before mirroring.
    const float top = height_for(out.lines) - k_bottom - k_button_height;
    const winui::Rect ok{k_width - 16 - k_button_width, top, k_width - 16, top + k_button_height};
    out.closed = winui::button(winui::on_screen(ok), "OK", winui::ButtonKind::default_, true).clicked;
  }
  // The false turns key repeat off: a key held down counts once.
  const auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); };
  if (pressed(ImGuiKey_Escape) || pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter))
    out.closed = true;
  ImGui::End();
  ImGui::PopStyleVar(2);
  return out;
}

} // namespace

Result<void> show_error(std::string_view title, std::string_view text,
                        const std::optional<std::filesystem::path>& data_dir) {
  const settings::Settings settings = stored_settings(data_dir);
  i18n::set_language(settings.language ? std::optional<std::string_view>(*settings.language) : std::nullopt);
  auto viewport = viewport::Viewport::create(winui::setup_new_context);
  if (!viewport)
    return std::unexpected(Error(std::string(viewport::error_text(viewport.error()))));
  const float scale = main_window::interface_scale(settings.interface_size);
  (*viewport)->set_zoom(scale);
  viewport::WindowSpec spec;
  spec.title = std::string(title);
  spec.width = int(std::lround(k_width * scale));
  // The line count is unknown until the first frame, so the window opens at the height for one
  // line, which is also that for two. At a scale of 1.25 it asks for 525 by 131.
  spec.height = int(std::lround(height_for(1) * scale));
  spec.role = viewport::WindowRole::dialog;
  spec.resizable = false;
  spec.app_id = "tolvane";
  spec.icon = app::window_icon();
  if (app::offscreen_on()) {
    auto [x, y] = app::offscreen_position();
    spec.position = std::pair{int(x), int(y)};
  }
  auto window = (*viewport)->open(std::move(spec));
  if (!window) {
    const std::string why(viewport::error_text(window.error()));
    viewport->reset();
    return std::unexpected(Error(why));
  }
  theme::WindowTheme window_theme;
  window_theme.desktop = platform::desktop_appearance();
  window_theme.sources =
      theme::theme_sources(data_dir, window_theme.desktop.get(), themeicons::register_icon_set);
  const theme::ThemeSettings look = frame_step::theme_settings(settings);
  theme::start_window_theme(window_theme, look, *(*window)->context());
  theme::apply_to_toolkit(*(*window)->context());
  logger()->info("window opened: message");

  (*viewport)->skip_unchanged_frames(true);
  // This and shown_dark start empty, and an empty optional differs from any value, so the first
  // pass sets both the window's size and its title bar.
  std::optional<int> sized_for; // the text's line count the window has room for
  std::optional<bool> shown_dark;
  bool closed = false;
  while (!closed && !(*window)->close_requested()) {
    ImGuiContext* const contexts[] = {(*window)->context()};
    // Unchanged frames are skipped, so a theme change marks the window as damaged to have the new
    // colours drawn.
    if (theme::refresh_window_theme(window_theme, look, contexts, std::chrono::steady_clock::now()))
      (*window)->damaged = true;
    if (const bool dark = theme::palette_in_effect().dark; shown_dark != dark) {
      viewport::set_dark_title_bar((*window)->glfw(), dark);
      shown_dark = dark;
    }
    Shown shown;
    (*viewport)->frame(**window, [&](viewport::NativeWindow&) { shown = draw(text); });
    (*viewport)->present(**window);
    closed = shown.closed;
    // The height follows the text's lines, known once it was laid out.
    if (sized_for != shown.lines) {
      sized_for = shown.lines;
      (*viewport)->set_dialog_size(**window, int(std::lround(k_width * scale)),
                                   int(std::lround(height_for(shown.lines) * scale)));
      // The new size needs another frame soon; with no request pending the loop would wait up to
      // 100 ms. Requested delays are held between 1 ms and 1 s.
      winui::request_frame_within(1ms);
    }
    if (closed)
      break;
    // A click's release can come in the same wake as its press and is seen
    // only in the frame after it.
    auto wanted = winui::take_frame_request();
    (*viewport)->wait(wanted ? std::clamp(*wanted, 1ms, 1000ms) : 100ms);
  }
  logger()->info("window closed: message");
  viewport->reset();
  return {};
}

} // namespace tov::message_window
