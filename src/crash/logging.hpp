#pragma once
// The log set-up of the long-running process kinds: one capped, rotating file
// per kind in the "logs" folder of the data folder, and the process-wide
// filter from TOV_LOG or the built-in default.

#include <array>
#include <filesystem>
#include <string_view>

#include "base/log.hpp"
#include "crash/logfile.hpp"

namespace tov::crash {

// The targets under which the dump reader, the dump analysis, the stack
// unwinder and the symbol-file reader log. They are chatty about every odd
// frame, so by default only their errors reach the file.
inline constexpr std::array<std::string_view, 4> dump_analysis_targets = {
    "tov_crash::minidump",
    "tov_crash::processor",
    "tov_crash::unwind",
    "tov_crash::symfile",
};

// Warnings from everyone, information from the program's own components.
inline constexpr std::string_view default_log_filter =
    "warn,tov_crash::minidump=error,tov_crash::processor=error,tov_crash::unwind=error,"
    "tov_crash::symfile=error,tov=info,tov_app=info,tolvane=info,tov_engine=info,tov_torrent=info,"
    "tov_crash=info,tov_tools=info,tov_ipc=info";

// The filter for a value of TOV_LOG (nullptr when it is unset): the value's
// directives when every one parses (an empty value lets nothing pass), else
// the default.
log::Filter log_filter_from(const char* tov_log);

// Sets up logging into data_dir/logs/{log_name}.log. Never fails towards the
// caller: without a folder or file the process runs on without a log. Only
// the first call in a process takes effect.
void init_logging(const std::filesystem::path& data_dir, std::string_view log_name);

} // namespace tov::crash
