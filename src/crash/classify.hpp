#pragma once
// The decisions a crash report takes about its event: the thread it blames,
// whether a frozen window was already idle again, what a freeze's processor
// time says, where the panic machinery ends on a stack, and the one-line
// signature that names the event ("crash in tov::engine::Planner").
//
// Names are C++ names as the analysis gives them, demangled. A place is the
// namespace and class of the function (its name without the last "::"
// component), so that one fault keeps its signature when lines move.
//
// Threads: pure functions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crash/analysis.hpp"
#include "crash/context.hpp"

namespace tov::crash {

struct ReportInput {
  CrashKind kind = CrashKind::crash;
  const CrashContext* context = nullptr; // never null in use
  const Analysis* analysis = nullptr;    // none without a readable dump
};

enum class FreezeVerdict : std::uint8_t { ran_all_along = 0, waiting = 1, starved = 2, undecided = 3 };

// The text before the first "(", without leading "<" and "&", without
// template arguments, cut at the first lambda, then without its last "::"
// component (empty when no "::" is left).
std::string normalize_function_name(std::string_view name);

// The normalised names of the frames from `start` that belong to the program
// itself (in `main_module` when one is given), skipping the standard
// library, the crash machinery and the sanitizers.
std::vector<std::string> own_frame_names(const std::vector<FrameInfo>& frames, std::size_t start,
                                         const std::optional<std::string>& main_module);

const ThreadInfo* blamed_thread(const ReportInput& input);
bool window_was_idle(const ReportInput& input);
FreezeVerdict freeze_verdict(const ReportInput& input, const FrameInfo* top,
                             const std::optional<std::string>& main_module);
std::size_t panic_entry_index(const std::vector<FrameInfo>& frames);
std::string signature(const ReportInput& input);

// "{name} ({id})", or the id alone.
std::string thread_label(const ThreadInfo& thread);

} // namespace tov::crash
