/*
 * Builds the texts for a download's state by trying the most specific first: a current activity,
 * then progress or the plain state name. activity_text sets the order of the activities, and both
 * status_name and status_cell_text ask it before looking at the saved status. An empty optional
 * means "not this case" and passes the question on to the next text.
 */
#include "app/model/status_text.hpp"

#include <algorithm>

#include "app/model/amount_text.hpp"
#include "app/model/task_debrid.hpp"
#include "i18n/placeholder.hpp"

namespace tov::model {
namespace {

// Progress is optional, so it is tested before its status is read.
bool progress_in(const Item& item, std::uint8_t status) {
  return item.runtime.progress && item.runtime.progress->status == status;
}

std::string translated(std::string_view text, const UiLanguage& language) {
  return std::string(language.tr(text));
}

} // namespace

std::string status_display_name(DownloadStatus status, const UiLanguage& language) {
  switch (status) {
  case DownloadStatus::queued:
    return translated("Waiting", language);
  case DownloadStatus::downloading:
    return translated("Downloading", language);
  case DownloadStatus::stopped:
    return translated("Stopped", language);
  case DownloadStatus::complete:
    return translated("Complete", language);
  case DownloadStatus::error:
    break;
  }
  return translated("Error", language);
}

std::optional<std::string> debrid_activity_text(const Item& item, const UiLanguage& language) {
  const Task* task = item.runtime.task.get();
  // The kind check must come first: it is what makes the cast to DebridTask below valid.
  if (task == nullptr || task->kind() != TaskKind::debrid)
    return std::nullopt;
  // The lock is held only for the copy; translating happens after it.
  const DebridActivity activity = static_cast<const DebridTask*>(task)->activity();
  // A finished activity or phase 2 gives no text, so the caller falls through to the other texts.
  if (activity.finished || activity.phase == 2)
    return std::nullopt;
  // Only phase 1 shows a percentage; the remaining phases show "..." in its place.
  const std::string percent =
      activity.phase == 1 ? language.percent(activity.progress, 2) : std::string("...");
  return i18n::format_named(language.tr("{percent} at {service}"),
                            {{"percent", percent}, {"service", activity.service}});
}

std::optional<std::string> torrent_check_text(const Item& item, const UiLanguage& language) {
  if (!item.torrent)
    return std::nullopt;
  double checked = 0, total = 0;
  // Without a task the counts come from the torrent's own check state; with one, from the task's
  // progress, and only while it is verifying.
  if (!item.runtime.task) {
    const std::optional<TorrentCheck>& check = item.runtime.torrent_check;
    if (!check || !check->checking)
      return std::nullopt;
    checked = static_cast<double>(check->checked);
    total = static_cast<double>(check->total);
  } else {
    if (!progress_in(item, download::k_verifying))
      return std::nullopt;
    checked = static_cast<double>(item.runtime.progress->downloaded);
    total = static_cast<double>(item.runtime.progress->size.value_or(0));
  }
  // An unknown or zero total reads as 0 instead of dividing by zero, and the cap keeps the text
  // from passing 100%. 300 of 400 gives 0.75.
  const double fraction = total > 0 ? std::min(checked / total, 1.0) : 0.0;
  return i18n::format_named(language.tr("Checking {percent}"), {{"percent", language.percent(fraction, 0)}});
}

std::optional<std::string> activity_text(const Item& item, const UiLanguage& language) {
  if (auto text = debrid_activity_text(item, language))
    return text;
  if (auto text = torrent_check_text(item, language))
    return text;
  // Comes after the torrent check, so a torrent verifying under a task shows its percentage
  // instead of this.
  if (progress_in(item, download::k_verifying))
    return translated("Verifying...", language);
  return std::nullopt;
}

std::string status_name(const Item& item, const UiLanguage& language) {
  if (auto text = activity_text(item, language))
    return std::move(*text);
  return status_display_name(item.status, language);
}

std::string status_cell_text(const Item& item, const UiLanguage& language) {
  if (auto text = activity_text(item, language))
    return std::move(*text);
  switch (item.status) {
  case DownloadStatus::queued:
    // A queued download that already has bytes goes on to the percentage below.
    if (item.downloaded == 0)
      return translated("Waiting", language);
    break;
  case DownloadStatus::complete:
  case DownloadStatus::error:
    return status_display_name(item.status, language);
  case DownloadStatus::downloading:
  case DownloadStatus::stopped:
    break;
  }
  // A size of zero is treated like an unknown one, since it cannot be divided by.
  if (item.size && *item.size != 0)
    return language.percent(static_cast<double>(item.downloaded) / static_cast<double>(*item.size), 2);
  // Running without a usable size: the amount so far, or an empty cell before the first byte.
  // Stopped and partly fetched queued downloads get their state name instead.
  if (item.status == DownloadStatus::downloading)
    return item.downloaded == 0 ? std::string() : format_size(item.downloaded, language);
  return status_display_name(item.status, language);
}

std::string time_left(const Item& item, const UiLanguage& language) {
  // Written as a negated comparison so that a NaN speed is refused too, along with speeds of 1 or
  // less that would give huge times.
  if (item.status != DownloadStatus::downloading || !item.size || !item.runtime.task ||
      !(item.runtime.speed > 1))
    return {};
  // The sizes are unsigned, so having more than the stated size must give 0, not wrap around. Size
  // 1000 with 400 done at speed 200 gives 600 / 200 = 3.
  const std::uint64_t left = *item.size > item.downloaded ? *item.size - item.downloaded : 0;
  return format_duration(static_cast<double>(left) / item.runtime.speed, language);
}

} // namespace tov::model
