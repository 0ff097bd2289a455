#pragma once
// Moving a finished run's temporary folder into the destination: straight,
// or inside one folder named after the archive; a name already taken in the
// destination gets a numbered name, never an overwrite. Every file that
// arrives is passed to the run's callback.
//
// Threads: the run's.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "extract/error.hpp"
#include "extract/safe.hpp"

namespace tov::extract {

using FileHook = std::function<void(const std::filesystem::path&)>;

struct Extracted {
  std::filesystem::path folder;
  std::vector<SkippedEntry> skipped;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t numbered = 0;
};

// The name a subfolder for the archive gets ("movie" for movie.part1.rar,
// "report" for report.tar.gz).
std::string archive_stem(std::string_view file_name);

ExtractResult<Extracted> place_result(const std::filesystem::path& temporary, std::string_view archive_name,
                                      const std::filesystem::path& destination, std::uint8_t mode,
                                      const FileHook& on_file, std::vector<SkippedEntry> skipped,
                                      std::uint64_t written);

// Calls `on_file` for every file below `folder` (links neither followed nor
// reported); the count.
Result<std::uint64_t> walk_files(const std::filesystem::path& folder, const FileHook& on_file);

} // namespace tov::extract
