#pragma once
// Listing the videos of a playlist or channel with yt-dlp, flat and lazily:
// a reading thread turns each output line into an entry of a shared listing
// that the caller polls while the run goes on.
//
// Threads: list_playlist() from a worker or the command line; the listing
// is read under its mutex by any thread; one reading thread per run.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cookies.hpp"
#include "tools/proc.hpp"
#include "tools/raw_records.hpp"
#include "tools/tool_progress.hpp"

namespace tov::tools::playlist {

using platform::UniqueFd;

inline constexpr std::size_t k_most_entries = 20000;

struct PlaylistEntry {
  std::optional<double> duration;
  std::string url;
  std::string title;
  std::uint64_t index = 0;
  bool unavailable = false;
  friend bool operator==(const PlaylistEntry&, const PlaylistEntry&) = default;
};

struct PlaylistSummary {
  std::optional<std::uint64_t> total;
  std::optional<std::string> title;
  std::optional<std::string> error;
  std::uint64_t listed = 0;
  bool finished = false;
  bool capped = false;
};

struct PlaylistListing {
  std::mutex mutex;
  PlaylistSummary summary;
  std::vector<PlaylistEntry> entries;
};

class PlaylistRun {
public:
  PlaylistRun(std::shared_ptr<PlaylistListing> listing, std::shared_ptr<ChildSlot> child)
      : listing_(std::move(listing)), child_(std::move(child)) {}
  PlaylistSummary summary() const;
  std::vector<PlaylistEntry> entries_from(std::size_t index) const;
  // Ends yt-dlp and marks the listing finished; what was listed stays.
  void stop();

private:
  std::shared_ptr<PlaylistListing> listing_;
  std::shared_ptr<ChildSlot> child_;
};

// The "--playlist-items" range from `start` (0 counts as 1) to `end`
// (raised to the start), or to the list's end.
std::string items_range(std::uint64_t start, std::optional<std::uint64_t> end);

std::expected<PlaylistRun, proc::RunError> list_playlist(const std::filesystem::path& ytdlp,
                                                         std::string_view address,
                                                         const BrowserContext& context, std::uint64_t start,
                                                         std::optional<std::uint64_t> end);

// The entry of one output line of the listing of `listed`; none for a line
// that is no usable entry. `position` is the running index, advanced past a
// taken entry.
std::optional<PlaylistEntry> entry_from_line(std::string_view line, std::uint64_t& position,
                                             std::string_view listed, std::optional<RawEntry>* raw = nullptr);

std::string format_duration(double seconds);

} // namespace tov::tools::playlist
