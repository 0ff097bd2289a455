#pragma once
// The desktop's opener as the program finds it, for a test's scope: an
// "xdg-open" first on PATH that writes down each address or path it is
// handed, one a line, and opens nothing.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/env_guard.hpp"

namespace tov::test {

class RecordingOpener {
public:
  explicit RecordingOpener(const std::filesystem::path& folder)
      : told_(folder / "opened.txt"), path_("PATH", with_opener(folder, told_)) {}

  // What it was handed so far, in order.
  std::vector<std::string> opened() const {
    std::ifstream in(told_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

private:
  static std::string with_opener(const std::filesystem::path& folder, const std::filesystem::path& told) {
    namespace fs = std::filesystem;
    const fs::path bin = folder / "opener-bin";
    fs::create_directories(bin);
    {
      // One write of a whole line: two openers at once do not mix theirs.
      std::ofstream script(bin / "xdg-open");
      script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << told.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    return bin.string() + (path ? ":" + std::string(path) : std::string());
  }

  std::filesystem::path told_;
  EnvGuard path_;
};

} // namespace tov::test
