#pragma once
// How the running copy of the program was installed, worked out once per
// process from where the program lies; crash reports and the help windows
// show its text.
//
// Threads: any; the first call computes it, later calls only read.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tov::tools {

enum class InstallKind : std::uint8_t {
  installer = 0,
  portable_zip = 1,
  plain_zip = 2,
  from_source = 9,
};

// "The installer (setup.exe)", "The portable zip", "The plain zip",
// "Built from source".
std::string_view install_kind_text(InstallKind kind);

// The kind of this process.
InstallKind install_kind();

// The rule over its inputs: a portable data folder beside the program makes
// it portable; an unknown program path, built from source; the uninstaller
// "unins000.exe" beside the program, the installer's; else the plain zip.
InstallKind install_kind_for(bool portable_data, const std::optional<std::filesystem::path>& program);

} // namespace tov::tools
