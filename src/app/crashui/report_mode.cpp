#include "app/crashui/report_mode.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include <unistd.h>

#include "app/core/app/shared_ops.hpp"
#include "app/core/app/zoom.hpp"
#include "app/core/health/renderer_plan.hpp"
#include "app/core/health/renderer_records.hpp"
#include "app/core/health/wait_threads.hpp"
#include "app/host/frame_request.hpp"
#include "app/host/loop_waker.hpp"
#include "app/host/viewport.hpp"
#include "app/host/window_options.hpp"
#include "app/host/window_theme.hpp"
#include "app/icons/folder_set.hpp"
#include "app/icons/window_icon.hpp"
#include "app/settings/net_config.hpp"
#include "app/store/list_file.hpp"
#include "app/store/load.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/keys.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"
#include "crash/logging.hpp"
#include "crash/report.hpp"
#include "engine/pac/pac_store.hpp"
#include "i18n/i18n.hpp"
#include "platform/appearance.hpp"
#include "platform/spawn.hpp"

namespace tov::crashui {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<spdlog::logger> monitor_logger() {
  return log::logger("tov_crash::monitor");
}

std::optional<std::uint32_t> read_pid(std::string_view text) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// The settings of the watched program's list, read as the program's start
// reads them (what does not read comes from the backups, else the defaults),
// but with every file left as it is: a frozen program still runs, and the
// next start tells the user what it finds.
settings::Settings stored_settings(const std::filesystem::path& data_dir) {
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return store::load_list_file(data_dir / store::k_list_file_name, now.count(), store::LoadFiles::leave)
      .settings;
}

// The report, written without the window that would have had it written.
void write_without_window(const ReportWanted& wanted, const std::filesystem::path& data_dir) {
  auto report = crash::write_report(wanted.dump, wanted.kind, wanted.context, data_dir,
                                    crash::symbol_folders(data_dir, wanted.context));
  monitor_logger()->warn("crash monitor: the report window didn't open; the report is {}",
                         report.report_path.string());
}

// The loop's wait: as soon as a frame is asked for; for a few frames after
// an event, a tenth of a second (a click's release can come in the same wake
// as its press and is seen only in the frame after it); else until an event
// comes (input, or the report job's wake), a minute at the most.
std::chrono::milliseconds next_wait(int settling) {
  if (auto wanted = winui::take_frame_request())
    return std::clamp(*wanted, 1ms, 1000ms);
  return settling > 0 ? 100ms : 60'000ms;
}

// Why this renderer draws, as the window program's start would say it: the
// setting, the testing override, or a failure the window program recorded.
// Nothing is recorded or removed here.
std::string renderer_label(const settings::Settings& settings, const std::filesystem::path& data_dir) {
  renderer::PlanInputs inputs;
  inputs.setting = settings.renderer;
  const char* wanted = std::getenv("TOV_RENDERER");
  if (auto name =
          renderer::override_name({}, wanted ? std::optional<std::string_view>(wanted) : std::nullopt))
    if (auto kind = renderer::parse_name(*name, app::offscreen_on()); kind != renderer::AttemptKind::unusable)
      inputs.override_kind = kind;
  const std::optional<std::filesystem::path> folder = data_dir;
  const auto failure = renderer::read_failure(folder);
  inputs.failure_on_record = failure || renderer::start_marker_exists(folder);
  return renderer::source_text(renderer::plan(inputs).source, failure ? failure->detail : std::string());
}

// `started_at`: the mode's start, the process's own.
Result<void> show_report(ReportWanted wanted, app::Receiver<ModeEvent> events, const MonitorArgs& args,
                         std::chrono::steady_clock::time_point started_at) {
  monitor_logger()->warn("crash monitor: {} report", crash::kind_name(wanted.kind));
  const settings::Settings settings = stored_settings(args.data_dir);
  // The stored language; without one the language the environment asks for
  // (English when it names none we have).
  i18n::set_language(settings.language ? std::optional<std::string_view>(*settings.language) : std::nullopt);
  // The symbols download goes out as the program's own requests do: through
  // the stored proxy, DNS and adapter choices.
  const pac::ScriptStore no_scripts;
  settings::publish_network(settings, no_scripts);

  auto viewport = viewport::Viewport::create(winui::setup_new_context);
  if (viewport && renderer::test_hook("TOV_TEST_NO_OPENGL"))
    (*viewport)->ask_for_what_no_driver_offers();
  if (!viewport) {
    write_without_window(wanted, args.data_dir);
    return std::unexpected(Error(std::string(viewport::error_text(viewport.error()))));
  }
  // The settings' interface size: the content is drawn at that zoom, in a
  // window as many times larger.
  const float scale = main_window::interface_scale(settings.interface_size);
  (*viewport)->set_zoom(scale);
  viewport::WindowSpec spec;
  spec.title = std::string(i18n::tr(k_window_title));
  spec.width = int(std::lround(k_window_width * scale));
  spec.height = int(std::lround(k_window_height * scale));
  spec.min_width = 120;
  spec.min_height = 120;
  spec.app_id = "tolvane-crash";
  spec.icon = app::window_icon();
  // As the main window's: off-screen runs take no focus and no taskbar button.
  spec = main_window::clone_window_options(spec);
  if (app::offscreen_on()) {
    auto [x, y] = app::offscreen_position();
    spec.position = std::pair{int(x), int(y)};
  }
  auto renderer = log::logger("tolvane::renderer");
  renderer->info("drawing with {}", "OpenGL");
  auto window = (*viewport)->open(std::move(spec));
  if (!window) {
    renderer->warn("{} didn't start: {}", "OpenGL", viewport::error_text(window.error()));
    write_without_window(wanted, args.data_dir);
    return std::unexpected(Error(std::string(viewport::error_text(window.error()))));
  }

  theme::WindowTheme window_theme;
  window_theme.desktop = platform::desktop_appearance();
  window_theme.sources =
      theme::theme_sources(args.data_dir, window_theme.desktop.get(), themeicons::register_icon_set);
  auto waker = std::make_shared<viewport::LoopWaker>();
  waker->set_live(true);
  CrashInput input{std::move(events),
                   std::move(wanted.context),
                   std::move(wanted.dump),
                   args.data_dir,
                   args.parent,
                   wanted.kind,
                   [waker] { (*waker)(); },
                   settings.theme,
                   settings.dark_mode_support,
                   settings.always_dark,
                   scale};
  const theme::ThemeSettings look{settings.theme, settings.dark_mode_support, settings.always_dark};
  CrashApp crash_app = make_crash_app(std::move(input), *(*window)->context(), window_theme);
  const auto [driver_renderer, driver_version] = (*viewport)->driver_strings(**window);
  renderer->info(
      "drawing with {}, {} ms after start ({})",
      renderer::in_use_description(renderer::AttemptKind::opengl, driver_renderer, driver_version),
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_at)
          .count(),
      renderer_label(settings, args.data_dir));
  auto program = platform::own_program_resolved();
  crash_app.effects = desktop_effects(crash_app, program ? *program : std::filesystem::path());

