/*
 * Draws the crash-report window and runs it frame by frame. `make_crash_app` starts the theme and
 * a job that fills a shared report state; `crash_app_update` then sizes the window, takes in
 * waiting events and draws through `crash_app_draw` and `crash_window`. Each frame works from one
 * copy of the report state, and clicks are collected while drawing and handed to `crash::act` at
 * the end. The effects those actions use come from `desktop_effects` and have to be put into the
 * app separately, as `make_crash_app` does not set them.
 */
#include "app/crashui/crash_window.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include "app/core/app/shared_ops.hpp"
#include "app/core/desktop/clipboard.hpp"
#include "app/core/desktop/launch.hpp"
#include "app/core/health/wait_threads.hpp"
#include "app/host/fonts.hpp"
#include "app/host/frame_request.hpp"
#include "app/host/window_theme.hpp"
#include "app/host/x11_window.hpp"
#include "app/icons/window_icon.hpp"
#include "app/settings/net_config.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/check.hpp"
#include "app/winui/field_frame.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/image_painter.hpp"
#include "app/winui/multiline_box.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/rows.hpp"
#include "app/winui/scroll_pane.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_area.hpp"
#include "app/winui/window_fit.hpp"
#include "app/winui/wrap.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"
#include "platform/detached.hpp"

namespace tov::crashui {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view k_intro = "A report was saved. Sending it to the developers on GitHub helps them "
                                     "fix this; you can read everything it "
                                     "holds below first. Nothing is sent by itself: Send opens the report "
                                     "form in your browser, filled in, for you "
                                     "to check and submit.";

std::shared_ptr<spdlog::logger> logger() {
  return log::logger("tolvane::crashui");
}

// A stand-in for the program's icon when the built-in picture is missing: a
// download arrow over a tray, in the accent colour.
void paint_icon(ImDrawList& painter, winui::Rect box) {
  // The offsets are fixed for a box of 32 by 32, the size `crash_window` gives it; they do not
  // scale with another size.
  const ImU32 accent = winui::to_imgui(winui::colour(theme::Role::accent));
  const ImU32 light = winui::to_imgui(theme::Color{255, 255, 255, 255});
  painter.AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), accent, 6);
  const float cx = (box.left + box.right) / 2;
  painter.AddRectFilled(ImVec2(cx - 3, box.top + 6), ImVec2(cx + 3, box.top + 17), light);
  painter.AddTriangleFilled(ImVec2(cx - 9, box.top + 16), ImVec2(cx + 9, box.top + 16),
                            ImVec2(cx, box.top + 25), light);
  painter.AddRectFilled(ImVec2(box.left + 7, box.bottom - 5), ImVec2(box.right - 7, box.bottom - 3), light);
}

// The toolkit's body window over the whole client area, without chrome.
template <typename Draw> void body(Draw&& draw) {
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  // With no padding and no border the content begins exactly at the client area's corner, where
  // `fit_content` is told to start.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("crash-report", nullptr, flags);
  draw();
  ImGui::End();
  // Takes back both style variables pushed above; the count must follow the number of pushes.
  ImGui::PopStyleVar(2);
}

// Off-screen test runs open nothing on the desktop; what would have been
// opened is logged by its kind and length (an address may hold the report).
bool held_back(std::string_view what, std::string_view target) {
  // True means the caller must skip the action, so each effect that opens something asks here
  // first.
  if (!app::offscreen_on())
    return false;
  logger()->info("{} (off-screen, not opened): {} bytes", what, target.size());
  return true;
}

} // namespace

