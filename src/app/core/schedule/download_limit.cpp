/*
 * Holds downloads to a number of megabytes per sliding window of hours. Each step turns the growth
 * of the items' byte counts into history entries, drops those that have left the window and
 * compares the rest with the cap. Reaching the cap stops the running tasks and remembers their
 * ids; falling below it, or turning the limit off, starts them again. The `reached` flag makes
 * each change happen once per crossing.
 */
#include "app/core/schedule/download_limit.hpp"

#include <ctime>

#include "app/core/actions/start.hpp"
#include "app/model/task.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::app {
namespace {

constexpr std::uint64_t k_megabyte = 1'048'576;

// Whole seconds from `at` to `now`; none when `at` lies after `now`.
std::optional<std::int64_t> age_seconds(SteadyTime at, SteadyTime now) {
  if (at > now)
    return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(now - at).count();
}

std::uint64_t new_bytes(const std::vector<model::Item>& items,
                        std::unordered_map<std::uint64_t, std::uint64_t>& counted) {
  std::uint64_t total = 0;
  for (const auto& item : items) {
    // The first sight of an item only sets its baseline: bytes it already had do not count.
    auto [it, fresh] = counted.try_emplace(item.id, item.downloaded);
    if (fresh)
      continue;
    if (item.downloaded >= it->second)
      total += item.downloaded - it->second;
    // A count that fell adds nothing but still becomes the new baseline: 500, then 200, then 260
    // adds 60.
    it->second = item.downloaded;
  }
  return total;
}

void record(std::deque<LimitEntry>& history, std::uint64_t bytes, SteadyTime now) {
  if (bytes == 0)
    return;
  if (!history.empty()) {
    auto age = age_seconds(history.back().at, now);
    // Growth within a second of the last entry's start joins that entry, which keeps the history
    // short. A `now` before that entry joins it too, so the times stay in ascending order, as
    // window_bytes needs.
    if (!age || *age < 1) {
      history.back().bytes += bytes;
      return;
    }
  }
  history.push_back({now, bytes});
}

void reach_limit(App& app, std::uint64_t used, std::uint64_t cap, std::uint64_t window, SteadyTime now) {
  app.download_limit.reached = true;
  for (auto& item : app.items) {
    if (!item.runtime.task)
      continue;
    model::task_stop(*item.runtime.task);
    app.download_limit.stopped.push_back(item.id);
  }
  for (auto id : app.download_limit.stopped)
    if (auto* item = app.find(id))
      item->status = model::DownloadStatus::queued;
  if (app.settings.limits_warn) {
    auto wait = limit_wait(app.download_limit.history, used, cap, window, now);
    auto at = std::chrono::system_clock::now();
    // A wait beyond what a date can hold counts as none.
    if (wait < std::chrono::hours(24 * 365 * 1000))
      at += wait;
    file_ask(app, limit_notice(app, at));
  }
  app.list_dirty = true;
}

void release(App& app) {
  app.download_limit.reached = false;
  // The list is emptied before the first start, so the loop walks its own copy.
  auto stopped = std::exchange(app.download_limit.stopped, {});
  for (auto id : stopped) {
    auto* item = app.find(id);
    // A download whose last stage was under way when the limit stopped it
    // may have finished all the same: it stays finished, never fetched again.
    if (!item || item->status == model::DownloadStatus::complete)
      continue;
    item->status = model::DownloadStatus::stopped;
    start_download(app, id);
  }
  app.list_dirty = true;
}

} // namespace

LimitNotice limit_notice(const App& app, std::chrono::system_clock::time_point resume_at) {
  const std::string mb = i18n::format_count(app.settings.limits_mb);
  const std::string hours = i18n::format_count(app.settings.limits_hours);
  const std::string time = resume_clock_text(resume_at, i18n::current_language_code());
  return {
      i18n::format_named(i18n::tr("The download limit ({mb} MBytes every {hours} hours) has been reached."),
                         {{"mb", mb}, {"hours", hours}}),
      i18n::format_named(i18n::tr("Downloads stopped and will resume automatically at {time}."),
                         {{"time", time}})};
}

std::uint64_t window_bytes(std::deque<LimitEntry>& history, SteadyTime now, std::uint64_t window_seconds) {
  while (!history.empty()) {
    auto age = age_seconds(history.front().at, now);
    // Oldest entries come first, so the first one still inside ends the search. With a window of
    // 3600 s, an age of 3599 stays and 3600 goes.
    if (!age || static_cast<std::uint64_t>(*age) < window_seconds)
      break;
    history.pop_front();
  }
  std::uint64_t sum = 0;
  for (const auto& entry : history)
    sum += entry.bytes;
  return sum;
}

// Finds the entry whose leaving brings the sum below the cap. With entries of 30, 50 and 60,
// `used` 140 and a cap of 100, the first leaves 110 and the second 60, so the wait runs until the
// second one expires.
std::chrono::seconds limit_wait(const std::deque<LimitEntry>& history, std::uint64_t used, std::uint64_t cap,
                                std::uint64_t window_seconds, SteadyTime now) {
  if (used < cap)
    return std::chrono::seconds(0);
  for (const auto& entry : history) {
    used -= std::min(used, entry.bytes);
    if (used < cap) {
      auto free_at = entry.at + std::chrono::seconds(window_seconds);
      if (free_at <= now)
        return std::chrono::seconds(0);
      // Rounded up, so that the entry has really left the window when the wait ends.
      return std::chrono::ceil<std::chrono::seconds>(free_at - now);
    }
  }
  return std::chrono::seconds(0);
}

std::string resume_clock_text(std::chrono::system_clock::time_point at, std::string_view language_code) {
  std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  if (!localtime_r(&t, &local))
    return {};
  char text[32];
  const char* pattern = language_code == "en" ? "%-I:%M %p" : "%H:%M";
  std::size_t n = std::strftime(text, sizeof text, pattern, &local);
  return std::string(text, n);
}

void download_limit_step(App& app, SteadyTime now) {
  record(app.download_limit.history, new_bytes(app.items, app.download_limit.counted_bytes), now);
  const auto& s = app.settings;
  if (s.limits_on) {
    // A setting of 0 counts as 1. With a cap of 0 bytes, `used` could never fall below it and
    // nothing would be released.
    std::uint64_t window = std::max<std::uint64_t>(s.limits_hours, 1) * 3600;
    std::uint64_t cap = std::max<std::uint64_t>(s.limits_mb, 1) * k_megabyte;
    std::uint64_t used = window_bytes(app.download_limit.history, now, window);
    if (used >= cap && !app.download_limit.reached)
      reach_limit(app, used, cap, window, now);
    else if (used < cap && app.download_limit.reached)
      release(app);
  } else if (app.download_limit.reached) {
    release(app);
  }
}

} // namespace tov::app
