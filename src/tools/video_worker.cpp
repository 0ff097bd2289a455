#include "tools/video_worker.hpp"

#include <algorithm>

#include "base/thread.hpp"
#include "base/url.hpp"
#include "engine/download/probe.hpp"
#include "engine/http/headers.hpp"

namespace tov::tools::video {
namespace {

// The size of the file behind `address`; the probe's open answer is closed
// in the task that made it.
Task<std::optional<std::uint64_t>> probed_size(url::Url address, download::HeaderMap headers,
                                               download::EngineSettings settings) {
  auto result = co_await download::probe_address(std::move(address), std::move(headers), std::move(settings),
                                                 CancelToken());
  if (!result)
    co_return std::nullopt;
  std::optional<std::uint64_t> size = result->size;
  co_return size;
}

} // namespace

VideoLookup look_up_video(Runtime& runtime, const LookUpRequest& request) {
  VideoLookup lookup = video_info(request.ytdlp, request.address, request.context);
  auto* info = std::get_if<VideoInfo>(&lookup);
  if (!info || !info->direct ||
      std::any_of(info->formats.begin(), info->formats.end(),
                  [](const VideoFormat& f) { return f.size.has_value(); }))
    return lookup;
  auto address = url::Url::parse(request.address);
  if (!address)
    return lookup;
  download::HeaderMap headers;
  if (request.referer && http::is_valid_header_value(*request.referer))
    headers.emplace_back("Referer", *request.referer);
  if (request.cookie && http::is_valid_header_value(*request.cookie))
    headers.emplace_back("Cookie", *request.cookie);
  download::EngineSettings settings = request.settings;
  if (request.user_agent)
    settings.user_agent = *request.user_agent;
  auto size = runtime.block_on(probed_size(std::move(*address), std::move(headers), std::move(settings)));
  if (size && *size)
    for (VideoFormat& format : info->formats)
      format.size = **size;
  return lookup;
}

void start_video_lookup(std::shared_ptr<Runtime> runtime, LookUpRequest request,
                        std::shared_ptr<LookUpSlot> slot, std::function<void()> wake) {
  // A worker: unnamed, with the workers' stack, let go.
  auto worker = tov::start_thread(
      {}, [runtime = std::move(runtime), request = std::move(request), slot, wake]() mutable {
        std::optional<VideoLookup> answer;
        {
          // The request's engine context goes before the UI hears of the answer:
          // the UI may stop the runtime once it has it.
          LookUpRequest owned = std::move(request);
          answer = look_up_video(*runtime, owned);
        }
        runtime.reset();
        {
          std::lock_guard lock(slot->mutex);
          slot->answer = std::move(*answer);
        }
        if (wake)
          wake();
      });
  if (worker) {
    worker->detach();
    return;
  }
  {
    std::lock_guard lock(slot->mutex);
    slot->answer = proc::RunError::start("yt-dlp", worker.error().message());
  }
  if (wake)
    wake();
}

} // namespace tov::tools::video
