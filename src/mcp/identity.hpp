#pragma once
// Who the server says it is, and the protocol revisions it speaks.
//
// Threads: constants and pure functions; any thread.

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/version.hpp"

namespace tov::mcp {

inline constexpr std::string_view SERVER_NAME = "tolvane";
inline constexpr std::string_view SERVER_VERSION = version::k_number;
inline constexpr std::string_view SERVER_INSTRUCTIONS =
    "Controls Tolvane, the download manager running on this computer. list_downloads shows its "
    "downloads with their ids; pause_downloads, resume_downloads and remove_downloads act on those "
    "ids; add_download adds an address (http, https, ftp, ftps or a magnet link); start_queue starts "
    "the main download queue. Listing and acting on downloads needs the app's automation API, which "
    "the user turns on with `tolvane-cli api on`. Sizes and speeds are in bytes and bytes per second.";

// Oldest first; the last is the newest.
inline constexpr std::array<std::string_view, 5> k_revisions = {"2024-11-05", "2025-03-26", "2025-06-18",
                                                                "2025-11-25", "2026-07-28"};
inline constexpr std::string_view k_newest_revision = k_revisions.back();
// The revision the server's description names.
inline constexpr std::string_view k_described_revision = k_newest_revision;

bool known_revision(std::string_view revision);

// The revision an initialize request gets back for the one it asked for
// (none: the request named none).
std::string_view negotiate_revision(const nlohmann::ordered_json* requested);

// The server description: revision, capabilities, identity, instructions.
nlohmann::ordered_json describe(std::string_view revision = k_described_revision);

// The answer to "server/discover": the description with every known revision.
nlohmann::ordered_json discover();

} // namespace tov::mcp
