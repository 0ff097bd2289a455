#pragma once
// What the application makes of a video or gallery run: the run's status as
// the snapshot every download shows, and, once a run completed, the remarks
// about its subtitles and the origin marks on the files it wrote.
//
// Threads: the UI thread; the status copies are taken under the run's own
// mutex by its progress operation, the marks are written afterwards.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.hpp"
#include "engine/download/job.hpp"
#include "tools/tool_progress.hpp"

namespace tov::tools {

// A time as the snapshots carry it: 100-nanosecond intervals since
// 1601-01-01 UTC (a time before 1970 counts as 1970).
std::uint64_t file_time(std::chrono::system_clock::time_point when);

download::JobSnapshot tool_progress_snapshot(const ToolProgress& progress, const url::Url& address);

// The remarks of a completed video run (translated); writes the origin
// marks on the video and its subtitle files. Nothing for an address that is
// not http or https.
std::vector<std::string> complete_video_run(const ToolProgress& fresh, const url::Url& address,
                                            const std::optional<std::string>& referrer);

// Writes the origin marks on the files a gallery run wrote.
void complete_gallery_run(const std::vector<std::filesystem::path>& files, const url::Url& address);

} // namespace tov::tools
