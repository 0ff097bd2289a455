#pragma once
// Reads a small file whole, refusing it by its length before reading.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tov::icons {

// Nothing for a missing or unreadable path, a folder, or a file longer than
// `max_bytes`.
std::optional<std::vector<std::uint8_t>> read_small_file(const std::filesystem::path& path,
                                                         std::uintmax_t max_bytes);

} // namespace tov::icons
