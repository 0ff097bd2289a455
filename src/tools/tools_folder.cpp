/*
 * Decides which program file runs for each helper and keeps the JSON records behind that choice. A
 * lookup goes from the user's own entry in "programs.json" to the managed "current.json" and last
 * to a search of PATH, and a record whose file is gone counts as absent at each step. An install
 * runs the other way: it fills and marks a version folder, then hands over to
 * write_current_record, which switches the record and clears out older folders. The one state
 * shared between calls is the mutex-guarded map of versions that programs on PATH have reported.
 */
#include "tools/tools_folder.hpp"

#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "i18n/save.hpp"
#include "ipc/datadir.hpp"
#include "platform/small_file.hpp"
#include "platform/zone_marker.hpp"
#include "tools/own_program.hpp"
#include "tools/release.hpp"

namespace tov::tools {
namespace fs = std::filesystem;

namespace {

// Records are a few hundred bytes; anything near this is not one.
constexpr std::uint64_t k_record_limit = 1 << 20;

constexpr std::string_view k_bom = "\xEF\xBB\xBF";

// The error_code overload turns a missing file or a refused lookup into false instead of an
// exception. Links are followed, so a link to a regular file counts as one.
bool regular_file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Drops a record whose program file has gone, so that callers move on to their next source instead
// of returning a path that cannot be run.
std::optional<Installed> existing(std::optional<Installed> record) {
  if (record && regular_file_exists(record->exe))
    return record;
  return std::nullopt;
}

// Does not check that the recorded program still exists. write_current_record relies on this: it
// needs the previous version's name even when that program file is gone.
std::optional<Installed> read_record_file(const fs::path& file) {
  auto bytes = platform::read_small_file(file, k_record_limit);
  if (!bytes)
    return std::nullopt;
  auto record = read_installed(*bytes);
  if (!record)
    return std::nullopt;
  return std::move(*record);
}

InstallError io_error(const std::error_code& ec) {
  return InstallError::io(ec.message());
}

} // namespace

std::string_view folder_name(Helper helper) {
  switch (helper) {
  case Helper::ytdlp:
    return "yt-dlp";
  case Helper::ffmpeg:
    return "ffmpeg";
  case Helper::gallery_dl:
    return "gallery-dl";
  }
  // Reached only by a value outside the enumerators; Programs::entry falls back to yt-dlp in the
  // same way, so the two stay in step.
  return "yt-dlp";
}

std::string_view program_file_name(Helper helper) {
  return folder_name(helper);
}

std::optional<Installed>& Programs::entry(Helper helper) {
  switch (helper) {
  case Helper::ffmpeg:
    return ffmpeg;
  case Helper::gallery_dl:
    return gallery_dl;
  case Helper::ytdlp:
    break;
  }
  return ytdlp;
}

// The cast lets both overloads share one switch. It holds as long as the non-const overload merely
// picks a member and writes nothing.
const std::optional<Installed>& Programs::entry(Helper helper) const {
  return const_cast<Programs*>(this)->entry(helper);
}

std::optional<fs::path> tools_dir() {
  auto data = ipc::data_dir();
  if (!data)
    return std::nullopt;
  return *data / "tools";
}

json::Result<Installed> read_installed(std::string_view bytes) {
  return json::read<Installed>(bytes);
}

Programs read_programs_file(const fs::path& tools) {
  auto bytes = platform::read_small_file(tools / "programs.json", k_record_limit);
  if (!bytes)
    return {};
  std::string_view text = *bytes;
  // A byte order mark, as some text editors put in front of UTF-8, is cut off before the JSON is
  // read. The text is a view into the bytes read above, so those must outlive the parsing.
  if (text.starts_with(k_bom))
    text.remove_prefix(k_bom.size());
  auto programs = json::read<Programs>(text);
  if (!programs)
    return {};
  return std::move(*programs);
}

// A record that cannot be written as JSON is reported as bad_release, while disk trouble in
// write_programs_file is reported as io.
std::expected<std::string, InstallError> encode_programs(const Programs& programs) {
  auto text = json::write(programs);
  if (!text)
    return std::unexpected(InstallError::bad_release(text.error().message()));
  return std::move(*text);
}

std::expected<void, InstallError> write_programs_file(const fs::path& tools, const Programs& programs) {
  std::error_code ec;
  // The folder has to exist before the save, which puts its temporary file there. A folder that is
  // already present is no error.
  fs::create_directories(tools, ec);
  if (ec)
    return std::unexpected(io_error(ec));
  auto text = encode_programs(programs);
  if (!text)
    return std::unexpected(text.error());
  // save_atomic writes the bytes to a fresh temporary beside the file, flushes
  // and renames it over, so a reader sees the old or the new record whole.
  if (auto saved = i18n::save_atomic(tools / "programs.json", *text); !saved)
    return std::unexpected(InstallError::io(saved.error().message()));
  return {};
}

std::optional<Installed> installed_entry(const fs::path& tools, Helper helper) {
  // The entry is a reference into a temporary Programs. That works because existing takes its
  // argument by value, so the copy is made before the temporary goes away.
  return existing(read_programs_file(tools).entry(helper));
}

std::optional<Installed> read_current_record(const fs::path& tools, Helper helper) {
  return existing(read_record_file(tools / folder_name(helper) / "current.json"));
}

std::optional<Installed> read_legacy_current(const fs::path& tools) {
  return read_current_record(tools, Helper::ytdlp);
}
std::optional<Installed> ffmpeg::read_current_record(const fs::path& tools) {
  // Before "::" the name means the namespace, although the parameter is called tools as well; the
  // call goes to the two-argument function.
  return tools::read_current_record(tools, Helper::ffmpeg);
}
std::optional<Installed> gallery::read_current_record(const fs::path& tools) {
  return tools::read_current_record(tools, Helper::gallery_dl);
}

namespace {

// Walks PATH from left to right, and the first match wins. With "/usr/bin:/bin" (13 characters)
// the colon at 8 ends the first folder, the second runs from 9 to 13, and start then becomes 14,
// which ends the loop.
std::optional<fs::path> find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path)
    return std::nullopt;
  std::string_view dirs = path;
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string_view::npos)
      end = dirs.size();
    const std::string_view dir = dirs.substr(start, end - start);
    // Moved on before the checks below, because their continue would otherwise look at the same
    // entry for ever.
    start = end + 1;
    // An empty entry would mean the current folder: never looked in.
    if (dir.empty() || dir.front() != '/')
      continue;
    fs::path candidate = fs::path(dir) / name;
    // Both tests are needed: a folder can pass the X_OK check too, and a regular file need not be
    // executable.
    if (regular_file_exists(candidate) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

// Identifies one state of a program file. Replacing the file or changing its mode gives it a new
// change time and so a new key, which makes system_program ask for the version again. The
// defaulted comparison supplies the ordering std::map needs.
struct ProbeKey {
  std::string path;
  std::int64_t ctime_sec;
  std::int64_t ctime_nsec;
  auto operator<=>(const ProbeKey&) const = default;
};

// Guards probed_versions. It is held for the lookup and for the store, not while a program runs.
std::mutex probe_mutex;
std::map<ProbeKey, std::string> probed_versions;

} // namespace

