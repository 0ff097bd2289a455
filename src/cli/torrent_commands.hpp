#pragma once
// `torrent-create`, `torrent-info` and `torrent-get`: BitTorrent without the
// window and without the running program. The last two open a session of
// their own in a temporary folder that goes when the command ends.
//
// Threads: tasks on the runtime the command-line mode drives.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <expected>
#include <string>
#include <vector>

#include "base/runtime.hpp"
#include "cli/cli_command.hpp"
#include "cli/output.hpp"

namespace tov::cli {

Task<std::expected<void, RunError>> run_torrent_create(TorrentCreate create, bool json);
Task<std::expected<void, RunError>> run_torrent_info(TorrentInfo info, bool json);
Task<std::expected<void, RunError>> run_torrent_get(TorrentGet get, bool json);

} // namespace tov::cli