// The close effect keeps a reference to `app`, so bind the effects to the object the window will
// really use, and keep that object in place for as long as they can be called.
crash::CrashWindowEffects desktop_effects(CrashApp& app, std::filesystem::path program) {
  crash::CrashWindowEffects effects;
  effects.open = [](std::string_view address) {
    if (!held_back("open", address))
      launch::open_detached(address);
  };
  effects.copy_text = [](std::string_view text) { app::copy_text(text); };
  // The folder that holds the file, opened by the desktop's file manager.
  effects.reveal = [](const std::filesystem::path& file) {
    const std::string folder = file.parent_path().string();
    if (!held_back("folder", folder))
      launch::open_path_detached(folder);
  };
  // Copied now, so `app.parent` must already be set when the effects are made.
  const std::uint32_t parent = app.parent;
  effects.end_program = [parent] {
    // Process ids 0 and 1 are left out: `kill` with 0 would signal this process's own group, and 1
    // is the init process. SIGKILL cannot be caught or ignored, so it also ends a program that
    // hangs. The calling thread then waits half a second, but only if the signal could be sent, to
    // give the program time to go.
    if (parent > 1 && ::kill(pid_t(parent), SIGKILL) == 0)
      std::this_thread::sleep_for(500ms);
  };
  effects.start_program = [program = std::move(program)] {
    // Without a known program path, restarting does nothing.
    if (program.empty())
      return;
    if (held_back("restart", program.string()))
      return;
    // A failed start is only logged; nothing is reported back to the caller.
    if (auto started = platform::start_detached(program, {}); !started)
      logger()->warn("the program didn't restart: {}", started.error().message());
  };
  effects.close = [&app] { app.closed = true; };
  return effects;
}

CrashApp make_crash_app(CrashInput input, ImGuiContext& context, theme::WindowTheme& window_theme) {
  theme::start_window_theme(window_theme, {input.theme_id, input.dark_mode_support, input.always_dark},
                            context);
  CrashApp app;
  app.events = std::move(input.events);
  app.parent = input.parent;
  app.scale = input.scale;
  app.window.kind = input.kind;
  app.alive = [](std::uint32_t pid) { return app::process_alive(pid); };
  // Shared between the window and the report job, so the state lives until both have let go of it.
  // `input.wake` is moved out here; the fields read below are others.
  app.state = std::make_shared<crash::SharedReportState>(std::move(input.wake));
  // Off-screen test runs send nothing to the outside sites.
  crash::ReportJobHooks hooks =
      app::offscreen_on() ? crash::ReportJobHooks{}
                          : crash::network_hooks(input.data_dir, {}, {}, settings::current_net_config());
  // If no thread can be started the window still opens, and the failure goes to the log.
  if (auto started = crash::start_report_job(crash::ReportJob{input.context, input.data_dir, input.dump,
                                                              input.kind, app.state, std::move(hooks)});
      !started)
    logger()->warn("crash report: no thread to write it on: {}", started.error().message());
  return app;
}

namespace {

// The heading whole on its line beside the icon: in the title face, made
// smaller when the text is too long for the line (down to the dialog face's
// size), else in two lines of that size above the introduction.
void paint_heading(ImDrawList& painter, float x, float y, float right, std::string_view text,
                   theme::Color ink) {
  winui::Font font{"tahoma-bold", winui::size(theme::Size::font_title)};
  const float width = right - x;
  // The smaller of the two sizes, so a title face already below the dialog face is never made
  // larger.
  const float smallest = std::min(font.size, winui::dialog_font().size);
  while (font.size > smallest && winui::layout_text(font, text) > width)
    font.size = std::max(smallest, font.size - 0.5f);
  // Measured again, because the loop also ends at the smallest size with the text still too wide.
  if (winui::layout_text(font, text) <= width) {
    winui::paint_text(painter, font, x, y, text, ink);
    return;
  }
  const std::vector<std::string> lines = winui::two_line_split(font, text, width);
  // The two lines go 10 above and 5 below the single line's place. As `crash_window` passes its y
  // + 30, they land at 20 and 35, clear of the introduction at 50.
  for (std::size_t i = 0; i < lines.size(); ++i)
    winui::paint_text(painter, font, x, y - 10 + float(i) * 15, lines[i], ink);
}

} // namespace

