/*
 * Runs one extraction from start to finish: adds up the sizes of the volumes, turns them and the
 * free disk space into a write limit, extracts into the archive's own folder and, when the job
 * asks, moves the volumes to the Trash after a success. The outcome begins as a failure and is
 * replaced by the extractor's answer, so a standard exception thrown there still leaves something
 * to store.
 */
#include "app/core/extract/extract_worker.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "app/core/extract/extract_queue.hpp"
#include "app/model/folder_names.hpp"
#include "engine/core/disk.hpp"
#include "extract/extract.hpp"
#include "platform/trash.hpp"
#include "platform/zone_marker.hpp"

namespace tov::extractq {
namespace {

namespace fs = std::filesystem;

// Stops at UINT64_MAX instead of wrapping round, which would give a huge archive a tiny budget.
// The factor must not be 0.
std::uint64_t times(std::uint64_t size, std::uint64_t factor) {
  return size > UINT64_MAX / factor ? UINT64_MAX : size * factor;
}

// Marks each extracted file with the archive's origin, as the archive has.
extract::FileHook origin_hook(const app::ExtractionJob& job) {
  // Only a web address counts as an origin; for others the empty hook leaves the files unmarked.
  if (!job.address.starts_with("http://") && !job.address.starts_with("https://"))
    return {};
  return [address = job.address, referrer = job.referrer](const fs::path& file) {
    (void)platform::mark_origin(file, address,
                                referrer ? std::optional<std::string_view>(*referrer) : std::nullopt);
  };
}

// Stops at the first file that can't be moved. Volumes before it have been moved by then, and the
// answer is still failed.
app::Recycled recycle(const std::vector<fs::path>& volumes) {
  const std::vector<fs::path> kept = model::existing_paths(volumes);
  const char* test = std::getenv("TOV_TEST_TRASH_DIR");
  if (test && *test) {
    std::error_code ec;
    fs::create_directories(test, ec);
    if (ec)
      return app::Recycled::failed;
    for (const auto& file : kept) {
      fs::rename(file, fs::path(test) / file.filename(), ec);
      if (ec)
        return app::Recycled::failed;
    }
    return app::Recycled::moved;
  }
  for (const auto& file : kept)
    if (!platform::move_to_trash(file))
      return app::Recycled::failed;
  return app::Recycled::moved;
}

} // namespace

std::uint64_t byte_budget(std::uint64_t archive_size, std::optional<std::uint64_t> free) {
  // An archive of 1 KiB gets the 20 GiB floor here, and the next line cuts that to 64 MiB. One of
  // 1 GiB gets 200 GiB, which the next line leaves alone.
  auto budget = std::max(times(archive_size, k_budget_ratio), k_budget_floor);
  budget = std::min(budget, std::max(times(archive_size, k_bomb_ratio), k_bomb_floor));
  // With 128 MiB free or less the budget is 0. Unknown free space leaves this bound out.
  if (free)
    budget = std::min(budget, *free > k_free_margin ? *free - k_free_margin : 0);
  return budget;
}

void extract_thread(app::ExtractionJob job, app::ResultSlot<app::ExtractionOutcome> slot,
                    std::function<void()> wake) {
  std::uint64_t size = 0;
  for (const auto& volume : job.volumes) {
    std::error_code ec;
    auto bytes = fs::file_size(volume, ec);
    // A volume whose size can't be read adds nothing: the budget shrinks, the job goes on.
    if (!ec)
      size = size > UINT64_MAX - bytes ? UINT64_MAX : size + bytes;
  }
  extract::ExtractOptions options;
  options.destination = job.archive.parent_path();
  options.password = job.password;
  options.seven_zip = find_7zip();
  options.on_file = origin_hook(job);
  std::optional<std::uint64_t> free;
  // A bare file name has an empty parent path; the current folder is then measured.
  if (auto drive = disk::free_space(options.destination.empty() ? fs::path(".") : options.destination))
    free = drive->free;
  options.size_limit = byte_budget(size, free);
  options.entry_limit = k_entry_budget;
  options.depth_limit = k_depth_budget;
  options.cancel = job.cancel;
  options.subfolder = job.subfolder;

  app::ExtractionOutcome outcome{std::unexpected(extract::ExtractError::damaged("the decoder failed"))};
  try {
    outcome.result = extract::extract_archive(job.archive, options);
  } catch (const std::exception&) {
    // A library's exception must not end the program: the run just failed.
  }
  if (outcome.result && job.delete_after)
    outcome.recycled = recycle(job.volumes);
  // Stored before the wake, so that the frame it brings finds the answer.
  slot.store(std::move(outcome));
  if (wake)
    wake();
}

} // namespace tov::extractq
