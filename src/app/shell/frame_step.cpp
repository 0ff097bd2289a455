#include "app/shell/frame_step.hpp"

#include "app/chrome/window_caption.hpp"
#include "app/core/app/commands.hpp"
#include "app/dialogs/language/language_window.hpp"
#include "app/host/caption_frame.hpp"
#include "app/host/fonts.hpp"
#include "app/host/window_theme.hpp"
#include "app/mainwin/window_options.hpp"
#include "app/shell/window_geometry.hpp"
#include "app/host/window_notes.hpp"
#include "app/winui/button.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/text.hpp"
#include "base/log.hpp"
#include "base/version.hpp"
#include "i18n/i18n.hpp"

namespace tov::frame_step {
namespace {

constexpr ImGuiWindowFlags k_body_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoSavedSettings |
                                          ImGuiWindowFlags_NoBringToFrontOnFocus;

// The window's whole client area as one toolkit window without chrome.
template <typename Draw> void body(const char* name, Draw&& draw) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin(name, nullptr, k_body_flags);
  draw();
  ImGui::End();
  ImGui::PopStyleVar(2);
}

// A dialog's only caption button.
constexpr chrome::CaptionButtonSpec k_dialog_buttons[] = {{chrome::CaptionButton::close, true}};

// A dialog's window: framed by the window manager, or taller by the height
// of the title bar that the theme paints itself.
viewport::WindowSpec dialog_spec(std::string title, int width, int content_height, Windows& windows) {
  const bool own = chrome::own_title_bar();
  viewport::WindowSpec spec;
  spec.title = std::move(title);
  spec.width = width;
  spec.height = content_height + (own ? int(viewport::k_title_bar_height) : 0);
  spec.role = viewport::WindowRole::dialog;
  spec.owner = &windows.main();
  spec.decorated = !own;
  spec.resizable = false;
  return main_window::clone_window_options(spec);
}

void about_frame(app::App& app, Windows& windows) {
  if (app.about_open && !windows.about) {
    viewport::WindowSpec spec = dialog_spec(std::string(k_about_title), 360, 150, windows);
    spec.owner = &windows.main();
    if (auto opened = windows.viewport().open(std::move(spec))) {
      windows.about = *opened;
      theme::setup_context(*windows.about->context());
    } else {
      log::logger("tolvane::viewport")
          ->warn("the About window could not open: {}", viewport::error_text(opened.error()));
      app.about_open = false;
    }
  }
  if (windows.about && (windows.about->close_requested() || !app.about_open)) {
    windows.viewport().close(windows.about);
    windows.about = nullptr;
    app.about_open = false;
  }
  if (!windows.about)
    return;
  app::window_notes::note_window_shown("about");
  windows.viewport().frame(*windows.about, [&](viewport::NativeWindow& window) {
    body("about", [&] {
      (void)main_window::zoom_keys(app);
      const float top = viewport::window_title_bar(window, k_about_title, k_dialog_buttons);
      winui::caption(*ImGui::GetWindowDrawList(), 16, top + 28, version::k_named,
                     winui::colour(theme::Role::text));
      auto ok = winui::push_button(winui::Rect{270, top + 112, 345, top + 135}, "OK",
                                   winui::ButtonKind::normal, true);
      if (ok.clicked || winui::escape_pressed() || (winui::enter_pressed() && !ok.took_enter))
        app.about_open = false;
    });
  });
  windows.viewport().present(*windows.about);
}

void close_language_window(app::App& app, Windows& windows) {
  windows.viewport().close(windows.language);
  windows.language = nullptr;
  windows.language_pick.reset();
  app.language_picker.reset();
}

// Carries out what the language window's frame decided.
void finish_language_window(app::App& app, Windows& windows, const langpick::Outcome& outcome) {
  const bool first_start = windows.language_pick->first_start;
  close_language_window(app, windows);
  if (outcome.kind == langpick::OutcomeKind::chosen) {
    app::run_command(app, app::command::Language{outcome.chosen});
  } else if (first_start) {
    // The language the program runs in since the start becomes the choice,
    // so the question is not asked again; nothing is activated.
    auto& settings = app.settings;
    settings.language = langpick::first_start_language(settings.language);
    settings.language_asked = true;
    app.list_dirty = true;
  }
  // Back to the fonts of the UI language alone.
  winui::install_fonts(false);
}

void language_frame(app::App& app, Windows& windows) {
  if (app.language_picker && !windows.language) {
    const auto& settings = app.settings;
    const std::optional<std::string_view> stored =
        settings.language ? std::optional<std::string_view>(*settings.language) : std::nullopt;
    langpick::LanguagePickState pick =
        settings.language_asked ? langpick::open_from_menu(stored) : langpick::open_at_first_start(stored);
    viewport::WindowSpec spec =
        dialog_spec(std::string(langpick::window_title(pick)), static_cast<int>(langpick::k_content_width),
                    static_cast<int>(langpick::content_height()), windows);
    if (auto opened = windows.viewport().open(std::move(spec))) {
      windows.language = *opened;
      windows.language_pick = std::move(pick);
      theme::setup_context(*windows.language->context());
    } else {
      log::logger("tolvane::viewport")
          ->warn("the language window could not open: {}", viewport::error_text(opened.error()));
      app.language_picker.reset();
    }
  }
  if (windows.language && !app.language_picker) {
    close_language_window(app, windows);
    winui::install_fonts(false);
    return;
  }
  if (!windows.language)
    return;
  if (windows.language->close_requested()) {
    finish_language_window(app, windows, {langpick::OutcomeKind::cancelled, std::nullopt});
    return;
  }
  app::window_notes::note_window_shown("language");
  // Every native name needs its script's font while the window is open.
  winui::install_fonts(true);
  langpick::Outcome outcome;
  windows.viewport().frame(*windows.language, [&](viewport::NativeWindow& window) {
    body("language", [&] {
      (void)main_window::zoom_keys(app);
      const float top = viewport::window_title_bar(window, window.spec().title, k_dialog_buttons);
      outcome = langpick::language_window(i18n::global_state(), 0, top, langpick::k_content_width,
                                          i18n::is_rtl(), *windows.language_pick);
    });
  });
  windows.viewport().present(*windows.language);
  // Its title bar's Close button: cancelled, as the window manager's close.
  if (outcome.kind == langpick::OutcomeKind::keep_open && windows.language->close_requested())
    outcome = {langpick::OutcomeKind::cancelled, std::nullopt};
  if (outcome.kind != langpick::OutcomeKind::keep_open)
    finish_language_window(app, windows, outcome);
}

// The main window's size, place and maximized state into the settings.
void keep_geometry(app::App& app, Windows& windows) {
  static const window_geometry::RunMode run = window_geometry::this_run();
  bool& maximized_now = windows.maximized_now ? *windows.maximized_now
                                              : windows.maximized_now.emplace(app.settings.window_maximized);
  if (window_geometry::note(app.settings, maximized_now, window_geometry::seen_of(windows.main()), run))
    app.list_dirty = true;
}

} // namespace

