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
  package = 3,  // a .deb or .rpm: the system's package manager updates it
  appimage = 4, // one AppImage file, which an update replaces
  from_source = 9,
};

// "The installer (setup.exe)", "The portable zip", "The plain zip",
// "A system package (.deb or .rpm)", "The AppImage", "Built from source".
std::string_view install_kind_text(InstallKind kind);

// The AppImage file this process was started from (APPIMAGE, a full path).
std::optional<std::filesystem::path> appimage_file();

// The kind of this process.
InstallKind install_kind();

// The rule over its inputs: a program started from an AppImage (its runtime
// sets APPIMAGE) is the AppImage; a portable data folder beside the program
// makes it portable; an unknown program path, built from source; a program
// under /usr, the system package's; the uninstaller "unins000.exe" beside
// the program, the installer's; else the plain zip.
InstallKind install_kind_for(bool portable_data, const std::optional<std::filesystem::path>& program,
                             bool appimage = false);

} // namespace tov::tools
