#include "app/shell/frame_step.hpp"

#include "app/chrome/window_caption.hpp"
#include "app/core/app/commands.hpp"
#include "app/dialogs/about/about.hpp"
#include "app/dialogs/language/language_window.hpp"
#include "app/host/fonts.hpp"
#include "app/host/window_notes.hpp"
#include "app/host/window_theme.hpp"
#include "app/shell/window_geometry.hpp"
#include "app/winui/keys.hpp"
#include "base/log.hpp"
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

// NOTE: the zoom keys and the drawn title bar of a dialog are handled here,
// in the dialog's frame, until the content host handles both itself.
template <class Body>
auto with_chores(app::App& app, Windows& windows, const dialogs::DialogWindowSpec& spec, Body&& body) {
  return [&app, &windows, &body, name = spec.name, title = spec.title](float width, float x, float y) {
    (void)main_window::zoom_keys(app);
    if (viewport::NativeWindow* window = windows.dialog_windows.window(name))
      (void)viewport::window_title_bar(*window, i18n::tr(title), k_dialog_buttons);
    return body(width, x, y);
  };
}

void about_dialog(app::App& app, Windows& windows) {
  if (!app.about_open)
    return;
  const dialogs::DialogWindowSpec spec = dialogs::about_window();
  const dialogs::DialogAnswer answer = dialogs::show_dialog_window(
      windows.dialog_windows, spec, with_chores(app, windows, spec, dialogs::about_ui));
  if (!dialogs::no_answer_yet(answer))
    app.about_open = false;
}

// Carries out what the language window answered.
void finish_language_window(app::App& app, Windows& windows, const langpick::Outcome& outcome) {
  const bool first_start = windows.language_pick->first_start;
  windows.language_pick.reset();
  app.language_picker.reset();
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
  windows.fonts_back = true;
}

void language_dialog(app::App& app, Windows& windows) {
  if (!app.language_picker) {
    if (std::exchange(windows.language_pick, std::nullopt))
      windows.fonts_back = true;
    return;
  }
  if (!windows.language_pick) {
    const auto& settings = app.settings;
    const std::optional<std::string_view> stored =
        settings.language ? std::optional<std::string_view>(*settings.language) : std::nullopt;
    windows.language_pick =
        settings.language_asked ? langpick::open_from_menu(stored) : langpick::open_at_first_start(stored);
  }
  langpick::LanguagePickState& pick = *windows.language_pick;
  const auto body = [&pick](float width, float x, float y) {
    return langpick::LanguageAnswer{
        langpick::language_window(i18n::global_state(), x, y, width, i18n::is_rtl(), pick)};
  };
  const dialogs::DialogWindowSpec spec = langpick::language_window_spec(pick);
  const langpick::LanguageAnswer answer =
      dialogs::show_dialog_window(windows.dialog_windows, spec, with_chores(app, windows, spec, body));
  if (!answer.is_none())
    finish_language_window(app, windows, answer.outcome);
}

// The dialogs this step draws, inside the main window's frame after its
// body.
void show_dialogs(app::App& app, Windows& windows) {
  about_dialog(app, windows);
  language_dialog(app, windows);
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
  else if (request.name == "renderer-lost" && renderer)
    renderer->lose_for_test();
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
    std::vector<ImGuiContext*> contexts = windows.dialog_windows.contexts();
    contexts.push_back(main.context());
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
  // Every native name needs its script's font while the language window is
  // open: set before any window of the pass draws.
  if (app.language_picker)
    winui::install_fonts(true);
  windows.viewport().frame(main, [&](viewport::NativeWindow& window) {
    body("main", [&] { main_window::draw_main_window(app, windows.main_window, window); });
    show_dialogs(app, windows);
    show_names::draw_shown(windows.shown, windows.dialog_windows);
  });
  windows.viewport().present(main);
  windows.dialog_windows.end_pass();
  if (std::exchange(windows.fonts_back, false))
    winui::install_fonts(false);
  app::window_notes::end_frame();
  if (windows.renderer)
    windows.renderer->frame_done(main.frames);
  else if (main.frames == 1)
    log::logger("tolvane::renderer")
        ->info("first frame drawn, {} ms after start", std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           std::chrono::steady_clock::now() - app.started_at)
                                                           .count());
}

} // namespace tov::frame_step
