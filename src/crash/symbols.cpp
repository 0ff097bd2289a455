/*
 * Fetches the debug files of one released version and keeps them on disk. fetch_symbols downloads
 * or resumes the zip, reads it into memory, clears other versions' folders and hands the bytes to
 * unpack_symbols. That function takes the entries in archive order, and each file passes its name,
 * type and build-id checks before write_new_file stores it. The state between runs is the
 * "symbols" folder under the data directory: the archive being downloaded, its resume state and
 * one folder per version.
 */
#include "crash/symbols.hpp"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "base/url.hpp"
#include "base/wait.hpp"
#include "engine/download/download.hpp"
#include "engine/download/engine_context.hpp"
#include "engine/download/job.hpp"
#include "engine/download/resume.hpp"
#include "engine/download/state.hpp"
#include "platform/lazy_archive.hpp"
#include "platform/small_file.hpp"
#include <elfutils/libdwelf.h>
#include <gelf.h>

#include "base/ascii.hpp"
#include "crash/dump.hpp"
#include "platform/dirs.hpp"

namespace tov::crash {
namespace {

// A symbols archive of a large program is some hundreds of megabytes.
constexpr std::size_t max_archive = 1024u * 1024 * 1024;
// How often a running download's figures are read.
constexpr auto k_progress_interval = std::chrono::milliseconds(150);

// The build-id a path ".build-id/xx/rest.debug" names; empty for other paths.
std::string build_id_named_by(const std::filesystem::path& relative) {
  std::vector<std::string> parts;
  for (const auto& part : relative)
    parts.push_back(part.string());
  // The last three parts are looked at, so leading folders don't matter. For
  // "x/.build-id/ab/cdef.debug" the parts before the suffix give "ab" and "cdef"; dropping the six
  // characters of ".debug" yields "abcdef".
  if (parts.size() < 3 || parts[parts.size() - 3] != ".build-id" || !parts.back().ends_with(".debug"))
    return {};
  return parts[parts.size() - 2] + parts.back().substr(0, parts.back().size() - 6);
}

// Empty when the bytes are not ELF or carry no build-id, which never equals the non-empty id a
// path names.
std::string build_id_of_elf(std::string_view bytes) {
  // libelf requires this call before its other functions.
  elf_version(EV_CURRENT);
  Elf* elf = elf_memory(const_cast<char*>(bytes.data()), bytes.size());
  if (elf == nullptr)
    return {};
  const void* id = nullptr;
  ssize_t size = dwelf_elf_gnu_build_id(elf, &id);
  // The id points into data held by the ELF handle, so it is turned into text before elf_end.
  std::string out =
      size > 0 ? ascii::encode_hex({static_cast<const std::uint8_t*>(id), static_cast<std::size_t>(size)})
               : "";
  elf_end(elf);
  return out;
}

// Any ".." is refused, even in "a/../b", which would stay inside: the test looks at the parts
// alone and needs no file system.
bool safe_relative(const std::filesystem::path& path) {
  if (path.empty() || path.is_absolute())
    return false;
  for (const auto& part : path)
    if (part == "..")
      return false;
  return true;
}

Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  TRY(platform::create_private_dirs(path.parent_path()));
  // O_TRUNC lets a repeated unpack replace an earlier file; O_NOFOLLOW makes the open fail when
  // the last part of the path is a symbolic link.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return std::unexpected(Error::from_errno("open"));
  bool written = write_whole(fd, bytes);
  // Saved before close, which may change errno.
  int error = errno;
  ::close(fd);
  if (!written)
    return std::unexpected(Error::from_errno(error, "write"));
  return {};
}

} // namespace

std::filesystem::path symbols_dir(const std::filesystem::path& data_dir, std::string_view version) {
  return data_dir / "symbols" / std::string(version);
}

// From a version's folder the tree needs a depth of 2: ".build-id" is searched with 1 left and
// "xx" with 0, where the files are seen. A depth of 1 stops before "xx". A folder that can't be
// read counts as having none.
bool has_symbol_files(const std::filesystem::path& folder, int depth) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec)
    return false;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec)
      return false;
    if (it->is_directory(ec)) {
      if (depth > 0 && has_symbol_files(it->path(), depth - 1))
        return true;
    } else if (it->path().extension() == ".debug") {
      return true;
    }
  }
  return false;
}

std::string archive_name(std::string_view version) {
  return fmt::format("Tolvane-{}-symbols-linux-x64.zip", version);
}

// The "v" belongs to the release tag only: version "1.4.0" gives the tag "v1.4.0" and a file name
// with plain "1.4.0".
std::string symbols_address(const SymbolSource& source, std::string_view version) {
  return fmt::format("{}/{}/releases/download/v{}/{}", source.base, source.repository, version,
                     archive_name(version));
}

