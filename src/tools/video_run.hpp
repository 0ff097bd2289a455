#pragma once
// A video download: the page is looked up again, the media-server check
// moves its formats to servers this computer reaches, the information is
// written to a private file, and yt-dlp downloads from that file with progress;
// failures lead to a few more attempts under changed conditions, and the
// subtitle steps follow a successful one.
//
// Threads: download_video() from a worker or the command line; the run has
// a thread of its own, which reads the process's network settings (proxy,
// adapter), so it must end before they do: wait_for_runs() before the
// program ends; progress() and stop() from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tools/cookies.hpp"
#include "tools/subtitles.hpp"
#include "tools/tool_progress.hpp"

namespace tov::tools::video {

// Marked once by a run's thread as it ends; shared with those who wait for
// that end, so that it outlives both.
struct RunEnd {
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false; // guarded by mutex
};

class VideoRun {
public:
  VideoRun(std::shared_ptr<SharedProgress> status, std::shared_ptr<ChildSlot> slot,
           std::shared_ptr<std::atomic<bool>> stop_asked, std::shared_ptr<RunEnd> end)
      : status_(std::move(status)), slot_(std::move(slot)), stop_asked_(std::move(stop_asked)),
        end_(std::move(end)) {}
  ToolProgress progress() const { return status_->copy(); }
  // Ends the helper running now and every later step of the run (a page
  // look-up too).
  void stop();
  // Blocks until the run's thread has ended, at most `limit`; true when it
  // has. Its progress is final from then on.
  bool wait_ended(std::chrono::milliseconds limit) const;

private:
  std::shared_ptr<SharedProgress> status_;
  std::shared_ptr<ChildSlot> slot_;
  std::shared_ptr<std::atomic<bool>> stop_asked_;
  std::shared_ptr<RunEnd> end_;
};

struct VideoRequest {
  std::filesystem::path ytdlp;
  std::string address;
  std::string choice; // a format selector or an audio conversion id
  std::filesystem::path folder;
  std::string stem;
  std::optional<std::uint64_t> rate_limit{};
  std::optional<std::filesystem::path> ffmpeg{};
  std::optional<std::uint64_t> expected_size{};
  BrowserContext context{};
  Subs subs{};
};

std::expected<VideoRun, proc::RunError> download_video(VideoRequest request);

// Stops every video download of the process still running and waits for
// their threads: the program's end, before what they read goes away.
void wait_for_runs();

// Runs whose thread has not ended yet.
std::size_t runs_alive();

// The "-o" template: the stem with "%" doubled, then ".%(ext)s".
std::filesystem::path output_template(const std::filesystem::path& folder, std::string_view stem);

} // namespace tov::tools::video
