#pragma once
// Private to engine/download: only its own files include this header.
// The checks a resume makes before it continues a stored download: that the
// state file is the one of the target it names, that the part file is still
// there at the stored size, that the stored segments cover the file, and,
// for FTP, that the server's file has neither another size nor another time.
// Also the sign-in a resume asks with, which the state file never holds.
//
// Pure functions, except those marked blocking (run them on the blocking
// pool). Any thread.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/url.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/download/ftp_download.hpp"
#include "engine/download/part_file.hpp"
#include "engine/download/planner.hpp"
#include "engine/download/state.hpp"

namespace tov::download {

// The planner's take-over time of a resumed download.
inline constexpr std::chrono::milliseconds k_resume_take_over{20};

// BadState "{state path}: {why}".
EngineError resume_refused(const std::filesystem::path& state_path, std::string_view why);

// The target a state file continues, or none when the file is not the state
// file of its stored target `dest`. `state_file` is absolute
// (platform::absolute_path). An absolute `dest` must name the same file on
// the disk as `state_file` (links and ".." allowed): the target is `dest`. A
// relative `dest` was relative to a folder the state file does not record:
// it must name the state file from the ancestor of `state_file` (as spelled,
// or with links resolved) as deep as `dest` has folders, leading ".."
// aside, and the target is that ancestor joined with `dest`. Blocking.
std::optional<std::filesystem::path> resume_target(const std::filesystem::path& state_file,
                                                   const std::filesystem::path& dest);

// The stored address with the caller's password when the caller's address
// names the same scheme, host, port and user; otherwise the stored address
// as it is (no password). A stored address on another server never gets it.
url::Url with_sign_in(url::Url stored, const std::optional<url::Url>& caller);

// The system's message of a failure: "No such file or directory (os error
// 2)" for an errno value, the failure's own text otherwise.
std::string system_message(const Error& error);

// Whether the download finished already: the part file is gone and the
// target is a regular file (not a link) of exactly `size` bytes. Blocking.
bool finished_already(const std::filesystem::path& target, std::uint64_t size);

// Opens the target's existing part file for reading and writing, locked,
// never through a link at its last component nor one with other hard links,
// and checks its length. A part file another process holds gives
// InUseElsewhere. Blocking.
std::expected<std::shared_ptr<PartFileHandle>, EngineError>
open_stored_part(const std::filesystem::path& target, const std::filesystem::path& state_path,
                 std::uint64_t size, const platform::FileCalls& calls = platform::FileCalls::system());

// FileChanged when the server's time (unless `ignore_mtime`) or size differ
// from the stored ones; a side the server or the state does not give is not
// compared.
std::expected<void, EngineError> compare_ftp_file(const FtpCheck& check, const state::ResumeState& stored,
                                                  bool ignore_mtime);

// The bytes on disk: the sum of cursor - start.
std::uint64_t bytes_on_disk(std::span<const state::SavedSegment> segments);

// "Resuming: 1.50 KB of 10.0 MB on disk, from example.com" ("?" without a host).
std::string resuming_line(std::uint64_t on_disk, std::uint64_t size, const url::Url& from);

// The planner rebuilt from the stored segments, or BadState "{state path}:
// segments do not cover the file".
std::expected<planner::Planner, EngineError> resume_planner(const state::ResumeState& stored,
                                                            const std::filesystem::path& state_path,
                                                            std::uint64_t min_split);

// The finished file's time: the Last-Modified date, when asked for and it
// reads as an HTTP date.
std::optional<std::chrono::system_clock::time_point>
resume_file_time(bool set_creation_date, const std::optional<std::string>& last_modified);

} // namespace tov::download
