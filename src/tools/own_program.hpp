#pragma once
// The user's own copy of a helper program: asked for its version, accepted
// only when the answer reads as that very program's version (for gallery-dl
// not older than 1.20.0), and recorded in "programs.json".
//
// Threads: check_own_program and probe_helper_versions block (up to the
// program's 20 s); the helpers window runs the latter on a thread of its own
// and reads the slot from the UI thread.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tools/install_error.hpp"
#include "tools/tools_folder.hpp"

namespace tov::tools {

// The version a helper's version output states: the first non-blank line
// (for ffmpeg the word after "ffmpeg version " on it); none when the answer
// is not that program's.
std::optional<std::string> version_from_answer(Helper helper, std::string_view output);

// Runs the program with its version argument ("--version", ffmpeg's
// "-version") and gives its standard output; none when it cannot start,
// fails or runs past `limit` (it is killed then).
std::optional<std::string> ask_version(const std::filesystem::path& program, Helper helper,
                                       std::chrono::milliseconds limit);

// Checks the picked program and records it as the helper's own program.
std::expected<Installed, InstallError> check_own_program(const std::filesystem::path& tools,
                                                         const std::filesystem::path& program, Helper helper);

// Where the check's answer goes: empty while it runs, then no text (the
// program was taken) or the sentence saying why not.
struct ProbeSlot {
  std::mutex mutex;
  std::optional<std::optional<std::string>> answer;
};

struct ProbeRequest {
  std::filesystem::path tools;
  std::filesystem::path program;
  Helper helper = Helper::ytdlp;
  std::shared_ptr<ProbeSlot> slot;
  std::function<void()> wake; // asks the UI for a frame
  // The user's sentence for a refusal (empty: the error's English text).
  std::function<std::string(const InstallError&)> sentence;
};

// The thread body: checks, stores the answer, wakes the UI.
void probe_helper_versions(ProbeRequest request);

} // namespace tov::tools