Result<void> unpack_symbols(std::string_view archive, const std::filesystem::path& folder) {
  if (!platform::archive_library().available())
    return std::unexpected(Error(platform::archive_library().unavailable_text()));
  // Owned from here on, so each early return below frees the reader.
  std::unique_ptr<struct archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                       TOV_ARCHIVE(archive_read_free));
  archive_read_support_format_zip(reader.get());
  if (archive_read_open_memory(reader.get(), archive.data(), archive.size()) != ARCHIVE_OK)
    return std::unexpected(Error(archive_error_string(reader.get())));
  archive_entry* entry = nullptr;
  for (;;) {
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF)
      return {};
    if (status != ARCHIVE_OK)
      return std::unexpected(Error(archive_error_string(reader.get())));
    std::filesystem::path name = archive_entry_pathname(entry);
    if (!safe_relative(name))
      return std::unexpected(Error(fmt::format("{} leads outside the symbol folder", name.string())));
    if (archive_entry_filetype(entry) == AE_IFDIR) {
      TRY(platform::create_private_dirs(folder / name));
      continue;
    }
    // Symbolic links and devices are refused: through a link, a later entry with a harmless name
    // could land outside the folder.
    if (archive_entry_filetype(entry) != AE_IFREG)
      return std::unexpected(Error(fmt::format("{} is not a plain file", name.string())));
    // The file is gathered whole because its build-id must be compared before anything is written.
    std::string bytes;
    char block[65536];
    for (;;) {
      la_ssize_t n = archive_read_data(reader.get(), block, sizeof block);
      if (n < 0)
        return std::unexpected(Error(archive_error_string(reader.get())));
      if (n == 0)
        break;
      bytes.append(block, static_cast<std::size_t>(n));
    }
    std::string named = build_id_named_by(name);
    if (!named.empty() && build_id_of_elf(bytes) != named)
      return std::unexpected(
          Error(fmt::format("{} is not the debug file of build {}", name.string(), named)));
    TRY(write_new_file(folder / name, bytes));
  }
}

Task<Result<void>> fetch_symbols(download::EngineSettings settings, SymbolSource source,
                                 std::filesystem::path data_dir, std::string version,
                                 FetchProgress progress) {
  // The version names a folder that old versions are pruned beside.
  if (version.empty() || version.find('/') != std::string::npos || version == "." || version == "..")
    co_return std::unexpected(Error(fmt::format("not a version: {}", version)));
  auto address = url::Url::parse(symbols_address(source, version));
  if (!address)
    co_return std::unexpected(Error(address.error().message()));
  if (!settings.context)
    co_return std::unexpected(Error("no engine context for the download"));
  const download::EngineContextRef context = settings.context;

  const auto root = data_dir / "symbols";
  if (auto made = platform::create_private_dirs(root); !made)
    co_return std::unexpected(made.error());
  const auto archive_file = root / archive_name(version);

  // An earlier attempt at this very address goes on where it stopped.
  const auto state_file = state::state_path(archive_file);
  std::optional<download::JobHandle> job;
  // The stored state is used only if its address matches, since it may describe another source's
  // download. If there is none, or resuming fails, job stays empty and a new download starts
  // below.
  if (auto stored = state::read_resume_state(state_file);
      stored && stored->url.serialize() == address->serialize())
    if (auto resumed = download::resume_job(context, state_file, {}, settings))
      job = std::move(*resumed);
  if (!job)
    job = download::start_to_file(context, *address, archive_file, settings);

  for (;;) {
    auto snapshot = download::job_snapshot(*job->shared);
    // Reported before the status is tested, so the final figures are heard too.
    if (progress)
      progress(snapshot->downloaded, snapshot->size);
    // This ends the wait only; whether the download succeeded is told by the outcome below.
    if (snapshot->status >= download::k_complete)
      break;
    (void)co_await sleep(k_progress_interval, CancelToken{});
  }
  const download::JobOutcome outcome = co_await download::wait_job(std::move(*job));
  if (!outcome)
    co_return std::unexpected(Error(outcome.error().message()));

  auto bytes = platform::read_small_file(archive_file, max_archive);
  if (!bytes)
    co_return std::unexpected(bytes.error());
  std::error_code ec;
  // The bytes are in memory by now, so unpacking doesn't need the file. Errors here and in the
  // pruning are ignored: leftovers don't stop the new symbols from being unpacked.
  std::filesystem::remove(archive_file, ec);
  // One version's symbols at a time: the others belong to replaced builds.
  // Plain files (another version's unfinished archive) stay.
  for (const auto& entry : std::filesystem::directory_iterator(root, ec))
    if (entry.path().filename() != version && entry.is_directory(ec) && !entry.is_symlink(ec))
      std::filesystem::remove_all(entry.path(), ec);
  co_return unpack_symbols(*bytes, symbols_dir(data_dir, version));
}

} // namespace tov::crash
