/*
 * Gathers what background work produced since the last pass and turns it into record changes,
 * notices and saves. handle_finished_work drives the rest: its steps set app.list_dirty, and
 * hand_off_list, run last, turns that flag into bytes for the saver. The saver's answer is polled,
 * so it may belong to a save placed in an earlier pass. What the user was already told is kept in
 * App, which stops a lasting fault from raising its notice again at each save.
 */
#include "app/core/app/finished_work.hpp"

#include <algorithm>
#include <array>

#include "app/core/actions/move_rename.hpp"
#include "app/core/app/progress.hpp"
#include "app/core/extract/extract_results.hpp"
#include "app/core/schedule/after_end.hpp"
#include "app/core/schedule/download_limit.hpp"
#include "app/core/schedule/wake.hpp"
#include "app/secrets/sign_in_store.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::app {

void report_save_outcome(App& app, std::optional<std::string> error) {
  if (!error) {
    app.last_save_error.reset();
    return;
  }
  if (app.last_save_error == error)
    return;
  log::logger("tolvane::app")->warn("the download list could not be saved: {}", *error);
  show_notice(app,
              Notice{.title = "Kestrun Download Manager",
                     .message = i18n::format_named(i18n::tr("The download list could not be saved: {error}. "
                                                            "Changes are kept while TOV runs."),
                                                   {{"error", *error}}),
                     .by_itself = true});
  app.last_save_error = std::move(error);
}

void report_backups_missed(App& app, const std::vector<store::BackupMissed>& missed) {
  std::vector<std::string> reasons;
  // Keeps a reason only if it is new to the run and to this batch: misses with reasons A, A, B
  // leave A and B, so two notices.
  for (const auto& backup : missed)
    if (std::ranges::find(app.told_backup_reasons, backup.reason) == app.told_backup_reasons.end() &&
        std::ranges::find(reasons, backup.reason) == reasons.end())
      reasons.push_back(backup.reason);
  constexpr std::string_view k_text =
      "A backup of the download list could not be made ({error}): {backups}. The list itself is saved, and "
      "the older backups are kept as they were.";
  for (const auto& reason : reasons) {
    std::string backups;
    for (const auto& backup : missed)
      if (backup.reason == reason)
        backups += (backups.empty() ? "" : ", ") + backup.backup.string();
    const std::array<i18n::NamedArg, 2> fill{{{"error", reason}, {"backups", backups}}};
    show_notice(app, Notice{.title = "Kestrun Download Manager",
                            .message = i18n::format_named(i18n::tr(k_text), fill),
                            .by_itself = true});
    // The note keeps the untranslated text, while the notice above went through tr.
    app.backup_notes.push_back(i18n::format_named(k_text, fill));
    app.told_backup_reasons.push_back(reason);
  }
}

void hand_off_list(App& app, std::chrono::steady_clock::time_point now) {
  if (app.list_dirty && now - app.last_handoff > k_save_interval) {
    app.list_dirty = false;
    // Moves on even without a list path; otherwise the 30-second test for running downloads would
    // mark the list dirty at every pass.
    app.last_handoff = now;
    // Without a data folder nothing is written, and nothing is said.
    if (app.list_path) {
      if (auto bytes = list_bytes(app))
        app.saver->place({*app.list_path, std::move(*bytes)});
      else
        report_save_outcome(app, bytes.error());
    }
  }
  // Asked at every pass, not just after a hand-off, because the saver answers later.
  auto outcome = app.saver->take_outcome();
  if (auto* failed = std::get_if<store::SaveFailed>(&outcome))
    report_save_outcome(app, failed->text);
  else if (auto* saved = std::get_if<store::Saved>(&outcome)) {
    report_save_outcome(app, std::nullopt);
    report_backups_missed(app, saved->backups_missed);
  }
}

bool watch_sign_in_store(App& app) {
  auto& store = secrets::sign_in_store();
  // Read before the count: a write that ends between the two calls still reports busy and brings
  // an early next pass. The other way round its change could wait for a later wake.
  bool busy = store.busy();
  auto changes = store.writes_done();
  if (changes != app.signin_changes) {
    app.signin_changes = changes;
    app.list_dirty = true;
  }
  return busy;
}

std::optional<std::chrono::milliseconds> handle_finished_work(App& app) {
  std::optional<std::chrono::milliseconds> wake;
  // Keeps the shortest wish: 200 ms from moves and 250 ms from tasks give 200.
  auto soon = [&](std::chrono::milliseconds at) { wake = wake ? std::min(*wake, at) : at; };
  take_move_answers(app);
  if (poll_moves(app))
    soon(k_move_wake);
  auto now = std::chrono::steady_clock::now();
  ProgressPass pass = poll_downloads(app, now);
  download_limit_step(app, now);
  end_of_downloads(app, pass);
  if (extraction_step(app))
    app.list_dirty = true;
  wake::tick(app);
  completion_follow_ups(app, pass.completed);
  if (pass.any_running) {
    soon(k_task_wake);
    // Progress alone does not mark the list, so a long download would go unsaved. The flag set
    // here is picked up by hand_off_list below, in this same pass.
    if (now - app.last_handoff > k_running_save)
      app.list_dirty = true;
  }
  if (watch_sign_in_store(app))
    soon(k_task_wake);
  hand_off_list(app, now);
  return wake;
}

} // namespace tov::app