std::optional<Installed> system_program(Helper helper) {
  auto exe = find_on_path(folder_name(helper));
  if (!exe)
    return std::nullopt;
  // stat follows links, so the change time is that of the program itself even when PATH holds a
  // link to it.
  struct stat st {};
  if (::stat(exe->c_str(), &st) != 0)
    return std::nullopt;
  const ProbeKey key{exe->native(), st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
  {
    // The inner block releases the lock before the program is run, so a slow program does not hold
    // up lookups of others. Two threads that miss at the same moment may therefore both run it,
    // and the later answer is the one kept.
    std::lock_guard lock(probe_mutex);
    if (auto found = probed_versions.find(key); found != probed_versions.end())
      return Installed{found->second, *exe};
  }
  // A program that does not answer in time keeps no version.
  std::string version;
  if (auto output = ask_version(*exe, helper, std::chrono::seconds(20)))
    version = version_from_answer(helper, *output).value_or("");
  std::lock_guard lock(probe_mutex);
  // An empty version is stored as well, so a program that gave no usable answer is not run again
  // until its change time differs or the process restarts.
  probed_versions[key] = version;
  return Installed{version, *exe};
}

// Tuples compare from left to right: 1, 19, 5 is too old because 19 is below 20, while 1, 20, 0
// and 2, 0, 0 are not.
bool gallery::is_too_old(std::string_view version) {
  auto triple = parse_version_triple(version);
  return triple && *triple < std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>{1, 20, 0};
}

// Returns exactly the own program that installed_program passes over for its age. One whose file
// is missing is not reported, since installed_entry already drops it.
std::optional<Installed> gallery::outdated_own_program(const fs::path& tools) {
  auto own = installed_entry(tools, Helper::gallery_dl);
  if (own && is_too_old(own->version))
    return own;
  return std::nullopt;
}

std::optional<Installed> installed_program(const std::optional<fs::path>& tools, Helper helper) {
  // The age test applies to gallery-dl alone; for the other helpers any present record will do.
  const auto usable = [helper](const std::optional<Installed>& record) {
    return record && (helper != Helper::gallery_dl || !gallery::is_too_old(record->version));
  };
  if (tools) {
    if (auto own = installed_entry(*tools, helper); usable(own))
      return own;
    // The managed copy is returned without the age test that own and system programs go through.
    if (auto managed = read_current_record(*tools, helper))
      return managed;
  }
  // Comes last because it may have to run a program to learn its version. It is also the only
  // source when there is no tools folder.
  if (auto system = system_program(helper); usable(system))
    return system;
  return std::nullopt;
}

std::optional<Installed> installed_ytdlp(const fs::path& tools) {
  return installed_program(tools, Helper::ytdlp);
}
std::optional<Installed> installed_ffmpeg(const fs::path& tools) {
  return installed_program(tools, Helper::ffmpeg);
}
std::optional<Installed> installed_gallery_dl(const fs::path& tools) {
  return installed_program(tools, Helper::gallery_dl);
}

// Saves first and cleans up afterwards, so a failed save leaves every version folder in place.
// Once the record is saved the call succeeds, even if old folders cannot be listed or removed.
// With marked folders 1, 2 and 3, a record for 3 that replaces one for 2 removes 1.
std::expected<Installed, InstallError> write_current_record(const fs::path& helper_folder,
                                                            const Installed& record) {
  // Has to be read before the save below replaces the file; afterwards the previous version's name
  // would be lost and its folder removed.
  const auto previous = read_record_file(helper_folder / "current.json");
  auto text = json::write(record);
  if (!text)
    return std::unexpected(InstallError::bad_release(text.error().message()));
  if (auto saved = i18n::save_atomic(helper_folder / "current.json", *text); !saved)
    return std::unexpected(InstallError::io(saved.error().message()));

  std::error_code ec;
  fs::directory_iterator it(helper_folder, ec);
  if (ec)
    return record;
  // Folders are collected first and removed after the listing, because changing a folder while
  // iterating over it leaves open what the iterator will see.
  std::vector<fs::path> stale;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec)
      break;
    std::error_code kind_ec;
    // A link is not a version folder of ours, whatever it points at.
    if (!it->is_directory(kind_ec) || it->is_symlink(kind_ec))
      continue;
    const std::string name = utf8::sanitized(it->path().filename().native());
    if (name == record.version || (previous && name == previous->version))
      continue;
    // Only version folders the installer made go; anything else the user put
    // into the helper folder stays.
    if (!regular_file_exists(it->path() / k_version_mark))
      continue;
    stale.push_back(it->path());
  }
  for (const fs::path& folder : stale) {
    std::error_code remove_ec;
    fs::remove_all(folder, remove_ec);
  }
  return record;
}

