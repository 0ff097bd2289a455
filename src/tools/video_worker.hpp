#pragma once
// The video window's look-up: yt-dlp's information for a page and, for a
// direct media file whose size yt-dlp did not give, the size from a probe
// of the address. It runs on a thread of its own and hands its answer back
// through a result slot, then asks the UI for a frame.
//
// Threads: start_video_lookup() from the UI thread; the worker runs on its
// own thread and blocks it on the shared runtime for the probe.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/runtime.hpp"
#include "engine/download/engine_settings.hpp"
#include "tools/video_info.hpp"

namespace tov::tools::video {

struct LookUpRequest {
  std::filesystem::path ytdlp;
  std::string address;
  BrowserContext context{};
  std::optional<std::string> referer{};
  std::optional<std::string> user_agent{};
  std::optional<std::string> cookie{};
  // The program's own requests' settings, with the engine context the probe
  // runs in (download::with_context).
  download::EngineSettings settings{};
};

// Filled once by the worker, emptied once by the UI.
struct LookUpSlot {
  std::mutex mutex;
  std::optional<VideoLookup> answer;
};

// The look-up itself, blocking (the probe runs on `runtime`).
VideoLookup look_up_video(Runtime& runtime, const LookUpRequest& request);

// Starts the worker; `wake` asks the UI for a frame once the slot is filled.
void start_video_lookup(std::shared_ptr<Runtime> runtime, LookUpRequest request,
                        std::shared_ptr<LookUpSlot> slot, std::function<void()> wake);

} // namespace tov::tools::video
