#pragma once
// The records of a dump's analysis: each thread's stack with function names
// and source places, the modules, and what the crash was.
//
// Threads: plain values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::crash {

struct FrameInfo {
  std::optional<std::string> function;
  std::optional<std::string> source_file;
  std::optional<std::string> module; // the module's file name
  std::optional<std::uint32_t> line;
  std::uint64_t module_offset = 0;
  friend bool operator==(const FrameInfo&, const FrameInfo&) = default;
};

struct ThreadInfo {
  std::vector<FrameInfo> frames; // innermost first
  std::optional<std::string> name;
  std::uint32_t id = 0;
};

struct ModuleInfo {
  std::string name; // the file name
  std::optional<std::string> version{};
  std::optional<std::string> debug_id{}; // the build-id in hexadecimal
  std::uint64_t base = 0;
};

struct Analysis {
  std::optional<std::uint64_t> crash_address;
  std::vector<ThreadInfo> threads;
  std::vector<ModuleInfo> modules; // the executable first
  std::string os = "linux";
  std::string cpu = "amd64";
  std::vector<std::string> modules_without_symbols; // sorted
  std::optional<std::string> crash_reason;
  std::optional<std::string> os_version;
  std::optional<std::string> cpu_info;
  std::optional<std::uint32_t> crash_thread;
  std::uint32_t cpu_count = 0;
  bool requested = false;
};

// The part after the last "/" or "\", or the whole text.
std::string file_name_of(std::string_view path);

} // namespace tov::crash
