#pragma once
// The console's video, playlist and gallery commands: they run yt-dlp and
// gallery-dl through the tools layer, poll the run's status and print it as
// text or JSON lines. None of them needs the main program.
//
// Threads: tasks of the command-line runtime; the helpers' blocking calls
// run on its blocking pool.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <expected>
#include <filesystem>
#include <string_view>

#include "base/runtime.hpp"
#include "cli/cli_command.hpp"
#include "cli/output.hpp"

namespace tov::cli {

Task<std::expected<void, RunError>> run_video_info(VideoInfo command, bool json);
Task<std::expected<void, RunError>> run_video_get(VideoGet command, bool json);
Task<std::expected<void, RunError>> run_playlist_info(PlaylistInfo command, bool json);
Task<std::expected<void, RunError>> run_playlist_get(PlaylistGet command, bool json);
Task<std::expected<void, RunError>> run_gallery_get(GalleryGet command, bool json);

// The path for `name` in `folder` that no file a helper wrote for the same
// stem takes: the stem, then "stem (1)", "stem (2)"...
std::filesystem::path free_video_path(const std::filesystem::path& folder, std::string_view name);

// The last entry of a listing of `count` entries from `from` (a count of 0
// counts as 1), without passing the largest number.
std::uint64_t last_entry(std::uint64_t from, std::uint64_t count);

} // namespace tov::cli
