/*
 * Decides whether to offer the video helpers, looks for a missing one on a worker and turns the
 * answer into a window request. The rule leaves a result slot in `app.helpers_look`; the step
 * empties it on a later pass and pushes the window, whose download the job functions start and
 * report on.
 */
#include "app/core/video/helpers_offer.hpp"

#include "app/core/app/app.hpp"
#include "app/core/video/tool_errors.hpp"
#include "app/settings/net_config.hpp"
#include "tools/helpers.hpp"
#include "tools/tools_folder.hpp"

namespace tov::app {

void helpers_offer_rule(App& app, bool language_window_open) {
  // Run every frame: nothing is looked up once the rule has nothing to do.
  if (app.headless || language_window_open || !app.settings.language_asked || app.settings.helpers_asked)
    return;
  helpers::OfferSettings asked{app.settings.language_asked, app.settings.helpers_asked};
  bool changed = false;
  const std::optional<std::filesystem::path> tools = tools::tools_dir();
  const bool due = helpers::offer_due(language_window_open, asked, changed, tools);
  // Written back whether or not a look is due; once true, it ends the rule at its first check on
  // later frames.
  app.settings.helpers_asked = asked.helpers_asked;
  if (changed)
    app.list_dirty = true; // the settings are saved with the list
  if (due) {
    ResultSlot<bool> slot;
    auto started = app.workers.start([slot, folder = *tools, wake = app.wake] {
      slot.store(helpers::helper_missing(folder));
      if (wake)
        wake();
    });
    // Kept only when the worker started: otherwise the step would wait for an answer that never
    // comes and helpers_look_running would stay true.
    if (started)
      app.helpers_look.emplace(*tools, std::move(slot));
  }
}

void helpers_offer_step(App& app) {
  if (!app.helpers_look)
    return;
  if (auto missing = app.helpers_look->second.take()) {
    // Copied out first, since the reset destroys the pair that holds the path.
    const std::filesystem::path tools = app.helpers_look->first;
    app.helpers_look.reset();
    if (*missing)
      (void)app.window_requests.push(HelpersOfferWindow{tools});
  }
}

bool helpers_look_running(const App& app) {
  return app.helpers_look.has_value();
}

OfferJobState helpers_offer_job(const helpers::HelpersOffer& offer) {
  if (!offer.job)
    return {};
  const auto& status = offer.job->status;
  // Both flags are read under one lock, so they belong to the same moment of the job.
  std::lock_guard lock(status->mutex);
  return {!status->status.finished, status->status.error.has_value()};
}

void start_helpers_job(App& app, helpers::HelpersOffer& offer) {
  if (!app.engine)
    return;
  helpers::start_job(offer, app.engine->runtime(), app.wake,
                     download::with_context(settings::current_net_config(), app.engine),
                     [](const tools::InstallError& error) { return errors::tools_message(error); });
}

} // namespace tov::app
