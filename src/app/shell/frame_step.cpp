#include "app/shell/frame_step.hpp"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/app/answers.hpp"
#include "app/core/app/commands.hpp"
#include "app/dialogs/add_url/add_url.hpp"
#include "app/dialogs/file_info/intake.hpp"
#include "app/dialogs/file_picker/own_dialogs.hpp"
#include "app/dialogs/language/language_window.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/dialogs/routine/frame/upkeep.hpp"
#include "app/dialogs/routine/show/open_dialogs.hpp"
#include "app/dialogs/routine/show/show_dialogs.hpp"
#include "app/host/body_window.hpp"
#include "app/host/fonts.hpp"
#include "app/host/frame_request.hpp"
#include "app/host/window_notes.hpp"
#include "app/host/window_theme.hpp"
#include "app/options/theme_file.hpp"
#include "app/options/window.hpp"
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
void body(const char* name, const std::function<void()>& draw) {
  viewport::body_window(name, k_body_flags, draw);
}

// The main window's size, place and maximized state into the settings.
void keep_geometry(app::App& app, Windows& windows) {
  static const window_geometry::RunMode run = window_geometry::this_run();
  bool& maximized_now = windows.maximized_now ? *windows.maximized_now
                                              : windows.maximized_now.emplace(app.settings.window_maximized);
  // Read again only after the display reported a change (each read is a
  // round trip to the X server).
  const std::uint64_t changes = windows.main().input.geometry_changes;
  if (windows.geometry_seen == changes)
    return;
  windows.geometry_seen = changes;
  if (window_geometry::note(app.settings, maximized_now, window_geometry::seen_of(windows.main()), run))
    app.list_dirty = true;
}

// Opens the windows the model asked for; the show names of this layer's
// own wait for the next carrying out.
void open_requested(app::App& app, Windows& windows) {
  if (app.window_requests.empty())
    return;
  static constexpr std::array<dialogs::Opener, 2> k_more{options::open_options, options::open_theme_picker};
  dialogs::Openers openers{windows.dialog_states, [&windows](std::string_view name) {
                             // These two come forward also when asked before their window
                             // was first shown; the others, once shown, are brought back at
                             // once (from minimised too, also off-screen). A window not shown
                             // yet comes up after its first frame on its own.
                             if (dialogs::PendingRaises::waits(name))
                               windows.raises.ask(name);
                             else if (dialogs::dialog_memory(name).shown.value_or(false))
                               dialogs::raise_window(windows.dialog_windows, name);
                           }};
  openers.theme = [&windows](std::string id) { windows.theme_asked = std::move(id); };
  for (app::ShowRequest& request : dialogs::open_requested(app, openers, k_more)) {
    if (request.name == "renderer-lost") {
      if (windows.renderer)
        windows.renderer->lose_for_test();
    } else {
      windows.shown.pending.push_back(std::move(request));
    }
  }
}

// The theme chosen since the last call, put into every window; only one
// that loads becomes the settings' choice.
void take_theme_asked(app::App& app, Windows& windows) {
  std::optional<std::string> id = std::exchange(windows.theme_asked, std::nullopt);
  if (!id)
    return;
  if (!windows.theme) {
    log::logger("tolvane::theme")->info("theme {}: no theme kept by these windows; nothing changed", *id);
    return;
  }
  std::vector<ImGuiContext*> contexts = windows.dialog_windows.contexts();
  contexts.push_back(windows.main().context());
  if (auto chosen = theme::choose_window_theme(*windows.theme, *id, contexts); !chosen)
    return; // logged where it failed; the look and the settings stay
  log::logger("tolvane::theme")->info("theme {}: in effect in every window", *id);
  app::keep_theme(app, std::move(*id));
  windows.main().damaged = true;
  winui::request_frame_within(std::chrono::milliseconds(0));
}

} // namespace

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

void connect_windows(app::App& app, Windows& windows) {
  // The desktop's dialogs, and the program's own picker where none answers.
  if (!std::dynamic_pointer_cast<dialogs::OwnPickerDialogs>(app.file_dialogs))
    app.file_dialogs = std::make_shared<dialogs::OwnPickerDialogs>(
        app.file_dialogs ? app.file_dialogs : platform::portal_file_dialogs(), app.wake);
  app.window_requests.set_window(true);
  if (!windows.drops)
    windows.drops = drop_targets::DropTargets::create();
  if (windows.drops)
    app.hooks.drag_files_out = [&windows](const std::vector<std::filesystem::path>& files) {
      return windows.drops->drag_out(windows.viewport(), files);
    };
}

void disconnect_windows(app::App& app) {
  // A picker's worker waiting for the own window answers as cancelled.
  if (auto own = std::dynamic_pointer_cast<dialogs::OwnPickerDialogs>(app.file_dialogs))
    own->close();
  app.window_requests.set_window(false);
  app.hooks.drag_files_out = {};
}

void app_ui_step(app::App& app, Windows& windows) {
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
    windows.viewport().bring_forward(
        main, raise->focus && !(raise->by_itself && windows.viewport().other_has_focus(main)));
  app::tray_step(app, windows.tray, main);
  open_requested(app, windows);
  windows.raises.step(windows.dialog_windows,
                      [&windows](std::string_view name) { return windows.dialog_states.is_open(name); });
  take_theme_asked(app, windows);
  if (windows.theme)
    theme::apply_to_context(*windows.theme, main.glfw());
  show_names::carry_out(app, windows.shown, windows.dialog_states, windows.main_window, &main,
                        windows.drops.get());
  options::take_theme_file(app);
  app::window_notes::note_window_shown("main");
  keep_geometry(app, windows);
  if (windows.drops)
    windows.drops->step(app, windows.viewport(), main);
  main_window::before_main_frame(app, windows.main_window, windows.viewport(), main);
  // Every native name needs its script's font while the language window is
  // open: set before any window of the pass draws.
  if (windows.dialog_states.is_open(langpick::k_language_name))
    winui::install_fonts(true);
  dialogs::DialogsFrame dialogs_frame;
  windows.viewport().frame(main, [&](viewport::NativeWindow& window) {
    body("main", [&] { main_window::draw_main_window(app, windows.main_window, window); });
    // The main window's command of this frame opens its window in it.
    open_requested(app, windows);
    dialogs_frame = dialogs::show_dialogs(app, windows.dialog_windows, windows.dialog_states);
    options::show_options(app, windows.dialog_windows, windows.dialog_states);
    // What the windows answered, applied once every window has drawn.
    for (app::AddressNext& next : app::apply_answers(app, windows.dialog_states.answers()))
      dialogs::open_after_address(app, windows.dialog_states, std::move(next));
  });
  // The main window's swap is the driver's work, where a driver that hangs
  // before the first frame hangs: the first-frame watch counts it.
  if (windows.renderer)
    windows.renderer->own_code_ends();
  windows.viewport().present(main);
  if (windows.renderer)
    windows.renderer->own_code_begins();
  windows.dialog_windows.end_pass();
  // A theme chosen during the frame (the menu's command), now that no
  // context is drawing.
  take_theme_asked(app, windows);
  if (dialogs_frame.language_closed)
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
