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
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/cookies.hpp"
#include "tools/subtitles.hpp"
#include "tools/tool_progress.hpp"

namespace tov::tools::video {

class VideoRun {
public:
  VideoRun(std::shared_ptr<SharedProgress> status, std::shared_ptr<ChildSlot> slot,
           std::shared_ptr<std::atomic<bool>> stop_asked)
      : status_(std::move(status)), slot_(std::move(slot)), stop_asked_(std::move(stop_asked)) {}
  ToolProgress progress() const { return status_->copy(); }
  // Ends the helper running now and every later step of the run (a page
  // look-up too).
  void stop();

private:
  std::shared_ptr<SharedProgress> status_;
  std::shared_ptr<ChildSlot> slot_;
  std::shared_ptr<std::atomic<bool>> stop_asked_;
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