void crash_window(CrashApp& app, float x, float y) {
  using winui::Rect;
  // Asked anew on every frame, so heading and buttons follow when the program ends. With no check
  // set, the program counts as ended.
  const bool alive = app.alive && app.alive(app.parent);
  // One copy for the whole frame: the job may change the shared state meanwhile, and the text,
  // status line and buttons must agree with each other.
  const crash::ReportState state = app.state ? app.state->copy() : crash::ReportState{};
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto ink = winui::colour(theme::Role::text);
  auto mirror = winui::push_mirror(i18n::is_rtl(), x, x + k_window_width);
  // Takes distances from the content's corner and gives the rectangle on the screen, mirrored for
  // right-to-left languages. A widget that mirrors its own rectangle must be given plain
  // coordinates instead, or it would be turned twice.
  auto at = [&](float left, float top, float right, float bottom) {
    return winui::on_screen({x + left, y + top, x + right, y + bottom});
  };

  ImGui::PushID("crash-icon");
  const winui::Rect icon = at(16, 16, 48, 48);
  if (const themeicons::ImageSource* program = app::program_icon_source())
    winui::DrawListPainter(painter).draw_image(*program, {icon.left, icon.top, icon.right, icon.bottom},
                                               theme::k_white);
  else
    paint_icon(painter, icon);
  ImGui::PopID();
  // Chosen again on each frame, so it changes while the window is open if the program ends or
  // answers again.
  paint_heading(painter, x + 60, y + 30, x + 604,
                i18n::tr(crash::headline(app.window.kind, alive, app.window.thawed)), ink);
  winui::paragraph(painter, x + 60, y + 50, i18n::tr(k_intro), ink, x + 604, 15);

  winui::caption(painter, x + 16, y + 118, i18n::tr("What were you doing when it happened? (optional)"), ink);
  winui::multiline_text_box(at(16, 124, 604, 182), app.window.note, "crash-what", true);

  winui::caption(painter, x + 16, y + 202, i18n::tr("The report"), ink);
  // Clicks are collected here and acted on after the last button, so that no action changes the
  // window's data halfway through a frame.
  std::vector<crash::CrashAction> actions;
  winui::draw_field_frame(painter, at(16, 208, 604, 434), winui::FieldLook::read_only);
  // Until the job has delivered the report, a muted line stands in the same frame; the rest of the
  // window is already usable.
  if (!state.report) {
    winui::paint_text(painter, winui::dialog_font(), x + 24, y + 226, i18n::tr("Reading the crash data…"),
                      winui::colour(theme::Role::text_muted));
  } else {
    // The text area mirrors its own rectangle.
    winui::text_area(ImGui::GetID("crash-report-text"), {x + 18, y + 210, x + 602, y + 432},
                     state.report->text, ink, 14);
  }

  if (auto status = crash::status_line(state, app.window.notice))
    winui::label_fit_tip(painter, x + 16, y + 452, *status, ink, x + 604, "crash-status");
  if (crash::dump_box_shown(state))
    winui::check_box(
        x + 16, y + 462, app.window.attach_dump,
        i18n::tr("Also attach the crash data (.dmp): it may hold addresses, cookies and passwords"), true);

  // The button row.
  const crash::CrashButtons buttons = crash::crash_buttons(app.window, state, alive);
  struct Shown {
    std::string_view label;
    crash::CrashAction action;
    winui::ButtonKind kind;
    bool is_default;
  };
  std::vector<winui::RowEntry> entries;
  std::vector<Shown> shown;
  // Adds to both lists at once, as the drawing loop pairs a place with its button by index alone.
  auto add = [&](std::string_view label, float nominal_x, float width, crash::CrashAction action,
                 winui::ButtonKind kind, bool is_default) {
    entries.push_back({i18n::tr(label), nominal_x, width});
    shown.push_back({i18n::tr(label), action, kind, is_default});
  };
  // Without permission to send, the button keeps its place in the row but is drawn disabled and is
  // no longer the default.
  add(buttons.send, 16, 170, crash::CrashAction::send,
      buttons.send_enabled ? winui::ButtonKind::default_ : winui::ButtonKind::disabled, buttons.send_enabled);
  add("Copy report", 192, 110, crash::CrashAction::copy,
      buttons.copy_enabled ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false);
  add("Open folder", 308, 110, crash::CrashAction::open_folder, winui::ButtonKind::normal, false);
  // Present only when `crash_buttons` offers a restart label for the current state.
  if (buttons.restart)
    add(*buttons.restart, 424, 112, crash::CrashAction::restart, winui::ButtonKind::normal, false);
  add("Close", 542, 62, crash::CrashAction::close, winui::ButtonKind::normal, false);
  // The nominal places already leave the gap of 6 passed here: Send ends at 16 + 170 = 186 and
  // Copy starts at 192, and so on until Close ends at 542 + 62 = 604, the right edge of the fields
  // above.
  const winui::RowPlaces places = winui::layout_labels(entries, 6, 16, 260);
  // Bounded by both lists, so a layout with fewer places than buttons is not read past its end.
  for (std::size_t i = 0; i < shown.size() && i < places.size(); ++i) {
    const auto [left, width] = places[i];
    auto response = winui::push_button(at(left, 500, left + width, 525), shown[i].label, shown[i].kind,
                                       shown[i].is_default);
    // A disabled button can still report a click, so its kind is checked before the action counts.
    if (response.clicked && shown[i].kind != winui::ButtonKind::disabled)
      actions.push_back(shown[i].action);
  }
  // Every action gets the same state and `alive` value the buttons were drawn from, so it matches
  // what the user saw when clicking.
  for (auto action : actions)
    crash::act(action, app.window, state, alive, app.effects);
}

