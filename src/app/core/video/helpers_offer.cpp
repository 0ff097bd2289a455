#include "app/core/video/helpers_offer.hpp"

#include "app/core/app/app.hpp"
#include "app/core/video/tool_errors.hpp"
#include "app/settings/net_config.hpp"
#include "tools/helpers.hpp"
#include "tools/tools_folder.hpp"

namespace tov::app {

std::optional<std::chrono::milliseconds> helpers_offer_step(App& app) {
  if (app.headless)
    return std::nullopt;
  if (app.helpers_offer_check) {
    if (auto missing = app.helpers_offer_check->second.take()) {
      const std::filesystem::path tools = app.helpers_offer_check->first;
      app.helpers_offer_check.reset();
      if (*missing)
        app.helpers_offer = helpers::HelpersOffer{tools, std::nullopt};
    }
  }
  helpers::OfferSettings asked{app.settings.language_asked, app.settings.helpers_asked};
  bool changed = false;
  const std::optional<std::filesystem::path> tools = tools::tools_dir();
  const bool due = helpers::offer_due(app.language_picker.has_value(), asked, changed, tools);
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
    if (started)
      app.helpers_offer_check.emplace(*tools, std::move(slot));
  }
  if (helpers_offer_job(app).running)
    return std::chrono::milliseconds(150);
  return std::nullopt;
}

OfferJobState helpers_offer_job(const App& app) {
  if (!app.helpers_offer || !app.helpers_offer->job)
    return {};
  const auto& status = app.helpers_offer->job->status;
  std::lock_guard lock(status->mutex);
  return {!status->status.finished, status->status.error.has_value()};
}

void start_helpers_job(App& app) {
  if (!app.helpers_offer || !app.engine)
    return;
  helpers::start_job(*app.helpers_offer, app.engine->runtime(), app.wake,
                     download::with_context(settings::current_net_config(), app.engine),
                     [](const tools::InstallError& error) { return errors::tools_message(error); });
}

void close_helpers_offer(App& app) {
  app.helpers_offer.reset();
}

} // namespace tov::app
