/*
 * Runs three periodic steps that return at once when there is nothing due, so they can be called
 * on each pass. The clipboard step starts a read on a worker and collects it on a later call,
 * handing a newly copied address to the request handler. The taskbar and crash context steps
 * compute a value, compare it with the one last delivered and pass on only a change.
 */
#include "app/core/desktop/desktop_watch.hpp"

#include <algorithm>
#include <cmath>

#include "app/core/actions/address_list.hpp"
#include "app/core/app/app.hpp"
#include "app/core/requests/requests.hpp"
#include "base/json_writer.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"
#include "engine/download/content_disposition.hpp"
#include "engine/download/job.hpp"
#include "ipc/browsers.hpp"
#include "ipc/envelope.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t k_kind_app_state = 10;

// The taskbar's last state on this thread: not set yet, none, or a value.
thread_local std::optional<std::optional<int>> t_taskbar_shown;

// The new text is stored before any check, so a text that is turned down is not looked at again
// while it stays. An empty clipboard is stored as a read that found nothing, so copying the same
// address after it counts as new.
void act_on_clipboard(App& app, std::optional<std::string> text) {
  std::optional<std::string> now;
  if (text)
    now = std::string(text::trim(*text));
  auto previous = std::exchange(app.clipboard.last, now);
  // The first read after switching on only learns what is there.
  if (!previous || !now || *previous == now || app::holds_several_addresses(*now))
    return;
  auto address = url::Url::parse(*now);
  if (!address || !download::scheme_supported(*address))
    return;
  if (!browsers::wanted_type(app.settings.auto_types,
                             naming::content_disposition_name(std::nullopt, *address)))
    return;
  ipc::Envelope request;
  request.url = *now;
  handle_envelope(app, std::move(request));
}

} // namespace

std::optional<std::chrono::milliseconds> clipboard_step(App& app) {
  if (!app.settings.clipboard_autostart) {
    // Forgetting the last text makes the next switching on learn afresh instead of adding what was
    // copied meanwhile.
    app.clipboard.last.reset();
    return std::nullopt;
  }
  if (!app.desktop.read_clipboard)
    return std::nullopt;
  // While a read is pending no second one starts, so a clipboard owner that is slow to answer ties
  // up one worker at most.
  if (app.clipboard.read) {
    auto value = app.clipboard.read->take();
    if (!value)
      return 1s;
    app.clipboard.read.reset();
    act_on_clipboard(app, std::move(*value));
    return 1s;
  }
  auto now = std::chrono::steady_clock::now();
  if (app.clipboard.started_at && now - *app.clipboard.started_at < 1s)
    return 1s;
  // Set before the worker is asked for, so a refused start also waits a second before the next
  // try.
  app.clipboard.started_at = now;
  auto slot = new_result_slot<std::optional<std::string>>();
  // The logic step looks at the slot on its next pass: no repaint.
  if (app.workers.start([slot, read = app.desktop.read_clipboard] { slot.store(read()); },
                        {.name = "clipboard read"}))
    app.clipboard.read = std::move(slot);
  return 1s;
}

std::optional<int> taskbar_value(const App& app) {
  std::uint64_t total = 0, done = 0;
  for (const auto& item : app.items) {
    if (!item.runtime.task || !item.size)
      continue;
    // With 300 of 1000 bytes and 500 of 500, the sums are 800 of 1500 and the value is 533. The
    // cap keeps a download that ran past its stated size from hiding what the others lack.
    total += *item.size;
    done += std::min(item.downloaded, *item.size);
  }
  if (total == 0)
    return std::nullopt;
  double share = std::min(double(done) / double(total), 1.0);
  return std::clamp(int(std::lround(share * 1000)), 0, 1000);
}

void taskbar_step(App& app) {
  if (!app.desktop.set_taskbar_progress)
    return;
  auto value = taskbar_value(app);
  if (t_taskbar_shown && *t_taskbar_shown == value)
    return;
  // Remembered only when the hook succeeded, so a window not found is tried again with the same
  // value.
  if (app.desktop.set_taskbar_progress(value))
    t_taskbar_shown = value;
}

std::string app_state_json(const AppState& state) {
  // Window names are the program's own ASCII words: writing cannot fail.
  return json::write(state, json::Style::compact).value_or("");
}

void crash_context_step(App& app) {
  auto now = std::chrono::steady_clock::now();
  if (app.context_sent_at && now - *app.context_sent_at <= 2s)
    return;
  app.context_sent_at = now;
  AppState state;
  state.downloads = app.items.size();
  state.running = std::uint64_t(
      std::ranges::count_if(app.items, [](const auto& item) { return item.runtime.task != nullptr; }));
  state.queues = app.queues.size();
  auto [windows, scale] = app.desktop.ui_state ? app.desktop.ui_state()
                                               : std::pair<std::vector<std::string>, std::optional<float>>{};
  // Sorted so that the same windows in another order do not count as a change.
  std::ranges::sort(windows);
  state.windows = std::move(windows);
  // A NaN never equals itself and would make each state look changed.
  if (scale && std::isfinite(*scale))
    state.scale = double(*scale);
  if (!app.crash_context)
    return;
  // Held over the comparison, the send and the update, so that `last_sent` matches what went out
  // last.
  std::lock_guard lock(app.crash_context->mutex);
  if (app.crash_context->last_sent == state)
    return;
  if (app.crash_context->send)
    app.crash_context->send(k_kind_app_state, app_state_json(state));
  app.crash_context->last_sent = std::move(state);
}

} // namespace tov::app
