/*
 * Moves extraction jobs through the application's queue, one step per call: a finished run is
 * taken out of its slot and written to the download's log, then the front waiting job gets a
 * worker thread and becomes the current one. The worker answers only through the slot, so the log
 * and the queue are changed on the calling thread alone. A run that failed for want of a password
 * or of 7-Zip also leaves a prompt in the queue.
 */
#include "app/core/extract/extract_results.hpp"

#include "app/core/app/app.hpp"
#include "app/core/extract/extract_queue.hpp"
#include "app/core/extract/extract_worker.hpp"
#include "app/model/item_log.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"
#include "base/utf8.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::app {
namespace {

using extract::ExtractErrorKind;

// The download may be gone from the list by the time its archive is done; the line is then
// dropped.
void log_line(App& app, std::uint64_t id, std::string line) {
  if (auto* item = app.find(id))
    model::item_log(*item, std::move(line));
}

void report_summary(App& app, std::uint64_t id, const extract::Extracted& done, Recycled recycled) {
  // A folder name can hold any bytes and any script: it is made valid UTF-8 and isolated as left
  // to right, so that it can't reorder the sentence around it.
  auto folder = i18n::isolate_bidi(i18n::left_to_right_isolate, utf8::sanitized(done.folder.string()));
  log_line(app, id,
           i18n::format_named(i18n::tr_plural(done.files, "Extracted {n} file to {folder}",
                                              "Extracted {n} files to {folder}"),
                              {{"folder", folder}}));
  if (!done.skipped.empty()) {
    log_line(app, id,
             i18n::tr_plural(done.skipped.size(),
                             "{n} entry was left out (a link, or a name leading outside the folder)",
                             "{n} entries were left out (links, or names leading outside the folder)"));
    // The download's log gets the count only; names and reasons go to the program's log.
    for (const auto& entry : done.skipped)
      log::logger("tolvane::extractq")->info("extract: left out {}: {}", entry.name, entry.reason);
  }
  if (done.numbered > 0)
    log_line(app, id,
             i18n::tr_plural(done.numbered, "{n} file had the name of a file there already and was numbered",
                             "{n} files had the name of a file there already and were numbered"));
  if (recycled == Recycled::moved)
    log_line(app, id, std::string(i18n::tr("The archive was moved to the Recycle Bin")));
  else if (recycled == Recycled::failed)
    log_line(app, id,
             std::string(i18n::tr("The archive could not be moved to the Recycle Bin: it was kept")));
}

void report_error(App& app, ExtractionJob job, const extract::ExtractError& error) {
  auto& queue = app.extraction_queue;
  // A failure takes the archive's path out of in_hand; the success path in extraction_step leaves
  // it there.
  queue.in_hand.erase(job.archive);
  auto name = job.archive.filename().string();
  log_line(app, job.ids.front(), extractq::problem_text(name, error));
  if (error.kind == ExtractErrorKind::NeedsPassword || error.kind == ExtractErrorKind::WrongPassword) {
    // One password question at a time: while another job waits for its answer, this one ends here
    // with its log line.
    if (queue.password_job)
      return;
    bool wrong = error.kind == ExtractErrorKind::WrongPassword;
    // A wrong password is handed back to the prompt for correcting; a missing one starts empty.
    // The job is moved away only after these reads.
    queue.password_prompt = {.text = wrong ? job.password.value_or("") : std::string(),
                             .wrong = wrong,
                             .asked = job.manual || job.typed};
    queue.password_job = std::move(job);
  } else if (error.kind == ExtractErrorKind::NeedsSevenZip && (job.manual || !queue.seven_zip_shown)) {
    // A job that started by itself raises this prompt once; a manual one raises it each time.
    queue.seven_zip_prompt = name;
    queue.seven_zip_asked = job.manual;
    queue.seven_zip_shown = true;
  }
}

} // namespace

bool extraction_step(App& app) {
  auto& queue = app.extraction_queue;
  bool changed = false;
  if (queue.current && queue.slot) {
    auto outcome = queue.slot->take();
    // No outcome yet means the worker is still running, so nothing else may start either.
    if (!outcome)
      return false;
    auto job = std::move(*queue.current);
    // Cleared before the report, so that the next waiting job can start in this same call.
    queue.current.reset();
    queue.slot.reset();
    changed = true;
    if (outcome->result)
      report_summary(app, job.ids.front(), *outcome->result, outcome->recycled);
    else
      report_error(app, std::move(job), outcome->result.error());
  }
  if (queue.current || queue.waiting.empty())
    return changed;
  auto job = std::move(queue.waiting.front());
  queue.waiting.pop_front();
  log_line(app, job.ids.front(), std::string(i18n::tr("Extracting the archive...")));
  ResultSlot<ExtractionOutcome> slot;
  job.cancel = std::make_shared<std::atomic<bool>>(false);
  // The thread gets a copy of the job. The other copy stays in queue.current, where the report
  // later finds the ids and the password; both hold the same cancel flag.
  auto started = app.workers.start(
      [job, slot, wake = app.wake]() mutable {
        extractq::extract_thread(std::move(job), slot, std::move(wake));
      },
      {.name = "extract", .stack_bytes = tov::k_worker_stack});
  // Reported on the next frame like any failed extraction.
  if (!started)
    slot.store({std::unexpected(extract::ExtractError::from_io(started.error()))});
  queue.current = std::move(job);
  queue.slot = slot;
  return true;
}

} // namespace tov::app
