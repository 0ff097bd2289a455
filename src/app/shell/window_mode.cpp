#include "app/shell/window_mode.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>

#include <fmt/format.h>

#include "app/core/app/app.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/engine_settings.hpp"
#include "app/core/app/logic_step.hpp"
#include "app/core/app/shared_ops.hpp"
#include "app/core/app/zoom.hpp"
#include "app/core/desktop/session_entries.hpp"
#include "app/core/health/crash_link.hpp"
#include "app/core/health/crash_log.hpp"
#include "app/core/health/unlisted_downloads.hpp"
#include "app/core/help/apply_update.hpp"
#include "app/crashui/report_mode.hpp"
#include "app/dialogs/add_torrent/add_torrent.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/host/frame_request.hpp"
#include "app/host/input_glue.hpp"
#include "app/host/loop_waker.hpp"
#include "app/host/lost_display.hpp"
#include "app/host/viewport.hpp"
#include "app/host/window_notes.hpp"
#include "app/host/window_options.hpp"
#include "app/host/window_theme.hpp"
#include "app/icons/folder_set.hpp"
#include "app/icons/window_icon.hpp"
#include "app/mainwin/main_window.hpp"
#include "app/secrets/sign_in_store.hpp"
#include "app/shell/desktop_services.hpp"
#include "app/shell/frame_step.hpp"
#include "app/shell/handover.hpp"
#include "app/shell/headless.hpp"
#include "app/shell/message_window.hpp"
#include "app/shell/renderer_start.hpp"
#include "app/shell/window_geometry.hpp"
#include "app/store/leftovers.hpp"
#include "app/store/load_note.hpp"
#include "app/store/update_leftovers.hpp"
#include "app/store/write.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/access_bridge.hpp"
#include "app/winui/keys.hpp"
#include "base/log.hpp"
#include "base/runtime.hpp"
#include "base/thread.hpp"
#include "base/version.hpp"
#include "crash/logging.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "ipc/datadir.hpp"
#include "ipc/queue.hpp"
#include "ipc/server.hpp"
#include "platform/appearance.hpp"
#include "platform/running_marker.hpp"
#include "platform/spawn.hpp"
#include "platform/stop_signals.hpp"
#include "platform/x_clipboard.hpp"

