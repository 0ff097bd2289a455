#pragma once
// One yt-dlp download process run on information looked up before
// ("--load-info-json"): the progress, saved-file and chosen-format lines it
// prints, the run's shared status kept up to date from them, and how the
// process ended. Also the search for the saved file when yt-dlp did not
// name it.
//
// Threads: the video run's own thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/tool_progress.hpp"

namespace tov::tools::video {

struct ByteTotals {
  std::optional<std::uint64_t> expected;
  std::uint64_t done_before = 0;
  std::uint64_t current_total = 0;
  std::uint64_t current_done = 0;
  double fraction = 0;
};

struct ProcessStopped {};
struct ProcessFailed {
  std::string text;
};
struct ProcessFinished {
  std::vector<std::string> warnings;
  std::string failure;
  std::optional<std::filesystem::path> saved_path;
  std::optional<std::string> format_line;
  std::variant<int, std::string> exit; // the exit code, or the error met while waiting
  bool succeeded() const { return std::holds_alternative<int>(exit) && std::get<int>(exit) == 0; }
};
using ProcessOutcome = std::variant<ProcessStopped, ProcessFailed, ProcessFinished>;

ProcessOutcome run_download_process(const std::filesystem::path& ytdlp, const std::vector<std::string>& args,
                                    const std::filesystem::path& info_file, SharedProgress& status,
                                    ChildSlot& slot, ByteTotals* totals);

// Applies one "TOVP " line (the text after the marker) to the totals and
// the status.
void apply_progress(std::string_view fields, ByteTotals& totals, ToolProgress& progress);

std::optional<std::filesystem::path> find_output_file(const std::vector<std::string>& args);

} // namespace tov::tools::video
