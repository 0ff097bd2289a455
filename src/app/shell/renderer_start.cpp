/*
 * Guards a window start against a renderer that never shows a frame. The constructor turns what
 * the last start left on disk into a failure record and a plan; attempt_starts() sets the marker
 * and the watch if the plan asks for them, and frame_done() removes the marker after the first
 * frame. A marker still there at the next start is taken as an early end. The UI thread and the
 * watch's thread share first_frame_, and flush_saves_ under a mutex.
 */
#include "app/shell/renderer_start.hpp"

#include <cstdlib>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

#include "app/core/app/shared_ops.hpp"
#include "app/core/health/renderer_records.hpp"
#include "app/core/health/renderer_restart.hpp"
#include "base/log.hpp"

namespace tov::renderer {
namespace {

auto& logger() {
  static auto instance = log::logger("tolvane::renderer");
  return instance;
}

std::optional<std::string_view> env_text(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string_view>(value) : std::nullopt;
}

} // namespace

RendererStart::RendererStart(std::span<const std::string> args, const settings::Settings& settings,
                             std::optional<std::filesystem::path> data_dir,
                             std::chrono::steady_clock::time_point started)
    : data_dir_(std::move(data_dir)), started_(started) {
  const std::string_view name = log_name(AttemptKind::opengl);
  // Handled before read_failure(), so that a failure recorded here can already count in this
  // start's plan. Removing the marker keeps the same early end from being recorded again next
  // time.
  if (start_marker_exists(data_dir_)) {
    const std::string text = fmt::format("the last start with {} ended before its first frame", name);
    logger()->warn("{}: {}; its first frame is not watched until it is chosen again", name, text);
    record_failure(data_dir_, RendererFailure::ended_early, text);
    remove_start_marker(data_dir_);
  }
  const auto failure = read_failure(data_dir_);
  if (failure) {
    logger()->info("{} failed here before ({}: {})", name, text_form(failure->kind), failure->detail);
    set_last_failure(failure->kind);
    detail_ = failure->detail;
  }
  PlanInputs inputs;
  inputs.setting = settings.renderer;
  inputs.failure_on_record = failure.has_value();
  inputs.records_kept = data_dir_.has_value();
  // An unknown name leaves override_kind unset, so the plan is made as if none had been given. A
  // known name that is not built here still enters the plan as the override; the warning tells
  // what draws instead.
  if (auto wanted = override_name(args, env_text("TOV_RENDERER"))) {
    const AttemptKind kind = parse_name(*wanted, app::offscreen_on());
    if (kind == AttemptKind::unusable)
      logger()->warn("unknown renderer {:?} (here: opengl): not used", *wanted);
    else
      inputs.override_kind = kind;
    if (kind != AttemptKind::unusable && !drawable_here(kind))
      logger()->warn("{} is not built here: drawing with {}", log_name(kind), name);
  }
  plan_ = renderer::plan(inputs);
}

// The watch's hooks hold `this`, so its thread has to end before the members are destroyed.
RendererStart::~RendererStart() {
  first_frame_.armed.store(false);
  if (watch_.joinable())
    watch_.join();
}

std::string RendererStart::label() const {
  return source_text(plan_.source, detail_);
}

std::uint64_t RendererStart::ms_since_start() const {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_)
          .count());
}

// If a watch is already running, a further call only logs. attempt_failed() joins the thread,
// after which a new watch can start.
void RendererStart::attempt_starts() {
  logger()->info("drawing with {}", log_name(AttemptKind::opengl));
  if (!plan_.watch || watch_.joinable())
    return;
  write_start_marker(data_dir_);
  // The timer is armed before the flag is set, so that whoever sees the flag finds the timer
  // ready.
  first_frame_.timer.arm();
  first_frame_.armed.store(true);
  FirstFrameWatchHooks hooks;
  hooks.seconds_since_start = [this] { return ms_since_start() / 1000; };
  hooks.report = [this](std::string reason) {
    record_failure(data_dir_, RendererFailure::no_first_frame, reason);
    // The failure is recorded under its own kind by now; a marker left behind would make the next
    // start record an early end as well.
    remove_start_marker(data_dir_);
    // From this thread the list is not touched: what the logic step handed
    // to the saver is written first.
    std::function<void()> flush;
    {
      // Copied under the lock and used after it is released, so a slow flush does not hold up
      // drawing(). It is empty if drawing() has not run yet.
      std::lock_guard lock(hooks_mutex_);
      flush = flush_saves_;
    }
    restart_with_fallback(reason, flush);
  };
  auto watch = start_first_frame_watch(first_frame_, std::move(hooks));
  if (!watch) {
    // The marker stays although nothing watches, so the next start can still notice an early end.
    first_frame_.armed.store(false);
    logger()->warn("the first frame is not watched: {}", watch.error().message());
    return;
  }
  watch_ = std::move(*watch);
}

void RendererStart::attempt_failed() {
  first_frame_.armed.store(false);
  if (watch_.joinable())
    watch_.join();
  if (plan_.watch)
    remove_start_marker(data_dir_);
}

void RendererStart::drawing(const std::string& description, std::function<void()> save_list,
                            std::function<void()> flush_saves) {
  {
    std::lock_guard lock(hooks_mutex_);
    save_list_ = std::move(save_list);
    flush_saves_ = std::move(flush_saves);
  }
  logger()->info("drawing with {}, {} ms after start ({})", description, ms_since_start(), label());
}

bool RendererStart::opengl_refused_for_test() const {
  return test_hook("TOV_TEST_NO_OPENGL");
}

void RendererStart::slow_start_for_test() const {
  const char* value = std::getenv("TOV_TEST_SLOW_START");
  if (!value || !app::offscreen_on())
    return;
  if (auto delay = parse_unsigned(value)) {
    logger()->info("testing: making the app {} ms slower", *delay);
    std::this_thread::sleep_for(std::chrono::milliseconds(*delay));
  }
}

// Once a main frame has been counted and first_frame is set, later calls return here, so the
// report is made once.
void RendererStart::frame_done(std::uint64_t main_frames) {
  if (first_frame_.first_frame.load() || main_frames < 1 || test_hook("TOV_TEST_NO_FIRST_FRAME"))
    return;
  first_frame_.first_frame.store(true);
  const auto api = first_frame_.timer.working_time();
  first_frame_.timer.freeze();
  const std::string api_part =
      api ? fmt::format(" ({} ms of it counted for the API)",
                        std::chrono::duration_cast<std::chrono::milliseconds>(*api).count())
          : std::string();
  // The marker goes first: whoever reads the line finds it gone.
  remove_start_marker(data_dir_);
  logger()->info("first frame drawn, {} ms after start{}", ms_since_start(), api_part);
}

void RendererStart::lose_for_test() {
  if (!app::offscreen_on())
    return;
  const auto now = std::time(nullptr);
  // std::time() returns -1 on failure, which would become a huge unsigned number, so 0 is passed
  // instead. Without a verdict there is no restart.
  auto verdict = note_device_loss(data_dir_, LossReason::destroyed, true, "the test destroyed the device",
                                  now > 0 ? static_cast<std::uint64_t>(now) : 0);
  if (!verdict)
    return;
  // On the UI thread, between frames: the list itself can be saved.
  restart_with_fallback(verdict->reason, save_list_);
}

} // namespace tov::renderer