namespace tov::window_mode {
namespace {

// How long the loop waits for input: the logic step's next pass (2 s when
// nothing moves, the scheduler's tick), sooner when a widget asked for a
// frame (an arrow repeating while held, a caret blinking).
std::chrono::milliseconds next_wait(std::chrono::milliseconds next_pass) {
  using namespace std::chrono_literals;
  const auto limit = std::clamp(next_pass, 16ms, 2000ms);
  if (auto wanted = winui::take_frame_request())
    return std::clamp(*wanted, 1ms, limit);
  return limit;
}

using namespace std::chrono_literals;

constexpr std::string_view k_title = version::k_named;
// A clipboard owner that has not answered by then is taken as holding no text.
constexpr auto k_clipboard_wait = 2s;

viewport::WindowSpec main_window_spec(const settings::Settings& settings) {
  viewport::WindowSpec spec =
      window_geometry::main_window_spec(settings, main_window::interface_scale(settings.interface_size),
                                        window_geometry::this_run(), window_geometry::point_on_a_monitor);
  spec.title = std::string(k_title);
  // The application's id: the desktop groups its windows and finds its
  // entry by it (WM_CLASS).
  spec.app_id = "tolvane";
  spec.icon = app::window_icon();
  // Off-screen runs: no window of the program takes the focus, this one
  // included.
  return main_window::clone_window_options(spec);
}

// The last save when the program is about to end without its teardown: the
// display went away (the windowing layer ends the process from inside its
// next call), or the renderer was lost and the program starts again.
void save_now(app::App& app, std::string_view why) {
  if (!app.list_path)
    return;
  app.saver->wait_idle_for(1s);
  if (auto bytes = app::list_bytes(app)) {
    if (auto written = store::write_list_file(*app.list_path, *bytes); !written)
      log::logger("tolvane::app")->warn("the list could not be saved: {}", written.error().message());
    else
      log::logger("tolvane::app")->warn("{}: the list is saved", why);
  }
}

// Takes "--data DIR" (or "--data=DIR") out of the arguments, the first one
// naming the folder, so that the hand-over never reads the folder as an
// address or a .torrent file. Without it the folder rule applies as it is.
void take_data_option(std::vector<std::string>& args) {
  if (auto data = headless::option(args, "data", "TOV_DATA_DIR"))
    ipc::data_dir_override.set(std::filesystem::path(*data));
  for (auto it = args.begin(); it != args.end();) {
    if (*it == "--data")
      it = args.erase(it, std::next(it, std::min<std::ptrdiff_t>(2, args.end() - it)));
    else if (it->starts_with("--data="))
      it = args.erase(it);
    else
      ++it;
  }
}

} // namespace

int run(std::vector<std::string> args) {
  const auto process_start = std::chrono::steady_clock::now();
  // The copy started as the crash monitor of a window start.
  if (auto monitor = crashui::read_monitor_args(args)) {
    auto done = crashui::run_report_mode(*monitor);
    if (!done) {
      std::fputs(fmt::format("Error: {}\n", done.error().message()).c_str(), stderr);
      return 1;
    }
    return 0;
  }
  // The data folder given on the command line is the one every later step
  // (the hand-over, the lock, the list, the log, the crash monitor) uses.
  take_data_option(args);
  // Before anything that can panic: a panic leaves its trace in the data
  // folder from here on.
  app::crash_log::install();
  auto decision = handover::decide(args, handover::real_hooks());
  if (std::holds_alternative<handover::EndStart>(decision))
    return 0;
  if (auto* not_taken = std::get_if<handover::NotTaken>(&decision)) {
    std::fputs(fmt::format("Error: {}\n", not_taken->reason).c_str(), stderr);
    return 1;
  }
  if (auto* unusable = std::get_if<handover::FolderUnusable>(&decision)) {
    const auto folder = ipc::data_dir();
    const std::string folder_text = folder ? folder->string() : std::string();
    std::fputs(
        fmt::format("Error: the data folder {} can't be used: {}\n", folder_text, unusable->reason).c_str(),
        stderr);
    // Started from the desktop, the user sees no standard error: the same
    // words in a window, where one can be opened.
    (void)message_window::show_error(
        "Kestrun Download Manager",
        i18n::format_named(i18n::tr("The data folder {folder} can't be used: {reason}"),
                           {{"folder", folder_text}, {"reason", unusable->reason}}),
        folder);
    return 1;
  }
  auto running = std::get<handover::Running>(std::move(decision));
  // Held until the process ends.
  const platform::UniqueFd running_marker = platform::mark_running(platform::running_marker_path());
  auto data_dir = ipc::data_dir();

  auto queue = ipc::make_automation_queue();
  if (running.request)
    (void)ipc::queue_send(queue.sender, ipc::QueuedRequest{*running.request, std::nullopt});
  auto waker = std::make_shared<viewport::LoopWaker>();
  std::function<void()> wake = [waker] { (*waker)(); };
  // A session's end or Ctrl-C ends the program as its Exit does.
  auto stop_signals = platform::StopSignals::install(wake);
  if (!stop_signals)
    log::logger("tolvane")->warn("SIGTERM, SIGINT and SIGHUP end the program at once: {}",
                                 stop_signals.error().message());
  auto stop_requested = [&stop_signals] { return stop_signals && (*stop_signals)->requested(); };

  std::unique_ptr<ipc::ChannelServer> channel;
  if (data_dir) {
    if (auto started = ipc::ChannelServer::start(*data_dir, queue.sender, wake))
      channel = std::move(*started);
  }
  auto runtime = Runtime::create();
  if (!runtime) {
    std::fputs(fmt::format("Error: the runtime could not start: {}\n", runtime.error().message()).c_str(),
               stderr);
    std::abort();
  }
  // Logging first: what loading the list finds must reach the log.
  if (data_dir) {
    crash::init_logging(*data_dir, "tov");
    log::logger("tolvane")->info("Kestrun Download Manager {} ({}) starting", version::k_number,
                                 version::k_commit);
    // Under the instance lock the hand-over holds: no other instance can be
    // saving now.
    store::remove_stale_temp_files(*data_dir);
    // What an update run by this program made, and only that; after the
    // logging starts, so that what it removes or cannot remove is in the log.
    store::remove_update_leftovers(store::update_record_path(*data_dir), update::leftover_places(*data_dir));
  }
  store::NotedList loaded = store::load_list_noting();
  store::DownloadList list = std::move(loaded.list);
  const std::vector<store::LoadNote> list_notes = std::move(loaded.notes);
  std::optional<std::string> last_run;
  std::unique_ptr<app::crash_link::CrashWatch> crash_watch;
  if (data_dir) {
    last_run = app::crash_link::take_last_run_notice(*data_dir);
    if (last_run)
      log::logger("tolvane::crash")->warn("{}", *last_run);
    crash_watch =
        app::crash_link::CrashWatch::begin(*data_dir, app::crash_link::session_facts(list.settings));
  }
  // Sign-ins still kept in plain form reach their stored form before the
  // window opens.
  (void)secrets::settings_for_saving(list.settings);
  auto log = log::logger("tolvane::renderer");
  renderer::RendererStart renderer_start(args, list.settings, data_dir, process_start);

  renderer_start.attempt_starts();
  auto viewport = viewport::Viewport::create(winui::setup_new_context);
  if (viewport && renderer_start.opengl_refused_for_test())
    (*viewport)->ask_for_what_no_driver_offers();
  if (!viewport) {
    log->warn("{} didn't start: {}", "OpenGL", viewport::error_text(viewport.error()));
    renderer_start.attempt_failed();
    std::fputs(fmt::format("Error: {}\n", viewport::error_text(viewport.error())).c_str(), stderr);
    (*runtime)->stop();
    return 1;
  }
  // Started with the session, the window waits hidden for the notification
  // area (tray_step.hpp).
  const bool start_hidden = running.request && running.request->startup;
  viewport::WindowSpec spec = main_window_spec(list.settings);
  spec.visible = !start_hidden;
  auto main_window = (*viewport)->open(spec);
  if (!main_window) {
    log->warn("{} didn't start: {}", "OpenGL", viewport::error_text(main_window.error()));
    renderer_start.attempt_failed();
    std::fputs(fmt::format("Error: {}\n", viewport::error_text(main_window.error())).c_str(), stderr);
    viewport->reset();
    (*runtime)->stop();
    return 1;
  }
  // Making the application object does not count as the renderer's time.
  renderer_start.own_code_begins();
  theme::WindowTheme window_theme;
  window_theme.desktop = platform::desktop_appearance();
  window_theme.sources =
      theme::theme_sources(data_dir, window_theme.desktop.get(), themeicons::register_icon_set);
  window_theme.sources.wake = wake;
  theme::start_window_theme(window_theme, frame_step::theme_settings(list.settings),
                            *(*main_window)->context());
  waker->set_live(true);

  auto engine = download::EngineContext::create(**runtime, app::engine_parts());
  if (!engine) {
    std::fputs(fmt::format("Error: the engine could not start: {}\n", engine.error().message()).c_str(),
               stderr);
    waker->set_live(false);
    viewport->reset();
    (*runtime)->stop();
    return 1;
  }
  auto start = app::program_start(std::move(*engine), std::move(list), wake, std::move(queue.receiver));
  if (start_hidden) {
    log::logger("tolvane")->info("started with the session: hidden");
    start.visibility = app::StartVisibility::hidden;
  }
  renderer_start.slow_start_for_test();
  auto made = app::app_new(std::move(start));
  if (!made) {
    std::fputs(fmt::format("Error: {}\n", made.error().message()).c_str(), stderr);
    waker->set_live(false);
    viewport->reset();
    (*runtime)->stop();
    return 1;
  }
  auto app = std::move(*made);
  const auto [driver_renderer, driver_version] = (*viewport)->driver_strings(**main_window);
  const std::string drawing_with =
      renderer::in_use_description(renderer::AttemptKind::opengl, driver_renderer, driver_version);
  renderer_start.drawing(
      drawing_with, [&app] { save_now(*app, "the renderer was lost"); },
      [saver = app->saver] { (void)saver->wait_idle_for(1s); });
  if (crash_watch) {
    crash_watch->attach(*app);
    crash_watch->note_renderer(fmt::format("{} \u2014 {}", drawing_with, renderer_start.label()));
  }
  if (last_run)
    show_notice(*app, app::Notice{std::string(k_title), *last_run});
  for (const store::LoadNote& note : list_notes)
    app->queued_notices->queue_notice(
        app::Notice{std::string(k_title), store::note_text(note, store::Language::translated)});
  if (auto unlisted = app::unlisted_downloads_notice(*app))
    app->queued_notices->queue_notice(app::Notice{std::string(k_title), std::move(*unlisted)});

  // Idle, the loop runs the logic step about once a second; a frame that
  // paints what the windows show already is then not rendered again.
  (*viewport)->skip_unchanged_frames(true);
  frame_step::Windows windows(**viewport, **main_window);
  windows.theme = &window_theme;
  windows.renderer = &renderer_start;
  frame_step::connect_windows(*app, windows);
  app::ask_language_at_first_start(*app);
  app::connect_desktop_entries(*app);
  main_window::connect_list(*app, windows.main_window);
  // The crash context names the windows of the last complete frame.
  app->desktop.ui_state = [&app] {
    const auto& shown = app::window_notes::shown_windows();
    return std::pair<std::vector<std::string>, std::optional<float>>{{shown.begin(), shown.end()},
                                                                     app->interface_zoom};
  };
  // The clipboard watch reads the desktop's clipboard on a worker, over a
  // connection of its own; off-screen runs leave the user's clipboard alone.
  if (!app::offscreen_on())
    app->desktop.read_clipboard = [] { return platform::read_clipboard_text(k_clipboard_wait); };
  // The display going away (a logout) is an ordinary end: the list is
  // saved, the crash monitor is told, and the program ends with 0. Nothing
  // more can be drawn, and Xlib ends the process when the hook returns.
  set_lost_display_hook([&app, &crash_watch] {
    save_now(*app, "the display was lost");
    if (crash_watch)
      crash_watch->finish();
    const auto logger = log::logger("tolvane");
    logger->info("the display was lost: closing");
    logger->flush();
    std::_Exit(0);
  });
  desktop_services::connect(*app);

  // Screen readers: the accessibility bus is looked up off the UI thread.
  std::promise<std::unique_ptr<access_bridge::Bridge>> bridge_made;
  auto bridge_start = bridge_made.get_future();
  auto bridge_thread =
      start_thread({.name = {}, .stack_bytes = k_default_stack}, [made = std::move(bridge_made)]() mutable {
        made.set_value(access_bridge::start_on_desktop(std::string(k_title)));
      });
  if (!bridge_thread) {
    log::logger("tolvane::access")
        ->warn("screen readers cannot read the windows: {}", bridge_thread.error().message());
    bridge_start = {};
  }
  std::unique_ptr<access_bridge::Bridge> bridge;

  std::uint64_t events_seen = viewport::input_events();
  // From here the program's own code is the loop's steps alone.
  renderer_start.own_code_ends();
  while (true) {
    if (bridge_start.valid() && bridge_start.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      bridge = bridge_start.get();
      app->assistive_tech = bridge != nullptr;
    }
    renderer_start.own_code_begins();
    auto step = app::app_logic_step(*app);
    if (crash_watch)
      crash_watch->ui_step_starts();
    if (bridge)
      access_bridge::deliver_requests(*bridge, **viewport);
    frame_step::app_ui_step(*app, windows);
    renderer_start.own_code_ends();
    if (bridge)
      access_bridge::publish_windows(*bridge, **viewport);
    if (crash_watch)
      crash_watch->step_ends();
    if (app->exit_requested || app->close_requested)
      break;
    if (stop_requested()) {
      log::logger("tolvane")->info("signal {}: closing", (*stop_signals)->signal());
      break;
    }
    // Input since the last frame: draw again at once, so what it changed
    // (a closed dialog, a released button) shows without a wait.
    const std::uint64_t events = viewport::input_events();
    const bool input = events != events_seen;
    events_seen = events;
    if (input)
      (*viewport)->poll();
    else
      (*viewport)->wait(next_wait(step.next_pass));
  }

  if (crash_watch)
    crash_watch->finish();
  bridge.reset();
  set_lost_display_hook({});
  // What the new-download window still holds goes into the list, which is saved next.
  dialogs::keep_unanswered_adds(*app, windows.dialog_states);
  // The open-torrent window holds the engine's context: it ends with the
  // App, before the runtime stops, not with the windows after it.
  windows.dialog_states.close(dialogs::k_add_torrent_name);
  frame_step::disconnect_windows(*app);
  // The icon goes before the last save, which may take a moment.
  app::tray_close(*app, windows.tray);
  windows.renderer = nullptr;
  main_window::disconnect_list(*app);
  app->desktop.ui_state = {};
  app->desktop.read_clipboard = {};
  app::stop_all(*app);
  app::app_teardown(std::move(app));
  waker->set_live(false);
  windows.dialog_windows.close_all();
  viewport->reset();
  if (channel)
    channel.reset();
  (*runtime)->stop();
  return 0;
}

} // namespace tov::window_mode
