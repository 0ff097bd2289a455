#pragma once
// The crash report: a plain English text a user can read and choose to send,
// written beside the dump as a .txt file. It tells what happened, where (the
// blamed thread's stack), what the program was doing (the tail of its log),
// on what system, and lists the other threads and the modules. Secrets are
// masked before the text is kept anywhere (see mask.hpp). Nothing is sent.
//
// Threads: any worker; blocks for the analysis.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "crash/analysis.hpp"
#include "crash/classify.hpp"
#include "crash/context.hpp"
#include "crash/mask.hpp"

namespace tov::crash {

struct Report {
  std::optional<Analysis> analysis;
  CrashContext context;
  std::string text;
  std::string signature;
  std::filesystem::path report_path;
  std::optional<std::filesystem::path> dump_path;
  CrashKind kind = CrashKind::crash;
};

struct ReportSetting {
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
  MaskInputs mask = mask_inputs_of_this_user();
};

Report write_report(const std::optional<std::filesystem::path>& dump_path, CrashKind kind,
                    CrashContext context, const std::filesystem::path& data_dir,
                    const std::vector<std::filesystem::path>& symbol_folders,
                    const ReportSetting& setting = {});

// The text alone, for a report input already analysed.
std::string report_text(const ReportInput& input, const std::optional<std::string>& dump_name,
                        const std::vector<std::string>& log_lines, std::chrono::system_clock::time_point now);

// Appends one entry per frame from `start`; with a limit, the frames past it
// are counted in a "… N more" line.
void write_frames(std::string& out, const std::vector<FrameInfo>& frames, std::size_t start,
                  std::optional<std::size_t> limit);
std::string clean_source_path(std::string_view path);

// Where the symbols of the version that crashed are looked for: the
// version's folder under data_dir/"symbols" (when the session named one).
std::vector<std::filesystem::path> symbol_folders(const std::filesystem::path& data_dir,
                                                  const CrashContext& context);

// The last `count` lines of the log "tov" in data_dir/logs, oldest first.
std::vector<std::string> log_tail(const std::filesystem::path& data_dir, std::size_t count = 150);

// The crash folder's own clean-up: dumps and reports older than
// `keep_for` go, and of the dumps only the newest `keep_dumps` stay (each
// with its report). Reports without a dump (an unexpected end) count by age
// only.
inline constexpr std::size_t keep_dumps = 10;
inline constexpr std::chrono::hours keep_for{24 * 30};
void clean_crash_folder(const std::filesystem::path& folder, std::chrono::system_clock::time_point now);

} // namespace tov::crash
