#pragma once
// The debug files of a released version, for crash reports of a build whose
// debug files were not installed beside it: one zip archive per version in
// the release downloads, holding the tree ".build-id/xx/rest.debug", fetched
// only when a report is being prepared and kept in data_dir/"symbols"/V.
// Every debug file is checked against the build-id its path names before it
// is kept.
//
// Threads: the report's worker; each call blocks.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/runtime.hpp"
#include "engine/download/engine_settings.hpp"

namespace tov::crash {

// Where releases are published. Only a test build points it elsewhere.
struct SymbolSource {
  std::string base = "https://github.com";
  std::string repository = "tolvane/tolvane";
};

std::filesystem::path symbols_dir(const std::filesystem::path& data_dir, std::string_view version);

// Whether a debug file lies in `folder` or up to `depth` folders below it.
bool has_symbol_files(const std::filesystem::path& folder, int depth);

// "Tolvane-{V}-symbols-linux-x64.zip", and its address under the release
// of version V.
std::string archive_name(std::string_view version);
std::string symbols_address(const SymbolSource& source, std::string_view version);

// Unpacks a zip archive held in memory into `folder`. An entry whose name
// would lead outside the folder, or a debug file whose build-id is not the
// one its path names, ends the unpacking with an error; what was written
// before stays.
Result<void> unpack_symbols(std::string_view archive, const std::filesystem::path& folder);

// Downloads the archive of `version` into data_dir/"symbols" through the
// download engine with `settings` (which carry the engine context and the
// user's network choices), continuing what an earlier attempt at the same
// address left; then removes the archive and the symbol folders of other
// versions, and unpacks it into the version's folder. `progress` hears the
// bytes so far every 150 ms, the total once the server told it.
using FetchProgress = std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)>;
Task<Result<void>> fetch_symbols(download::EngineSettings settings, SymbolSource source,
                                 std::filesystem::path data_dir, std::string version,
                                 FetchProgress progress = {});

} // namespace tov::crash