  // A frame that paints what the window shows already is not rendered again
  // (with a software renderer each frame costs a tenth of a second).
  (*viewport)->skip_unchanged_frames(true);
  int settling = 3; // frames still drawn soon after the last event
  while (!crash_app.closed && !(*window)->close_requested()) {
    ImGuiContext* const contexts[] = {(*window)->context()};
    if (theme::refresh_window_theme(window_theme, look, contexts, std::chrono::steady_clock::now()))
      (*window)->damaged = true;
    crash_app_update(crash_app, **viewport, **window);
    if (crash_app.closed)
      break;
    const std::chrono::milliseconds limit = next_wait(settling);
    const auto before = std::chrono::steady_clock::now();
    (*viewport)->wait(limit);
    if (std::chrono::steady_clock::now() - before < limit)
      settling = 3;
    else if (settling > 0)
      --settling;
  }
  monitor_logger()->info("crash report window closed");
  waker->set_live(false);
  viewport->reset();
  return {};
}

} // namespace

std::optional<MonitorArgs> read_monitor_args(std::span<const std::string> args) {
  auto after = [&](std::string_view name) -> std::optional<std::string> {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == name)
        return args[i + 1];
    return std::nullopt;
  };
  auto socket = after("--crash-monitor");
  auto data = after("--data");
  auto parent = after("--parent");
  if (!socket || !data || !parent)
    return std::nullopt;
  auto pid = read_pid(*parent);
  if (!pid)
    return std::nullopt;
  return MonitorArgs{*socket, *data, *pid};
}

