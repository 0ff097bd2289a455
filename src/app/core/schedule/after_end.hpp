#pragma once
// What follows the end of downloads in a pass: the completion and failure
// sounds, failure counts, failed downloads moved to the end of their queues,
// completed ones taken out of ordinary queues and offered for extraction;
// later in the pass, the progress windows' when-done choices and the
// "Download complete" windows.
//
// Threads: the application object's owner.

#include <chrono>
#include <cstdint>
#include <span>

#include "app/core/app/app.hpp"
#include "app/core/app/progress.hpp"
#include "app/core/schedule/when_done_answer.hpp"

namespace tov::app {

// Sounds, failure bookkeeping (on the scheduler's clock) and completion
// bookkeeping.
void end_of_downloads(App& app, const ProgressPass& pass);

// Asks the window layer about each completed download: its progress window
// closes, and its when-done choices come back (a WhenDoneAnswer), or its
// "Download complete" window opens.
void completion_follow_ups(App& app, std::span<const std::uint64_t> completed);

// The record of the download's "Download complete" window.
CompleteNotice complete_notice(const model::Item& item);
// Queues the download's "Download complete" window when the settings ask
// for one (and the run has windows).
void tell_complete(App& app, const model::Item& item);

// The when-done word of a progress window: hang up in bit 0, the exit byte
// in bits 8-15, force in bit 16 (only while turning off), the power action in
// bits 24-31 (3: none).
std::uint32_t status_window_word(const StatusWindow& window);

} // namespace tov::app
