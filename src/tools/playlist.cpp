/*
 * Lists a playlist by running yt-dlp and turning each JSON line it prints into an entry while the
 * program is still working. list_playlist starts the child and a detached reader thread, then
 * returns a PlaylistRun sharing two objects with that thread: the listing and the slot holding the
 * child. Each has its own mutex, and the two are never held together. The caller polls copies
 * through summary and entries_from, and can end the run early with stop.
 */
#include "tools/playlist.hpp"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "base/saturate.hpp"
#include "base/thread.hpp"
#include "base/white_space.hpp"
#include "tools/line_reader.hpp"

namespace tov::tools::playlist {
namespace {

using namespace std::chrono_literals;
constexpr std::size_t k_longest_line = 262144;

bool is_web_address(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

// The reader thread's body: reads lines until the output ends or an entry is refused, waits for
// the child, then publishes the outcome. It holds the cookie file until that wait is over, since
// the child may still need it.
void read_listing(UniqueFd out, std::shared_ptr<PlaylistListing> listing, std::shared_ptr<ChildSlot> slot,
                  std::string listed, std::uint64_t start, std::optional<TempFile> cookie_file) {
  std::uint64_t position = start;
  bool stop = false;
  auto take = [&](std::string_view line) {
    std::optional<RawEntry> raw;
    auto entry = entry_from_line(line, position, listed, &raw);
    if (!entry)
      return;
    std::lock_guard lock(listing->mutex);
    PlaylistSummary& s = listing->summary;
    // stop() sets finished from another thread; the next parsed entry notices it here and ends the
    // reading.
    if (s.finished) {
      stop = true;
      return;
    }
    // Only an entry beyond the limit sets capped, so a playlist of exactly k_most_entries counts
    // as complete.
    if (listing->entries.size() >= k_most_entries) {
      s.capped = true;
      stop = true;
      return;
    }
    if (!s.total)
      s.total = raw->playlist_count;
    if (!s.title && raw->playlist_title && !text::trim(*raw->playlist_title).empty())
      s.title = raw->playlist_title;
    listing->entries.push_back(std::move(*entry));
    s.listed = listing->entries.size();
  };
  // A line too long for an entry is dropped whole.
  read_lines(out.get(), k_longest_line, LongLine::skip, [&](std::string_view line) {
    take(line);
    return !stop;
  });
  out = UniqueFd();

  bool capped;
  {
    std::lock_guard lock(listing->mutex);
    capped = listing->summary.capped;
  }
  std::optional<std::string> error;
  // The lock is dropped for each sleep so that stop() can take the child; an empty slot here means
  // it did.
  while (true) {
    std::unique_lock lock(slot->mutex);
    if (!slot->child)
      break;
    if (capped)
      slot->child->kill();
    auto state = slot->child->try_wait();
    if (!state)
      break;
    if (*state) {
      // The message is built from the child, so this must precede the reset.
      if (**state != 0)
        error = proc::failure_message(*slot->child).message();
      slot->child.reset();
      break;
    }
    lock.unlock();
    std::this_thread::sleep_for(100ms);
  }
  {
    std::lock_guard lock(listing->mutex);
    // A capped run ends by killing the child, so its bad exit status is not reported as an error.
    if (!listing->summary.capped)
      listing->summary.error = std::move(error);
    listing->summary.finished = true;
  }
  cookie_file.reset();
}

} // namespace

// position is the number for an entry without its own playlist_index, and moves on only when an
// entry is returned. From 5, an unnumbered entry gets 5 and leaves 6; one numbered 40 gets 40 and
// leaves 41.
std::optional<PlaylistEntry> entry_from_line(std::string_view line, std::uint64_t& position,
                                             std::string_view listed, std::optional<RawEntry>* raw_out) {
  auto raw = read_raw_entry(line);
  if (!raw)
    return std::nullopt;
  std::optional<std::string> url = raw->webpage_url ? raw->webpage_url : raw->url;
  // A page holding several videos (yt-dlp's generic extractor) names itself as
  // every entry's page; that address would fetch its first video each time,
  // so such an entry goes by its own address.
  if (url && *url == listed && raw->url && is_web_address(*raw->url))
    url = raw->url;
  if (!url || !is_web_address(*url))
    return std::nullopt;
  PlaylistEntry entry;
  entry.url = *url;
  std::string title(text::trim(raw->title ? std::string_view(*raw->title) : std::string_view()));
  entry.title = !title.empty() ? title : raw->id ? *raw->id : *url;
  // A negative, infinite or NaN duration is left unset.
  if (raw->duration && std::isfinite(*raw->duration) && *raw->duration >= 0)
    entry.duration = raw->duration;
  const std::string& t = entry.title;
  const std::string availability = raw->availability.value_or("");
  entry.unavailable = t == "[Private video]" || t == "[Deleted video]" || t == "[Unavailable video]" ||
                      availability == "private" || availability == "needs_auth" ||
                      availability == "premium_only" || availability == "subscriber_only";
  if (raw->playlist_index)
    position = *raw->playlist_index;
  entry.index = position;
  position = saturated_add(position, std::uint64_t{1});
  if (raw_out)
    *raw_out = std::move(*raw);
  return entry;
}

// Numbers start at 1 and a reversed range shrinks to its start: 0 without an end gives "1:", 5 to
// 3 gives "5:5".
std::string items_range(std::uint64_t start, std::optional<std::uint64_t> end) {
  start = std::max<std::uint64_t>(start, 1);
  if (end)
    return fmt::format("{}:{}", start, std::max(*end, start));
  return fmt::format("{}:", start);
}

std::expected<PlaylistRun, proc::RunError> list_playlist(const std::filesystem::path& ytdlp,
                                                         std::string_view address,
                                                         const BrowserContext& context, std::uint64_t start,
                                                         std::optional<std::uint64_t> end) {
  // Clamped here as well as in items_range, because the reader also counts unnumbered entries from
  // this value.
  start = std::max<std::uint64_t>(start, 1);
  std::vector<std::string> args{"--flat-playlist",  "--lazy-playlist",       "-j",
                                "--playlist-items", items_range(start, end), "--no-warnings"};
  auto cookies = proc::write_cookie_file(context, address, "yt-dlp");
  if (!cookies)
    return std::unexpected(cookies.error());
  args.insert(args.end(), cookies->args.begin(), cookies->args.end());
  auto command = proc::ytdlp_command(ytdlp, args, address);
  if (!command)
    return std::unexpected(command.error());
  auto child = proc::spawn(*command, "yt-dlp");
  if (!child)
    return std::unexpected(child.error());
  auto listing = std::make_shared<PlaylistListing>();
  auto slot = std::make_shared<ChildSlot>();
  // The reader owns the output pipe separately from the child, so it can block on reading without
  // holding the slot's mutex.
  UniqueFd out = child->take_stdout();
  slot->child = std::move(*child);
  // The reader is a worker: unnamed, with the workers' stack.
  auto reader = tov::start_thread({}, [out = std::move(out), listing, slot, listed = std::string(address),
                                       start, file = std::move(cookies->file)]() mutable {
    read_listing(std::move(out), listing, slot, std::move(listed), start, std::move(file));
  });
  if (!reader) {
    return std::unexpected(proc::RunError::start("yt-dlp", reader.error().message()));
  }
  // Nothing joins the thread; its shared pointers keep the listing and slot alive even after the
  // PlaylistRun is gone.
  reader->detach();
  return PlaylistRun(std::move(listing), std::move(slot));
}

PlaylistSummary PlaylistRun::summary() const {
  std::lock_guard lock(listing_->mutex);
  return listing_->summary;
}

// Entries are only ever appended, so a caller can pass the count it already has: with 20 of 25 it
// gets copies of the last five.
std::vector<PlaylistEntry> PlaylistRun::entries_from(std::size_t index) const {
  std::lock_guard lock(listing_->mutex);
  if (index >= listing_->entries.size())
    return {};
  return {listing_->entries.begin() + static_cast<std::ptrdiff_t>(index), listing_->entries.end()};
}

void PlaylistRun::stop() {
  std::optional<proc::ToolChild> taken;
  {
    std::lock_guard lock(child_->mutex);
    taken = std::move(child_->child);
    // Moving from an optional leaves it engaged, so the reset is what shows the reader an empty
    // slot.
    child_->child.reset();
  }
  if (taken)
    taken->kill();
  std::lock_guard lock(listing_->mutex);
  listing_->summary.finished = true;
}

std::string format_duration(double seconds) {
  // Written as a negated comparison so that NaN becomes 0 along with negative values.
  if (!(seconds > 0))
    seconds = 0;
  double rounded = std::round(seconds);
  // Converting a double beyond the 64-bit range is undefined, so huge values and infinity take the
  // maximum instead. Rounding comes before the split: 3599.6 becomes 3600 and prints "1:00:00",
  // while 75 prints "1:15".
  std::uint64_t total =
      rounded >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(rounded);
  if (total < 3600)
    return fmt::format("{}:{:02}", total / 60, total % 60);
  return fmt::format("{}:{:02}:{:02}", total / 3600, total / 60 % 60, total % 60);
}

} // namespace tov::tools::playlist
