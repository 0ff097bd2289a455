#pragma once
// Showing a file selected in its folder through the desktop's file manager
// (org.freedesktop.FileManager1.ShowItems on the session bus).
//
// Threads: any; blocks on D-Bus for at most the call's time-out, so callers
// keep it off the UI thread.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tov::platform {

// The file's address as the file manager takes it: "file://" and the path,
// percent-encoded.
std::string file_address(const std::filesystem::path& path);

// Asks the file manager to show `path` selected. The error is the bus's or
// the service's own text (no bus, no file manager, a refusal).
// `bus_address` picks another bus than the session one (tests).
std::expected<void, std::string> show_in_file_manager(const std::filesystem::path& path,
                                                      const std::optional<std::string>& bus_address = {});

} // namespace tov::platform