void crash_app_update(CrashApp& app, viewport::Viewport& viewport, viewport::NativeWindow& window) {
  const bool dark = theme::palette_in_effect().dark;
  // Done on the first frame only, as it needs the window's toolkit context, which `make_crash_app`
  // is not given.
  if (!app.opened) {
    logger()->info("window opened: crash-report");
    theme::apply_to_toolkit(*window.context());
    app.opened = true;
  }
  // Fitted once the window's place on the screen is known, as the main
  // window is: its frame stays on the screen with it (sizes in points; the
  // window's zoom is the interface scale). A window whose monitor never
  // answers keeps the size it was made with.
  if (!app.sized) {
    // The limits are given in the window's own units, hence the scale: at 1.5 the smallest side is
    // 180. They are set again on each frame until the fit below succeeds.
    glfwSetWindowSizeLimits(window.glfw(), int(std::lround(120 * app.scale)),
                            int(std::lround(120 * app.scale)), GLFW_DONT_CARE, GLFW_DONT_CARE);
    app.sized = main_window::fit_window_to_monitor(window, {120, 120},
                                                   main_window::Size{k_window_width, k_window_height});
  }
  const std::string title(i18n::tr(k_window_title));
  // Compared on each frame so that a change of language reaches the title, while GLFW is called
  // only when the text differs.
  if (title != app.shown_title) {
    glfwSetWindowTitle(window.glfw(), title.c_str());
    app.shown_title = title;
  }
  // The title bar follows a theme change in the same way, with a call only when the value differs
  // from the one last applied.
  if (app.shown_dark != dark) {
    viewport::set_dark_title_bar(window.glfw(), dark);
    app.shown_dark = dark;
  }
  // Every event waiting; a closed queue (its senders ended) reads as empty.
  if (app.events)
    while (auto event = app.events->try_receive())
      if (std::holds_alternative<crash::RecoveredEvent>(*event) && !app.window.thawed) {
        // Nothing here clears it again, so the message is logged once; later events are still
        // taken off the queue and dropped.
        app.window.thawed = true;
        logger()->info("the watched program answers again");
      }
  // The program may end or answer again without an event: a look every
  // second.
  winui::request_frame_within(1s);
  // Drawn after the events are taken in, so a program that answers again changes the heading in
  // this same frame.
  viewport.frame(window, [&](viewport::NativeWindow&) { crash_app_draw(app); });
  viewport.present(window);
}

void crash_app_draw(CrashApp& app) {
  body([&] {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    // Fills the whole client area, not just the content's size, so no unpainted edge shows when
    // the window is larger.
    winui::fill_rect(*ImGui::GetWindowDrawList(), {0, 0, size.x, size.y}, winui::colour(theme::Role::window));
    // The window's own pane, under an identity of its own.
    static const ImGuiID pane = ImHashStr("crash-report-pane", 0, 0);
    (void)winui::fit_content({0, 0, size.x, size.y}, {k_window_width, k_window_height}, pane,
                             {app.pane, app.pane_focus}, i18n::is_rtl(), [&](float, float x, float y) {
                               // `x` and `y` are where the pane puts the content's corner, so
                               // everything in `crash_window` has to be placed relative to them.
                               crash_window(app, x, y);
                               return true;
                             });
  });
}

} // namespace tov::crashui
