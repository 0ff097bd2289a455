/*
 * Runs one timed DNS lookup off the UI thread and turns its outcome into a line of text.
 * start_dns_test gathers what the worker needs, and dns_test blocks on the lookup and stores
 * exactly one answer in the slot, whether it succeeded or failed.
 */
#include "app/options/dns_test.hpp"

#include "app/core/app/app.hpp"
#include "app/settings/net_config.hpp"
#include "base/runtime.hpp"
#include "engine/net/net_binding.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::app {

std::string dns_test_line(std::chrono::nanoseconds elapsed, const std::vector<dns::IpAddress>& addresses) {
  // Cut to whole milliseconds: 23.9 ms reads as 23.
  auto ms = std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  std::string ip = addresses.empty() ? std::string() : addresses.front().to_string();
  return i18n::format_named(i18n::tr("Answered in {ms} ms: {ip}"),
                            {{"ms", i18n::format_count(ms)}, {"ip", ip}});
}

void dns_test(dns::DnsChoice choice, ResultSlot<DnsTestAnswer> slot, std::function<void()> repaint,
              dns::Services services, std::string host, dns::BindingRef binding) {
  DnsTestAnswer answer;
  if (auto runtime = Runtime::create({.task_threads = 1, .blocking_threads = 1}); !runtime) {
    answer.text = runtime.error().message();
  } else {
    auto checked = (*runtime)->block_on(dns::check(std::move(choice), std::move(host), {}, std::move(binding),
                                                   CancelToken(), std::move(services)));
    // Two layers of result: the outer one fails when the blocking run itself does, the inner one
    // when the check does.
    if (!checked)
      answer.text = checked.error().message();
    else if (!*checked)
      answer.text = checked->error().message();
    else
      answer = {dns_test_line((*checked)->elapsed, (*checked)->addresses), true};
  }
  // Stored before the repaint, so that the frame it wakes finds the answer.
  slot.store(std::move(answer));
  if (repaint)
    repaint();
}

bool start_dns_test(App& app, dns::DnsChoice choice, ResultSlot<DnsTestAnswer> slot) {
  return app.workers
      .start([choice = std::move(choice), slot, repaint = app.wake,
              binding = net::dns_binding(settings::current_adapter_binding())]() mutable {
        dns_test(std::move(choice), slot, repaint, {}, std::string(dns::k_check_host), std::move(binding));
      })
      .has_value();
}

} // namespace tov::app
