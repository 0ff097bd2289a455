/*
 * Settles an add whose address is already in the list. A snapshot of the existing download and the
 * setting give a step, and the step removes the old one, shows it, files a question or lets the
 * add through. A filed question comes back through carry_out_duplicate, which looks the old
 * download up again by id, since it may have changed or gone. The stored request then runs with
 * the rule skipped, so it cannot raise the same question twice.
 */
#include "app/core/actions/duplicate_rule.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/core/actions/remove.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/requests/requests.hpp"
#include "app/core/schedule/after_end.hpp"
#include "ipc/envelope.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t k_numbered = 1;
constexpr std::uint8_t k_overwrite = 2;
constexpr std::uint8_t k_show_existing = 3;

} // namespace

ExistingDownload existing_of(const model::Item& item) {
  // With an error code these queries don't throw; a path that can't be examined counts as absent.
  std::error_code ec;
  return {.complete = item.status == model::DownloadStatus::complete,
          .running = item.runtime.task != nullptr,
          .file_exists = fs::exists(item.dest, ec),
          .folder_exists = fs::is_directory(item.dest.parent_path(), ec)};
}

// The stale case comes before the setting: finished, file gone, folder there gives
// remove_then_pass even for 3. With the folder gone too, as on an unmounted drive, the setting
// decides.
DuplicateStep duplicate_step(std::uint8_t duplicate_action, const ExistingDownload& existing) {
  // A finished file deleted from a folder that is still there: the old
  // download is stale and gives way without a question.
  if (existing.complete && !existing.file_exists && existing.folder_exists)
    return DuplicateStep::remove_then_pass;
  switch (duplicate_action) {
  case k_numbered:
    return DuplicateStep::pass;
  case k_overwrite:
    // A running download is left alone; the new one is still added.
    return existing.running ? DuplicateStep::pass : DuplicateStep::replace_then_pass;
  case k_show_existing:
    return DuplicateStep::show_existing;
  // 0 and values past 3 ask.
  default:
    return DuplicateStep::ask;
  }
}

void open_existing_download(App& app, std::uint64_t id) {
  model::Item* item = app.find(id);
  if (!item)
    return;
  app.selection.ids = {id};
  app.selection.anchor = id;
  app.selection.focus = id;
  if (item->status == model::DownloadStatus::complete) {
    (void)app.window_requests.push(CompleteWindow{complete_notice(*item)});
    return;
  }
  // Resumed, or already running: its progress window shows it.
  if (!item->runtime.task)
    start_download(app, id, OpenStatus::yes);
  else
    add_status_window(app, id);
}

DuplicateOutcome check_duplicate_request(App& app, std::string_view stored, const ipc::Envelope& request) {
  auto found = std::ranges::find(app.items, stored, &model::Item::url);
  if (found == app.items.end())
    return DuplicateOutcome::go_on;
  // Copied now, because the removal below can leave `found` dangling.
  const std::uint64_t id = found->id;
  switch (duplicate_step(app.settings.duplicate_action, existing_of(*found))) {
  case DuplicateStep::pass:
    return DuplicateOutcome::go_on;
  case DuplicateStep::remove_then_pass:
  case DuplicateStep::replace_then_pass:
    remove_download(app, id, DeleteFiles::yes);
    return DuplicateOutcome::go_on;
  case DuplicateStep::show_existing:
    open_existing_download(app, id);
    return DuplicateOutcome::shown;
  case DuplicateStep::ask:
    break;
  }
  // The ask holds its own copy of the request, which must outlast this call until the answer.
  file_ask(app, DuplicateAsk{std::make_shared<const ipc::Envelope>(request), id, found->file_name});
  return DuplicateOutcome::asked;
}

// Choice 3 with the old download gone is stale and adds nothing; choice 2 then simply adds.
AskOutcome carry_out_duplicate(App& app, const DuplicateAsk& ask, std::uint8_t choice) {
  const model::Item* existing = app.find(ask.existing_id);
  if (choice == k_show_existing) {
    if (!existing)
      return AskOutcome::stale;
    open_existing_download(app, ask.existing_id);
    return AskOutcome::done;
  }
  // Overwriting leaves a running download alone; the new one is added.
  if (choice == k_overwrite && existing && !existing->runtime.task)
    remove_download(app, ask.existing_id, DeleteFiles::yes);
  if (ask.request)
    (void)handle_envelope(app, *ask.request, DuplicateRule::skip);
  return AskOutcome::done;
}

} // namespace tov::app
