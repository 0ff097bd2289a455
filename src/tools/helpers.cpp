/*
 * Offers the missing helper programs once and installs them in the background. start_job creates
 * the counters and the status, gives them to a detached task and keeps them in the offer. The task
 * looks for what is missing, installs one helper after another and writes its state under the
 * status mutex, while the byte counters are atomics. status_view turns that shared state into a
 * sentence and a fraction from 0 to 1.
 */
#include "tools/helpers.hpp"

#include <cmath>

#include <spdlog/spdlog.h>

#include "base/log.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"
#include "tools/install.hpp"

namespace tov::helpers {
namespace fs = std::filesystem;

// Marks the question as asked even when there is no tools folder, so it comes up at most once.
// changed is only ever set to true, never cleared, so one flag can collect changes from several
// calls.
bool offer_due(bool language_window_open, OfferSettings& settings, bool& changed,
               const std::optional<fs::path>& tools) {
  if (language_window_open || !settings.language_asked || settings.helpers_asked)
    return false;
  settings.helpers_asked = true;
  changed = true;
  return tools.has_value();
}

bool helper_missing(const fs::path& tools) {
  return !tools::installed_ytdlp(tools) || !tools::installed_ffmpeg(tools);
}

void open_offer_if_due(bool language_window_open, OfferSettings& settings, bool& changed,
                       const std::optional<fs::path>& tools, std::optional<HelpersOffer>& offer) {
  // The order of the tests matters: offer_due returns true only if tools has a value, which makes
  // *tools valid. The question counts as asked even when no helper is missing.
  if (offer_due(language_window_open, settings, changed, tools) && helper_missing(*tools))
    offer = HelpersOffer{tools, std::nullopt};
}

// install_helpers compares these names as text, so they must stay in step with it.
std::vector<std::string> missing_helpers(const fs::path& tools) {
  std::vector<std::string> names;
  if (!tools::installed_ytdlp(tools))
    names.emplace_back("yt-dlp");
  if (!tools::installed_ffmpeg(tools))
    names.emplace_back("ffmpeg");
  return names;
}

StatusView status_view(const InstallStatus& status, const InstallCounters& counters) {
  const std::uint64_t total_bytes = counters.size.load(std::memory_order_relaxed);
  // The share of the current download; 0 while the size is unknown, which also avoids a division
  // by zero.
  const double c =
      total_bytes == 0
          ? 0.0
          : static_cast<double>(counters.downloaded.load(std::memory_order_relaxed)) / total_bytes;
  // Tested before finished, because install_helpers sets finished after a failure as well. The
  // fraction counts the failed helper as one more step: one done and one failed give 1 / 2, none
  // done gives 0.
  if (status.error) {
    const double d = static_cast<double>(status.done.size());
    return {i18n::format_named(i18n::tr("{name} could not be downloaded: {error}"),
                               {{"name", status.error->first}, {"error", status.error->second}}),
            d / (d + 1)};
  }
  if (status.finished) {
    std::string list;
    for (const auto& [name, version] : status.done) {
      if (!list.empty())
        list += ", ";
      list += name + " " + version;
    }
    return {i18n::format_named(i18n::tr("Ready: {list}"), {{"list", list}}), 1.0};
  }
  if (status.current) {
    const auto& now = *status.current;
    const std::string n = i18n::format_count(now.n);
    const std::string total = i18n::format_count(now.total);
    const double per = now.total == 0 ? 0.0 : 1.0 / static_cast<double>(now.total);
    // All bytes are here but the helper is not yet reported as installed, so its whole share
    // counts: the first of two shows 0.5.
    if (c >= 1)
      return {i18n::format_named(i18n::tr("Checking {name} ({n} of {total})..."),
                                 {{"name", now.name}, {"n", n}, {"total", total}}),
              static_cast<double>(now.n) * per};
    // Rounded down, so that 99.9 percent does not read as 100 while bytes are still to come.
    const std::string percent = std::to_string(static_cast<std::uint64_t>(std::floor(c * 100))) + "%";
    // Helpers before this one count in full, this one by its share: the second of two at 50
    // percent gives (2 - 1 + 0.5) * 0.5 = 0.75.
    return {i18n::format_named(i18n::tr("Downloading {name} ({n} of {total})... {percent}"),
                               {{"name", now.name}, {"n", n}, {"total", total}, {"percent", percent}}),
            (static_cast<double>(now.n) - 1 + c) * per};
  }
  return {std::string(i18n::tr("Starting...")), 0.0};
}

std::string note_text(bool job_exists, bool running, bool failed) {
  if (!job_exists)
    return std::string(i18n::tr("Not now? Get them later from Tasks → Download video from a page."));
  if (running)
    return std::string(i18n::tr("They keep downloading if you close this window."));
  if (!failed)
    return std::string(i18n::tr("All set: on a page with a video, use Tasks → Download video from a page."));
  return std::string(
      i18n::tr("Check your connection, then try again, or get them later from the video window."));
}

// A running or finished job needs the taller window: with no banner growth and the custom title
// bar that is 418 + 32 = 450.
int window_height(bool job_exists, int banner_growth, bool custom_title_bar) {
  return (job_exists ? 418 : 382) + banner_growth + (custom_title_bar ? 32 : 0);
}

// Works through the names in order and stops at the first failure; helpers installed before it
// stay in done. The mutex is taken only for short writes and never held across co_await.
Task<void> install_helpers(fs::path tools, std::vector<std::string> names,
                           std::shared_ptr<InstallCounters> counters, std::shared_ptr<SharedStatus> status,
                           std::function<void()> wake, download::EngineSettings settings, Sentence sentence) {
  const std::uint64_t total = names.size();
  for (std::uint64_t i = 0; i < total; ++i) {
    const std::string name = names[i];
    // Reset before the new name is published, or the view could show the previous helper's full
    // count under this name.
    counters->downloaded.store(0);
    counters->size.store(0);
    {
      std::lock_guard lock(status->mutex);
      status->status.current = CurrentInstall{name, i + 1, total};
    }
    // Any name but "ffmpeg" is installed as yt-dlp.
    const tools::Helper helper = name == "ffmpeg" ? tools::Helper::ffmpeg : tools::Helper::ytdlp;
    const fs::path folder = tools;
    auto installed = co_await tools::install_helper(helper, folder, settings, counters);
    if (installed) {
      std::lock_guard lock(status->mutex);
      status->status.done.emplace_back(name, installed->version);
      continue;
    }
    log::logger("tolvane::helpers")
        ->warn("helper download failed: {}: {}", name, installed.error().message());
    // Worded before the lock is taken, so the caller's function does not run under the mutex.
    std::string told = sentence ? sentence(installed.error()) : installed.error().message();
    std::lock_guard lock(status->mutex);
    status->status.error = std::pair{name, std::move(told)};
    break;
  }
  {
    std::lock_guard lock(status->mutex);
    status->status.current.reset();
    // Reached after success, after a failure and for an empty list of names, so finished means
    // that the task has ended, not that it went well.
    status->status.finished = true;
  }
  if (wake)
    wake();
}

namespace {

Task<void> install_missing(fs::path tools, std::shared_ptr<InstallCounters> counters,
                           std::shared_ptr<SharedStatus> status, std::function<void()> wake,
                           download::EngineSettings settings, Sentence sentence) {
  auto find = [tools] { return missing_helpers(tools); };
  // The lookup goes through run_blocking to keep blocking work off the thread that drives this
  // task.
  std::vector<std::string> names = co_await run_blocking(std::move(find));
  auto install = install_helpers(std::move(tools), std::move(names), std::move(counters), std::move(status),
                                 std::move(wake), std::move(settings), std::move(sentence));
  co_await std::move(install);
}

} // namespace

void start_job(HelpersOffer& offer, Runtime& runtime, std::function<void()> wake,
               download::EngineSettings settings, Sentence sentence) {
  if (!offer.tools)
    return;
  Job job{std::make_shared<InstallCounters>(), std::make_shared<SharedStatus>()};
  // The task shares ownership of the counters and the status, so it can go on after the offer is
  // gone.
  runtime.detach(install_missing(*offer.tools, job.counters, job.status, std::move(wake), std::move(settings),
                                 std::move(sentence)));
  offer.job = std::move(job);
}

} // namespace tov::helpers

namespace tov::tools {

Task<void> install_gallery_dl_task(std::filesystem::path tools, download::EngineSettings settings,
                                   std::shared_ptr<InstallSlot> slot, std::function<void()> wake) {
  auto install = install_gallery_dl(std::move(tools), std::move(settings));
  auto installed = co_await std::move(install);
  {
    std::lock_guard lock(slot->mutex);
    // The answer is stored before wake() and the lock is released by then, so whoever is woken
    // finds it and can take the mutex.
    slot->answer = std::move(installed);
  }
  if (wake)
    wake();
}

} // namespace tov::tools