// The order of steps matters: the record is written last, so a failure in any earlier step leaves
// "current.json" naming the program that was in effect before. The folders and files made up to
// that point stay on disk.
std::expected<Installed, InstallError>
install_program_file(const fs::path& tools, std::string_view helper_folder, std::string_view version,
                     std::string_view program_file, std::string_view contents,
                     std::string_view source_address) {
  // The version becomes a single folder name, so separators are refused, and the leading dot rule
  // also covers "." and "..". A zero byte would cut the path short in C calls such as chmod. The
  // empty test must come first, since front() needs at least one character.
  if (version.empty() || version.find_first_of("/\\:") != std::string_view::npos || version.front() == '.' ||
      version.find('\0') != std::string_view::npos)
    return std::unexpected(InstallError::bad_release("version " + std::string(version)));
  const fs::path folder = tools / helper_folder / version;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    return std::unexpected(io_error(ec));
  // Marked before the program is saved, so that a folder left by an interrupted install can still
  // be recognised and removed by a later write_current_record.
  if (auto marked = mark_version_folder(folder); !marked)
    return std::unexpected(marked.error());
  const fs::path exe = folder / program_file;
  if (auto saved = i18n::save_atomic(exe, contents); !saved)
    return std::unexpected(InstallError::io(saved.error().message()));
  // The owner alone may read, write and run the program. This has to follow the save, which
  // creates the file the mode is set on.
  if (::chmod(exe.c_str(), 0700) != 0)
    return std::unexpected(io_error(std::error_code(errno, std::generic_category())));
  mark_of_the_web(exe, source_address);
  // The recorded version is the same text as the folder name; write_current_record compares the
  // two to know which folder to keep.
  return write_current_record(tools / helper_folder, Installed{std::string(version), exe});
}

std::expected<void, InstallError> mark_version_folder(const fs::path& folder) {
  if (auto saved = i18n::save_atomic(folder / k_version_mark, ""); !saved)
    return std::unexpected(InstallError::io(saved.error().message()));
  return {};
}

void mark_of_the_web(const fs::path& file, std::string_view source_address) {
  (void)platform::mark_origin(file, source_address, std::nullopt);
}

} // namespace tov::tools
