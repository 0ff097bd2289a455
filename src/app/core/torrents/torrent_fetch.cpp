/*
 * Downloads a web address into a temporary file through the engine, polls the job so that an
 * oversized answer is cut off, then reads the bytes back and deletes the file. The inner fetch
 * keeps "too large" (an empty optional) apart from a failure; the outer one sets the limit and
 * turns the empty result into the not-a-torrent message. Whether an address is a .torrent link at
 * all is decided separately, without any request.
 */
#include "app/core/torrents/torrent_fetch.hpp"

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "app/core/app/errors.hpp"
#include "base/text_case.hpp"
#include "base/wakeup.hpp"
#include "base/white_space.hpp"
#include "engine/download/download.hpp"
#include "engine/download/job.hpp"
#include "i18n/i18n.hpp"
#include "platform/dirs.hpp"
#include "torrent/metainfo.hpp"

namespace tov::torrents {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t k_max_torrent = 10485760;

// Removing a file that does not exist is no error for fs::remove and other errors are dropped, so
// this can run before the job as well as after it.
void delete_fetched(const fs::path& file) {
  std::error_code ignored;
  for (const char* extra : {"", ".tov.json", ".tov.part"})
    fs::remove(file.string() + extra, ignored);
}

} // namespace

Task<std::expected<std::optional<std::string>, std::string>>
fetch_torrent_file(download::EngineContextRef engine, TorrentContext context, url::Url address,
                   download::EngineSettings settings, std::uint64_t limit, download::HeaderMap headers) {
  if (context.folder.empty())
    co_return std::unexpected(std::string(i18n::tr("no data folder")));
  // Inside the data folder, as private as the rest of it.
  if (auto made = platform::create_private_dirs(context.folder); !made)
    co_return std::unexpected(made.error().message());
  // Named after the moment, so that a fetch never meets another's leftovers.
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  const fs::path file = context.folder / fmt::format("fetched-{}.part-of-tov", now.count());
  delete_fetched(file);
  download::JobHandle job = download::start_job(
      engine, download::JobRequest{download::Destination::file(file), std::move(headers), std::move(address)},
      std::move(settings), std::nullopt);
  // Watched while it runs: a file larger than a .torrent can be is stopped.
  bool too_large = false;
  Wakeup pause;
  for (;;) {
    // An empty snapshot has nothing to judge yet; the loop just waits for the next one.
    const auto snapshot = download::job_snapshot(*job.shared);
    if (snapshot) {
      // The announced size stops the job as soon as it is known; the downloaded count catches a
      // server that announces none or too little. With a limit of 10485760, an announced 20000000
      // ends the job at the first snapshot that shows it.
      if ((snapshot->size && *snapshot->size > limit) || snapshot->downloaded > limit) {
        too_large = true;
        job.cancel.stop();
        break;
      }
      if (snapshot->status == download::k_complete || snapshot->status == download::k_failed ||
          snapshot->status == download::k_stopped)
        break;
    }
    (void)co_await pause.wait_until(SteadyClock::now() + 100ms, CancelToken());
  }
  // Waited for even after a stop, so that the job has ended before its file is read or deleted.
  // The handle is moved away here and must not be used afterwards.
  const download::JobOutcome outcome = co_await download::wait_job(std::move(job));
  std::expected<std::optional<std::string>, std::string> answer = std::optional<std::string>();
  // Tested before the outcome: a job stopped for its size may well end as an error, which would
  // hide the real reason.
  if (too_large) {
    answer = std::optional<std::string>();
  } else if (!outcome) {
    answer = std::unexpected(errors::user_message(outcome.error()));
  } else if (auto bytes = torrent::read_torrent_file(file); bytes) {
    // The size is checked once more on the bytes read, because a job can finish between two polls
    // without a snapshot having shown its size.
    answer = bytes->size() > limit ? std::nullopt : std::optional<std::string>(std::move(*bytes));
  } else if (bytes.error().kind() != i18n::IoErrorKind::invalid_input) {
    // The kind invalid_input is left out on purpose: answer then keeps its empty optional, the
    // same result as for a file over the limit.
    answer = std::unexpected(bytes.error().message());
  }
  delete_fetched(file);
  co_return answer;
}

Task<std::expected<std::string, std::string>> fetch_torrent(download::EngineContextRef engine,
                                                            TorrentContext context, url::Url address,
                                                            download::EngineSettings settings,
                                                            download::HeaderMap headers) {
  auto fetched = co_await fetch_torrent_file(std::move(engine), std::move(context), std::move(address),
                                             std::move(settings), k_max_torrent, std::move(headers));
  if (!fetched)
    co_return std::unexpected(std::move(fetched.error()));
  if (!*fetched)
    co_return std::unexpected(errors::torrent_message(torrent::TorrentErrorKind::not_a_torrent));
  co_return std::move(**fetched);
}

bool is_torrent_link(const url::Url& address, std::optional<std::string_view> file_name,
                     std::optional<std::string_view> mime_type) {
  const std::string_view scheme = address.scheme();
  if (scheme != "http" && scheme != "https")
    return false;
  if (text::ascii_lower(address.path()).ends_with(".torrent"))
    return true;
  if (file_name && text::ascii_lower(*file_name).ends_with(".torrent"))
    return true;
  if (mime_type) {
    // Parameters are cut off first: "Application/X-BitTorrent; a=b" is compared as
    // "application/x-bittorrent". Without a semicolon find returns npos and substr keeps the whole
    // text.
    const std::string_view type = text::trim(mime_type->substr(0, mime_type->find(';')));
    return text::ascii_lower(type) == "application/x-bittorrent";
  }
  return false;
}

} // namespace tov::torrents
