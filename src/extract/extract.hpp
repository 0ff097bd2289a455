#pragma once
// The entry of the extraction library: recognise an archive by its first
// bytes (and, for compressed forms, its name), unpack it into a private
// temporary folder inside the destination through the member writers (or
// the external archiver for 7z and RAR), then place the result. The
// temporary folder is always removed at the end, so a failed or stopped run
// leaves the destination as it was.
//
// Threads: any one thread per run; blocks until the run ends. Only the
// cancel flag is shared.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "extract/error.hpp"
#include "extract/place.hpp"
#include "platform/files.hpp"

namespace tov::extract {

enum class ArchiveKind : std::uint8_t { Zip, SevenZip, Rar, Tar, TarGz, TarXz, Gz, Xz };

struct ExtractOptions {
  std::filesystem::path destination;
  std::optional<std::string> password;
  std::optional<std::filesystem::path> seven_zip;
  FileHook on_file;
  std::uint64_t size_limit = 0;
  std::uint64_t entry_limit = 100'000;
  std::uint64_t depth_limit = 64;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  std::uint8_t subfolder = 0;
  // The member writers' file calls; tests make writes fail (a full disk).
  const platform::FileCalls* calls = &platform::FileCalls::system();
};

// The format from the first bytes and the lower-case file name; none when
// it is not an archive we know.
std::optional<ArchiveKind> recognise(std::string_view first_bytes, std::string_view lower_name);

ExtractResult<Extracted> extract_archive(const std::filesystem::path& archive, const ExtractOptions& options);

} // namespace tov::extract
