#pragma once
// The processes of this machine as /proc shows them: each one's state, its
// parent and its process group.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tov::test {

struct ProcessStat {
  pid_t pid = 0;
  char state = 0; // 'R', 'S', ..., 'Z' for a zombie nobody has reaped yet
  pid_t parent = 0;
  pid_t group = 0;
};

// None when the process is gone.
inline std::optional<ProcessStat> process_stat(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return std::nullopt;
  // pid (comm) state ppid pgrp ...: comm may hold spaces and brackets, so
  // read after the last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos)
    return std::nullopt;
  ProcessStat found{.pid = pid};
  if (std::sscanf(line.c_str() + close + 1, " %c %d %d", &found.state, &found.parent, &found.group) != 3)
    return std::nullopt;
  return found;
}

inline std::vector<ProcessStat> all_processes() {
  std::vector<ProcessStat> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    char* end = nullptr;
    const long pid = std::strtol(name.c_str(), &end, 10);
    if (*end != '\0' || pid <= 0)
      continue;
    if (auto stat = process_stat(static_cast<pid_t>(pid)))
      found.push_back(*stat);
  }
  return found;
}

} // namespace tov::test
