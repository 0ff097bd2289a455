/*
 * Finished downloads become extraction jobs here: queue_finished_archive gathers the volumes of a
 * set, checks that they are complete and appends one job to the application's queue. A job that
 * needs a password comes back through password_answer, which puts it at the front. Both go through
 * `in_hand`, keyed by the path of the first volume, so that one archive is not queued twice. The
 * rest finds archives in the list, words the errors and looks for 7-Zip.
 */
#include "app/core/extract/extract_queue.hpp"

#include <algorithm>
#include <cstdlib>

#include "app/core/app/app.hpp"
#include "app/core/app/errors.hpp"
#include "app/core/requests/request_check.hpp"
#include "app/model/amount_text.hpp"
#include "base/log.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "engine/core/engine_error.hpp"
#include "extract/volumes.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"
#include "ipc/envelope.hpp"

namespace tov::extractq {
namespace {

namespace fs = std::filesystem;
using model::DownloadStatus;

bool extractable(const model::Item& item) {
  return item.status == DownloadStatus::complete && !item.torrent && !item.video &&
         is_archive(item.file_name);
}

std::optional<std::uint64_t> package_id(const model::Item& item) {
  return item.package ? std::optional(item.package->id) : std::nullopt;
}

// Points into app.items, so a set must be used up before the list changes.
struct Volume {
  std::uint32_t number = 0;
  const model::Item* item = nullptr;
};

// The set the download belongs to, in volume order; a plain archive alone.
std::vector<Volume> set_of(const app::App& app, const model::Item& item) {
  auto set = extract::volumes::volume_set(item.file_name);
  if (!set)
    return {{1, &item}};
  std::vector<Volume> found;
  const fs::path folder = item.dest.parent_path();
  for (std::size_t at = 0;; ++at) {
    auto member = volume_set_member(app.items, at, folder, package_id(item), *set);
    if (!member)
      break;
    // The loop's ++at then goes on behind the member just found; without this line the same item
    // would be found again.
    at = *member;
    const model::Item& other = app.items[at];
    found.push_back({extract::volumes::volume_set(other.file_name)->number, &other});
  }
  // The stable sort keeps list order among equal numbers, so of two items for volume 2 the earlier
  // one in the list stays.
  std::ranges::stable_sort(found, {}, &Volume::number);
  auto repeated = std::ranges::unique(found, {}, &Volume::number);
  found.erase(repeated.begin(), repeated.end());
  return found;
}

// Numbers must run 1, 2, 3 without a gap: for 1, 2, 4 the third place wants 3 and the set is
// refused.
bool complete_set(const std::vector<Volume>& set) {
  for (std::size_t i = 0; i < set.size(); ++i)
    if (set[i].number != i + 1 || set[i].item->status != DownloadStatus::complete)
      return false;
  return !set.empty();
}

std::string reason(const extract::ExtractError& error) {
  using K = extract::ExtractErrorKind;
  switch (error.kind) {
  case K::NeedsPassword:
    return std::string(i18n::tr("it needs a password"));
  case K::WrongPassword:
    return std::string(i18n::tr("the password is wrong"));
  case K::VolumeMissing:
    // Volume 0 stands for a missing volume whose number isn't known.
    if (error.volume == 0)
      return std::string(i18n::tr("a volume of it is missing"));
    return i18n::format_named(i18n::tr("volume {n} of it is missing"),
                              {{"n", i18n::format_count(error.volume)}});
  case K::Damaged:
    return std::string(i18n::tr("it is damaged, or not the archive its name says"));
  case K::TooBig:
    return i18n::format_named(
        i18n::tr("it would write {size}, more than the {limit} there is room or reason for"),
        {{"size", model::format_size(error.written)}, {"limit", model::format_size(error.limit)}});
  case K::TooManyEntries:
    return std::string(i18n::tr("it holds too many files or folders"));
  case K::NeedsSevenZip:
    return std::string(i18n::tr("7z and RAR archives need 7-Zip, which isn't installed"));
  case K::NotAnArchive:
    return std::string(i18n::tr("it is not an archive TOV extracts"));
  case K::Stopped:
    return std::string(i18n::tr("it was stopped"));
  case K::Io:
    // A full disk reads as such, not as the system's terse text.
    if (error.io.code() == ENOSPC || error.io.code() == EDQUOT)
      return errors::user_message(download::EngineError::DiskFull{});
    return errors::user_message(download::EngineError::io(error.io));
  }
  return {};
}

} // namespace

// The search includes `from` itself. Base names match without regard to ASCII case, but folder,
// package and kind must be equal; two items without a package count as the same package.
std::optional<std::size_t> volume_set_member(const std::vector<model::Item>& items, std::size_t from,
                                             const fs::path& folder, std::optional<std::uint64_t> package,
                                             const extract::VolumeSet& set) {
  const std::string base = text::ascii_lower(set.base);
  for (std::size_t at = from; at < items.size(); ++at) {
    const model::Item& other = items[at];
    if (other.dest.parent_path() != folder || package_id(other) != package)
      continue;
    auto theirs = extract::volumes::volume_set(other.file_name);
    if (theirs && theirs->kind == set.kind && text::ascii_lower(theirs->base) == base)
      return at;
  }
  return std::nullopt;
}

// A name that is nothing but an ending, such as ".zip", fails the size test and is no archive by
// its ending.
bool is_archive(std::string_view file_name) {
  if (extract::volumes::volume_set(file_name))
    return true;
  auto name = text::ascii_lower(file_name);
  for (std::string_view ending :
       {".zip", ".7z", ".rar", ".tar", ".tgz", ".tar.gz", ".txz", ".tar.xz", ".gz", ".xz"})
    if (name.size() > ending.size() && name.ends_with(ending))
      return true;
  return false;
}

// Called for any volume of a set: while others are unfinished it does nothing, so the call for the
// last one to finish queues them all.
void queue_finished_archive(app::App& app, std::uint64_t id, bool manual) {
  const auto* item = app.find(id);
  if (!item || !extractable(*item))
    return;
  auto set = set_of(app, *item);
  if (!complete_set(set))
    return;
  auto& queue = app.extraction_queue;
  const auto& archive = set.front().item->dest;
  // Its files would land beside it: never among the program's own.
  if (auto refused = app::program_folder_refusal(archive.parent_path())) {
    // Returning before the insert into `in_hand` leaves the archive unmarked, so a later call
    // checks the folder again.
    log::logger("tolvane::extractq")->warn("{} is not extracted: {}", archive.string(), *refused);
    return;
  }
  bool queued = std::ranges::any_of(queue.waiting, [&](const auto& job) { return job.archive == archive; });
  // A manual request may repeat an extraction: the old mark is dropped so that the insert below
  // succeeds. A job still waiting or running keeps its mark, and the request ends there.
  if (!queued && manual && !(queue.current && queue.current->archive == archive))
    queue.in_hand.erase(archive);
  if (!queue.in_hand.insert(archive).second)
    return;
  app::ExtractionJob job;
  for (const auto& volume : set) {
    job.ids.push_back(volume.item->id);
    job.volumes.push_back(volume.item->dest);
  }
  const auto& first = *set.front().item;
  job.archive = archive;
  job.address = first.url;
  if (first.runtime.request && first.runtime.request->referer)
    job.referrer = *first.runtime.request->referer;
  // The package's own choice goes before the general setting.
  job.delete_after = item->package ? item->package->delete_after : app.settings.extract_delete;
  // The password the package came with is tried first; the question comes
  // only when it does not open the archive.
  if (first.package)
    job.password = first.package->password;
  job.manual = manual;
  // Any setting other than 1 or 2 is taken as 0.
  job.subfolder = app.settings.extract_subfolder == 1 || app.settings.extract_subfolder == 2
                      ? app.settings.extract_subfolder
                      : 0;
  queue.waiting.push_back(std::move(job));
}

void password_answer(app::App& app, std::optional<std::string> password) {
  auto& queue = app.extraction_queue;
  // The exchange closes the question whatever the answer, so a cancelled one doesn't leave its job
  // behind.
  auto job = std::exchange(queue.password_job, std::nullopt);
  // A question about no download (the sample the show name opens) has
  // nothing to extract.
  if (!job || !password || job->ids.empty())
    return;
  job->password = std::move(password);
  job->typed = true;
  // The job goes on only if the archive's mark was taken off while the question was open; if it is
  // in hand again, this answer is dropped.
  if (!queue.in_hand.insert(job->archive).second)
    return;
  queue.waiting.push_front(std::move(*job));
}

// Looks from the end of the list and returns a plain archive or a first volume, so a set is
// reported once, by its volume 1. Whether the other volumes are complete is left to
// queue_finished_archive.
std::optional<std::uint64_t> next_finished_archive(const app::App& app) {
  for (auto it = app.items.rbegin(); it != app.items.rend(); ++it) {
    if (it->status != DownloadStatus::complete || !is_archive(it->file_name))
      continue;
    auto set = extract::volumes::volume_set(it->file_name);
    if (!set || set->number == 1)
      return it->id;
  }
  return std::nullopt;
}

std::string problem_text(std::string_view archive_name, const extract::ExtractError& error) {
  // The user's text for a damaged archive leaves out the error's own message, so the log keeps it.
  if (error.kind == extract::ExtractErrorKind::Damaged)
    log::logger("tolvane::extractq")->info("extract: {}: {}", archive_name, error.message);
  // The isolate keeps a right-to-left name from reordering the sentence around it.
  auto name = i18n::isolate_bidi(i18n::first_strong_isolate, utf8::sanitized(archive_name));
  return i18n::format_named(i18n::tr("Couldn't extract {name}: {why}"),
                            {{"name", name}, {"why", reason(error)}});
}

std::optional<fs::path> find_7zip() {
  if (const char* test = std::getenv("TOV_TEST_7ZIP")) {
    // The variable replaces the search: empty or "none" means not installed, and any other value
    // is returned without checking that the file exists.
    if (*test == '\0' || text::ascii_lower(test) == "none")
      return std::nullopt;
    return fs::path(test);
  }
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "";
  while (true) {
    auto end = folders.find(':');
    auto folder = folders.substr(0, end);
    // An empty part, as between the colons of "/a::/b", is skipped rather than read as the current
    // folder. The order of folders outranks that of names: 7za in the first folder wins over 7zz
    // in the second.
    if (!folder.empty())
      for (const char* name : {"7zz", "7z", "7za"}) {
        // With the error code an unreadable folder counts as no match instead of throwing.
        std::error_code ec;
        auto candidate = fs::path(folder) / name;
        if (fs::is_regular_file(candidate, ec))
          return candidate;
      }
    if (end == std::string_view::npos)
      return std::nullopt;
    folders = folders.substr(end + 1);
  }
}

} // namespace tov::extractq
