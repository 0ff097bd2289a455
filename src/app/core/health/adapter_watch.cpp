/*
 * Follows the network adapter chosen in the settings and carries a change over to the running
 * downloads. A watcher thread resolves the wanted name and stores the binding in a shared record;
 * adapter_step copies it out, publishes it and, when it differs from the last one, stops the
 * running tasks and remembers their downloads. Each later step starts those again whose task has
 * ended, as long as the adapter isn't missing. The thread is given the record, a resolver and an
 * event source, but not the application object.
 */
#include "app/core/health/adapter_watch.hpp"

#include <algorithm>

#include "app/core/actions/start.hpp"
#include "app/core/app/app.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/model/item_log.hpp"
#include "app/model/task.hpp"
#include "app/settings/net_config.hpp"
#include "base/log.hpp"
#include "engine/net/net_client.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::app {
namespace {

AdapterResolver resolver_of(const AdapterSources& sources) {
  if (sources.resolve)
    return sources.resolve;
  return [](std::string_view choice) { return net::adapter_binding_for(choice); };
}

// Called once: watch->started is set by then, so a failed start isn't tried again. adapter_step
// still resolves the name itself when the setting changes. The event source moves into the
// thread's closure and lives as long as it.
void start_netwatch(AdapterState& adapter) {
  auto events = adapter.sources.events ? adapter.sources.events() : platform::netlink_adapter_events();
  auto thread = start_stoppable_thread(
      {.name = "netwatch", .stack_bytes = k_default_stack},
      [watch = adapter.watch, resolve = resolver_of(adapter.sources),
       events = std::move(events)](std::stop_token stop) { watch_adapter(stop, watch, resolve, *events); });
  if (!thread) {
    // The binding found at the start stays; changes are not followed.
    log::logger("tolvane::net")->warn("the network adapter is not watched: {}", thread.error().message());
    return;
  }
  adapter.thread = std::move(*thread);
}

std::string stop_message(const net::AdapterBinding& binding) {
  if (const auto* missing = std::get_if<net::AdapterBinding::Missing>(&binding.state))
    return i18n::format_named(i18n::tr("Stopped: {adapter} is not connected; it goes on when it is back"),
                              {{"adapter", missing->name}});
  return std::string(i18n::tr("Stopped: the network adapter changed; starting again"));
}

void react_to_change(App& app, const net::AdapterBinding& binding) {
  // Stored first, since adapter_binding_now hands this value to downloads started from now on.
  app.adapter.binding = binding;
  std::string message = stop_message(binding);
  for (auto& item : app.items) {
    if (!item.runtime.task)
      continue;
    model::task_stop(*item.runtime.task);
    model::item_log(item, message);
    // An id can be listed already, for instance when the adapter changes twice before a stopped
    // task has ended.
    if (std::ranges::find(app.adapter.stopped, item.id) == app.adapter.stopped.end())
      app.adapter.stopped.push_back(item.id);
  }
  // The BitTorrent session binds to the adapter when it starts: it goes, and
  // the next torrent start opens one on the new binding.
  torrent_adapter_changed(app);
  app.list_dirty = true;
}

void restart_stopped(App& app) {
  if (std::holds_alternative<net::AdapterBinding::Missing>(app.adapter.binding.state) ||
      app.adapter.stopped.empty())
    return;
  // Say 3, 5 and 8 were stopped, the task of 5 is still ending and 8 was removed. Then 3 leaves
  // the list and starts, 5 stays for a later step, and 8 is dropped. The ids are gathered first,
  // so that neither the walk over app.items nor the edit of the list is under way when a download
  // starts.
  std::vector<std::uint64_t> start;
  for (const auto& item : app.items)
    if (!item.runtime.task && std::ranges::find(app.adapter.stopped, item.id) != app.adapter.stopped.end())
      start.push_back(item.id);
  // Downloads running again for another reason stay; removed ones leave.
  std::erase_if(app.adapter.stopped, [&](std::uint64_t id) {
    return !app.find(id) || std::ranges::find(start, id) != start.end();
  });
  for (auto id : start)
    start_download(app, id);
}

} // namespace

std::string binding_log_text(const net::AdapterBinding& binding) {
  return std::visit(
      [](const auto& form) -> std::string {
        using Form = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<Form, net::AdapterBinding::None>)
          return "any";
        else if constexpr (std::is_same_v<Form, net::AdapterBinding::Missing>)
          return form.name + " down";
        else
          return fmt::format("{} {} {}", form.adapter->name,
                             form.adapter->ipv4 ? form.adapter->ipv4->to_string() : "-",
                             form.adapter->ipv6 ? form.adapter->ipv6->to_string() : "-");
      },
      binding.state);
}

void watch_adapter(std::stop_token stop, std::shared_ptr<AdapterWatch> watch, AdapterResolver resolve,
                   platform::AdapterEvents& events, std::chrono::milliseconds tick) {
  while (!stop.stop_requested()) {
    // Returns on an event, after the tick or on a stop. The name is resolved after each wait that
    // isn't a stop, so a change without an event is noticed too.
    events.wait(stop, tick);
    if (stop.stop_requested())
      return;
    std::string wanted;
    {
      std::lock_guard lock(watch->mutex);
      wanted = watch->wanted;
    }
    net::AdapterBinding found = resolve(wanted);
    // If the setting went from one adapter to another during the resolve, adapter_step has stored
    // the new one's binding, and storing this result would overwrite it. An equal binding is
    // skipped so that quiet ticks cause no repaint.
    std::lock_guard lock(watch->mutex);
    // The setting changed meanwhile: the logic step resolved the new name.
    if (watch->wanted != wanted || found == watch->binding)
      continue;
    log::logger("tolvane::netwatch")->info("network adapter: {}", binding_log_text(found));
    watch->binding = std::move(found);
    if (watch->repaint)
      watch->repaint();
  }
}

net::AdapterBinding adapter_binding_now(const App& app) {
  {
    std::lock_guard lock(app.adapter.watch->mutex);
    const auto& watch = *app.adapter.watch;
    // Gives the binding last reacted to, not watch.binding, which the thread may have renewed
    // since; adapter_step has yet to publish that one.
    if (watch.started && watch.wanted == app.settings.net_adapter)
      return app.adapter.binding;
  }
  return resolver_of(app.adapter.sources)(app.settings.net_adapter);
}

void adapter_step(App& app) {
  net::AdapterBinding binding;
  bool start = false;
  {
    std::lock_guard lock(app.adapter.watch->mutex);
    auto& watch = *app.adapter.watch;
    // Resolved here instead of waiting for the thread, so the first step, and the step after a
    // changed setting, already works with the right binding.
    if (watch.wanted != app.settings.net_adapter || !watch.started) {
      watch.wanted = app.settings.net_adapter;
      watch.binding = resolver_of(app.adapter.sources)(watch.wanted);
    }
    if (!watch.repaint)
      watch.repaint = app.wake;
    // True on the first step only. The thread starts after the lock is released, and repaint is
    // set by then.
    start = !std::exchange(watch.started, true);
    binding = watch.binding;
  }
  if (start)
    start_netwatch(app.adapter);
  // Published before the reaction, so that downloads restarted below find the new binding in
  // place.
  settings::publish_adapter_binding(binding);
  if (binding != app.adapter.binding)
    react_to_change(app, binding);
  // Runs on each step, not just after a change: a stopped download can start again only once its
  // old task is gone, which may be several steps later.
  restart_stopped(app);
}

} // namespace tov::app
