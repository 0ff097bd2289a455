#pragma once
// The dump file: our own format holding what the analysis needs of a crashed
// process: the registers of every thread, the memory of their stacks, the
// process's mappings and each module's build-id.
//
// Layout: the 8 bytes "TOVDUMP1", then records of a 4-byte tag, a 4-byte
// zero, an 8-byte length (all little-endian) and that many bytes.
//
// Threads: any; no shared state.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace tov::crash {

// x86-64 general registers in DWARF order: rax rdx rcx rbx rsi rdi rbp rsp
// r8-r15, then the instruction pointer (the return-address column 16).
inline constexpr std::size_t dump_register_count = 17;
using Registers = std::array<std::uint64_t, dump_register_count>;
inline constexpr std::size_t register_sp = 7;
inline constexpr std::size_t register_ip = 16;

struct DumpThread {
  std::uint32_t id = 0;
  std::string name;
  Registers registers{};
};

struct DumpMemory {
  std::uint64_t address = 0;
  std::string bytes;
};

struct DumpModule {
  std::uint64_t start = 0; // the mapping of the file's first byte
  std::uint64_t end = 0;   // end of its last mapping
  std::string path;
  std::string build_id; // raw bytes; empty when the file has none
};

struct DumpData {
  std::uint32_t pid = 0;
  std::uint32_t crashed_thread = 0;
  std::uint32_t code = 0;       // the signal, or requested_dump_code
  std::int32_t signal_code = 0; // si_code
  std::uint64_t fault_address = 0;
  std::uint32_t cpu_count = 0;
  std::string os_version;
  std::vector<DumpThread> threads; // the crashed thread first
  std::vector<DumpMemory> memory;
  std::vector<DumpModule> modules; // the executable first
  std::string maps;                // /proc/PID/maps as read
};

std::string serialize_dump(const DumpData& dump);

// Writes all of `bytes` to a new file from its start (the crash folder's
// dumps and reports, the symbol files).
bool write_whole(int fd, std::string_view bytes);
std::optional<DumpData> parse_dump(std::string_view bytes);
Result<DumpData> read_dump(const std::filesystem::path& path);

// The bytes at [address, address + size) when the dump holds them all.
std::optional<std::string_view> dump_memory_at(const DumpData& dump, std::uint64_t address, std::size_t size);

} // namespace tov::crash
