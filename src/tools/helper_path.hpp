#pragma once
// Where the helper programs are. Until the tools folder keeps its own
// installs, a helper is the program of that name found on PATH; this is the
// one place that answers, so callers do not care where it comes from.
//
// Threads: any; the version question runs the helper (at most 20 s).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tov::tools {

// One installed helper program.
struct Installed {
  std::string version;
  std::filesystem::path exe;
  friend bool operator==(const Installed&, const Installed&) = default;
};

// The first regular, executable file `name` in the folders of PATH.
std::optional<std::filesystem::path> program_on_path(std::string_view name);

// The helper ("yt-dlp", "ffmpeg", "gallery-dl") with its version as it
// prints it (empty when it does not answer).
std::optional<Installed> find_helper(std::string_view name);

} // namespace tov::tools