void Windows::show(const app::ShowRequest& request) {
  if (request.name == "about")
    about_wanted = true;
  else if (show_names::opens_here(request.name))
    shown.pending.push_back(request);
}

std::vector<app::App::FileTheme> file_themes(const std::vector<themefile::ThemeEntry>& entries,
                                             std::vector<app::App::FileTheme> kept) {
  // Compared in place first: the list seldom changes, and this runs every frame.
  std::size_t at = 0;
  bool same = true;
  for (const themefile::ThemeEntry& entry : entries) {
    if (!entry.path)
      continue;
    same = same && at < kept.size() && kept[at].id == entry.id && kept[at].name == entry.name;
    ++at;
  }
  if (same && at == kept.size())
    return kept;
  std::vector<app::App::FileTheme> listed;
  for (const themefile::ThemeEntry& entry : entries)
    if (entry.path)
      listed.push_back({entry.id, entry.name});
  return listed;
}

theme::ThemeSettings theme_settings(const settings::Settings& settings) {
  return {settings.theme, settings.dark_mode_support, settings.always_dark};
}

void app_ui_step(app::App& app, Windows& windows) {
  if (std::exchange(windows.about_wanted, false))
    app.about_open = true;
  viewport::NativeWindow& main = windows.main();
  if (windows.theme) {
    ImGuiContext* const contexts[] = {main.context(), windows.about ? windows.about->context() : nullptr,
                                      windows.language ? windows.language->context() : nullptr};
    if (theme::refresh_window_theme(*windows.theme, theme_settings(app.settings), contexts,
                                    std::chrono::steady_clock::now()))
      main.damaged = true;
    app.file_themes = file_themes(windows.theme->refresh.entries, std::move(app.file_themes));
  }
  if (auto raise = std::exchange(app.main_window_raise, std::nullopt))
    windows.viewport().bring_forward(main, raise->focus);
  if (main.close_requested())
    app.close_requested = true;
  show_names::carry_out(app, windows.shown, windows.main_window, &main);
  app::window_notes::note_window_shown("main");
  keep_geometry(app, windows);
  main_window::before_main_frame(app, windows.main_window, windows.viewport(), main);
  windows.viewport().frame(main, [&](viewport::NativeWindow& window) {
    body("main", [&] { main_window::draw_main_window(app, windows.main_window, window); });
    show_names::draw_shown(windows.shown, windows.dialogs);
  });
  windows.viewport().present(main);
  windows.dialogs.end_pass();
  about_frame(app, windows);
  language_frame(app, windows);
  app::window_notes::end_frame();
  if (main.frames == 1)
    log::logger("tolvane::renderer")
        ->info("first frame drawn, {} ms after start", std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           std::chrono::steady_clock::now() - app.started_at)
                                                           .count());
}

} // namespace tov::frame_step
