#pragma once
// The download limit: at most a number of megabytes within a sliding window
// of hours. Each pass counts the bytes that arrived since the previous one
// into a per-second history; when the window holds the cap, every running
// download is stopped and marked waiting, and when the window has moved on
// (or the limit is switched off) those downloads start again, except any
// that finished after all.
//
// Threads: the application object's owner.

#include <chrono>
#include <cstdint>
#include <deque>

#include "app/core/app/app.hpp"

namespace tov::app {

using SteadyTime = std::chrono::steady_clock::time_point;

// Drops the entries at least `window_seconds` old from the front (an entry
// after `now` stops the trimming), then sums the rest.
std::uint64_t window_bytes(std::deque<LimitEntry>& history, SteadyTime now, std::uint64_t window_seconds);

// How long until the window's bytes fall below the cap: zero when they
// already are, or never would by the history alone.
std::chrono::seconds limit_wait(const std::deque<LimitEntry>& history, std::uint64_t used, std::uint64_t cap,
                                std::uint64_t window_seconds, SteadyTime now);

// The clock time the notice names: "%-I:%M %p" in English, "%H:%M" otherwise.
std::string resume_clock_text(std::chrono::system_clock::time_point at, std::string_view language_code);

// The notice of the limit reached, the downloads to resume at `resume_at`.
LimitNotice limit_notice(const App& app, std::chrono::system_clock::time_point resume_at);

void download_limit_step(App& app, SteadyTime now = std::chrono::steady_clock::now());

} // namespace tov::app
