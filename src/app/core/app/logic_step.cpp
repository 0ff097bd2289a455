#include "app/core/app/logic_step.hpp"

#include <algorithm>
#include <thread>

#include "app/core/app/background_step.hpp"
#include "app/core/app/finished_work.hpp"
#include "app/core/app/progress.hpp"
#include "app/core/debrid/debrid_accounts.hpp"
#include "app/core/debrid/debrid_transfers.hpp"
#include "app/core/health/adapter_watch.hpp"
#include "app/core/health/memory_trim.hpp"
#include "app/core/help/update_schedule.hpp"
#include "app/core/requests/remote_control.hpp"
#include "app/core/requests/requests.hpp"
#include "app/core/rss/service.hpp"
#include "app/core/schedule/speed_split.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/core/video/helpers_offer.hpp"
#include "app/model/task.hpp"
#include "app/settings/net_config.hpp"
#include "i18n/regional.hpp"
#include "platform/allocator.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;

// The program's own requests (feeds, accounts, checks) read the proxy and DNS
// choices from the published copies; they follow the settings here.
void publish_network_choices(const App& app) {
  static const pac::ScriptStore no_scripts;
  settings::publish_network(app.settings, app.engine ? *app.engine->auto_config().scripts() : no_scripts);
}

// Dates and times everywhere follow the user's regional choice; told again
// only when the choice changes.
void publish_regional_choice(App& app) {
  if (app.published_regional == app.settings.regional)
    return;
  regional::set_format(app.settings.regional);
  app.published_regional = app.settings.regional;
}

bool any_running(const App& app) {
  return std::ranges::any_of(app.items, [](const model::Item& item) { return item.runtime.task != nullptr; });
}

} // namespace

void stop_all(App& app, std::chrono::milliseconds limit) {
  for (auto& item : app.items)
    if (item.runtime.task)
      model::task_stop(*item.runtime.task);
  auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    poll_downloads(app);
    if (!any_running(app) || std::chrono::steady_clock::now() >= until)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

StepResult app_logic_step(App& app) {
  StepResult result;
  if (app.frame_beat)
    mark_step_start(*app.frame_beat, FrameStep::logic, monotonic_ms());
  if (app.automation && take_requests(app, *app.automation) > 0)
    result.next_pass = 0ms;
  if (remote_step(app) > 0)
    result.next_pass = 0ms;
  publish_network_choices(app);
  publish_regional_choice(app);
  // The binding first: the debrid set-up follows it, and a download stopped
  // for it is seen by this pass's finished work.
  adapter_step(app);
  apply_debrid_accounts(app);
  // Before the pass that may end a transfer: its service id is kept first.
  debrid_transfers_step(app);
  if (auto wake = handle_finished_work(app))
    result.next_pass = std::min(result.next_pass, *wake);
  // After the finished work, so that what it queued is shown in this pass.
  take_queued_notices(app);
  // Pauses are answered once their tasks have ended.
  if (send_held_answers(app) > 0)
    result.next_pass = std::min(result.next_pass, std::chrono::milliseconds(50));
  speed_split_step(app);
  if (auto torrents = torrent_step(app))
    result.next_pass = std::min(result.next_pass, *torrents);
  if (auto save = rss::rss_step(app))
    result.next_pass = std::min(result.next_pass, *save);
  result.next_pass = std::min(result.next_pass, background_step(app));
  helpers_offer_step(app);
  // Window mode only: the update window is where a found release goes.
  if (!app.headless)
    if (auto update = update_step(app))
      result.next_pass = std::min(result.next_pass, *update);
  if (app.list_dirty)
    result.next_pass = std::min(result.next_pass, std::chrono::milliseconds(1000));
  if (!app.headless)
    if (auto trim = trim_step(app.memory_trim, app.hidden_in_tray, std::chrono::steady_clock::now(),
                              platform::trim_memory))
      result.next_pass = std::min(result.next_pass, *trim);
  return result;
}

} // namespace tov::app
