#pragma once
// Reading a file of addresses to import: a regular file only (a folder, a
// FIFO or a device is refused without waiting on it), and at most
// k_list_file_limit of it, cut after the last line end within the limit so
// that no address is read in half.
//
// Threads: any; read_list_file blocks.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/actions/address_list.hpp"

namespace tov::app {

inline constexpr std::uint64_t k_list_file_limit = 16ULL * 1024 * 1024;

// A list file as read: its entries, or why it could not be read.
struct ListRead {
  std::vector<ListEntry> entries;
  std::optional<std::string> error;
  bool cut = false; // longer than the limit: only its first lines were read
};

ListRead read_list_file(const std::filesystem::path& path, std::uint64_t limit = k_list_file_limit);

// The notice's text for a file that was cut at the limit.
std::string list_cut_text(const std::string& file);

} // namespace tov::app