bool process_alive(std::uint32_t pid) {
  return app::process_alive(pid);
}

void watch_parent(std::uint32_t pid, app::Sender<ModeEvent> events, WatchDelays delays) {
  do
    std::this_thread::sleep_for(delays.every);
  while (process_alive(pid));
  std::this_thread::sleep_for(delays.after_end);
  events.send(crash::ClientGone{{}, true});
}

std::optional<ReportWanted> wait_for_report(app::Receiver<ModeEvent>& events,
                                            const std::filesystem::path& data_dir) {
  while (auto event = events.receive()) {
    if (auto* written = std::get_if<crash::DumpWritten>(&*event))
      return ReportWanted{std::move(written->context), std::move(written->path), written->kind};
    if (auto* failed = std::get_if<crash::DumpFailed>(&*event)) {
      monitor_logger()->error("crash monitor: no dump ({})", failed->error);
      return ReportWanted{std::move(failed->context), std::nullopt, failed->kind};
    }
    if (auto* server = std::get_if<ServerFailed>(&*event)) {
      monitor_logger()->error("crash monitor: {}", server->error);
      return std::nullopt;
    }
    if (auto* gone = std::get_if<crash::ClientGone>(&*event)) {
      // A normal close, or a program that never introduced itself, leaves
      // nothing behind.
      if (gone->closing || !gone->context.session)
        return std::nullopt;
      auto report = crash::write_report(std::nullopt, crash::CrashKind::exit, gone->context, data_dir, {});
      monitor_logger()->warn("TOV ended unexpectedly: {}", report.report_path.string());
      return std::nullopt;
    }
    // A thaw before any report changes nothing.
  }
  return std::nullopt;
}

Result<void> start_monitor_threads(crash::MonitorOptions options, app::Sender<ModeEvent> events,
                                   std::uint32_t parent) {
  // Both are workers: unnamed, with the workers' stack, let go.
  auto server = tov::start_thread({}, [options = std::move(options), events]() mutable {
    auto served = crash::run_monitor(options, [&events](crash::MonitorEvent event) {
      std::visit([&](auto&& value) { events.send(ModeEvent(std::move(value))); }, std::move(event));
    });
    if (!served)
      events.send(ServerFailed{served.error().message()});
  });
  if (!server)
    return std::unexpected(server.error());
  server->detach();
  auto watch = tov::start_thread(
      {}, [parent, events = std::move(events)]() mutable { watch_parent(parent, std::move(events)); });
  if (!watch)
    return std::unexpected(watch.error());
  watch->detach();
  return {};
}

Result<void> run_report_mode(const MonitorArgs& args) {
  const auto started_at = std::chrono::steady_clock::now();
  crash::init_logging(args.data_dir, "monitor");
  monitor_logger()->info("crash monitor (process {}) for {}", ::getpid(), args.parent);
  auto channel = app::make_channel<ModeEvent>();
  app::Sender<ModeEvent> sender = std::move(channel.first);
  app::Receiver<ModeEvent> receiver = std::move(channel.second);
  crash::MonitorOptions options;
  options.socket = args.socket;
  options.data_dir = args.data_dir;
  options.parent = pid_t(args.parent);
  if (auto started = start_monitor_threads(options, std::move(sender), args.parent); !started)
    return std::unexpected(
        Error(fmt::format("the crash monitor's threads didn't start: {}", started.error().message())));
  auto wanted = wait_for_report(receiver, args.data_dir);
  if (!wanted)
    return {};
  return show_report(std::move(*wanted), std::move(receiver), args, started_at);
}

} // namespace tov::crashui
