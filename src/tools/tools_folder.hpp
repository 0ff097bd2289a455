#pragma once
// The tools folder in the data folder: the records of the helper programs
// (yt-dlp, ffmpeg, gallery-dl), the placing of a verified download into its
// version folder, and which program file is in effect for each helper.
//
//   tools/programs.json            the user's own programs (a Programs record)
//   tools/<helper>/current.json    the managed copy (an Installed record)
//   tools/<helper>/<version>/...   one folder per installed version; the
//                                  current and the previous one are kept
//
// Threads: any; every call blocks on the file system and reads the records
// afresh (nothing is cached but the versions of programs found on PATH).

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/json_record.hpp"
#include "tools/install_error.hpp"

namespace tov::tools {

enum class Helper : std::uint8_t { ytdlp, ffmpeg, gallery_dl };
inline constexpr std::array k_helpers{Helper::ytdlp, Helper::ffmpeg, Helper::gallery_dl};

// "yt-dlp", "ffmpeg" or "gallery-dl": the helper's folder, its key in
// "programs.json" and the name of its program on PATH.
std::string_view folder_name(Helper helper);
// The program file inside a version folder: "yt-dlp", "ffmpeg", "gallery-dl".
std::string_view program_file_name(Helper helper);

// One program file and its version: a managed copy's release tag or build
// label, or the version an own program reported (empty when unknown).
struct Installed {
  std::string version;
  std::filesystem::path exe;
  friend bool operator==(const Installed&, const Installed&) = default;
};

// The user's own programs; an absent entry means the managed copy is used.
struct Programs {
  std::optional<Installed> ytdlp;
  std::optional<Installed> ffmpeg;
  std::optional<Installed> gallery_dl;
  friend bool operator==(const Programs&, const Programs&) = default;

  std::optional<Installed>& entry(Helper helper);
  const std::optional<Installed>& entry(Helper helper) const;
};

// The data folder joined with "tools"; none without a data folder. Neither
// created nor checked.
std::optional<std::filesystem::path> tools_dir();

// An Installed from the bytes of a "current.json": both keys required, other
// keys ignored, a key given twice refused.
json::Result<Installed> read_installed(std::string_view bytes);

// "programs.json" of the tools folder; every entry absent when the file is
// missing or unreadable in any way (no partial result).
Programs read_programs_file(const std::filesystem::path& tools);
std::expected<void, InstallError> write_programs_file(const std::filesystem::path& tools,
                                                      const Programs& programs);
// The exact text write_programs_file writes.
std::expected<std::string, InstallError> encode_programs(const Programs& programs);

// The user's own program for the helper, while its file exists.
std::optional<Installed> installed_entry(const std::filesystem::path& tools, Helper helper);

// The helper's managed copy from its "current.json", while its file exists.
std::optional<Installed> read_current_record(const std::filesystem::path& tools, Helper helper);
std::optional<Installed> read_legacy_current(const std::filesystem::path& tools);
namespace ffmpeg {
std::optional<Installed> read_current_record(const std::filesystem::path& tools);
}
namespace gallery {
std::optional<Installed> read_current_record(const std::filesystem::path& tools);
}

// A program the system provides (Debian's /usr/bin/yt-dlp, say): the first
// executable file of the helper's name on PATH, with the version it reports
// (empty when it reports none). The version is asked once per file and
// change time: that first look runs the program (up to 20 s), so the UI
// thread should not be the first to ask.
std::optional<Installed> system_program(Helper helper);

// The program file in effect: the user's own program (for gallery-dl only
// when not too old), else the managed copy, else the system's own program.
// A too old program on PATH is passed over like a too old own program.
std::optional<Installed> installed_program(const std::optional<std::filesystem::path>& tools, Helper helper);
std::optional<Installed> installed_ytdlp(const std::filesystem::path& tools);
std::optional<Installed> installed_ffmpeg(const std::filesystem::path& tools);
std::optional<Installed> installed_gallery_dl(const std::filesystem::path& tools);

namespace gallery {
// Older than 1.20.0; a version that does not read counts as recent enough.
bool is_too_old(std::string_view version);
// The user's own gallery-dl, only when it is too old (so callers can say so).
std::optional<Installed> outdated_own_program(const std::filesystem::path& tools);
} // namespace gallery

// The file that marks a version folder as one the installer made.
inline constexpr std::string_view k_version_mark = ".tolvane-version";

// Marks a version folder the installer made (before anything goes into it).
std::expected<void, InstallError> mark_version_folder(const std::filesystem::path& folder);

// Saves the record as helper folder/"current.json" and then removes every
// version folder the installer made but the new and the previous record's.
// Files, links and folders of anyone else in the helper folder stay.
std::expected<Installed, InstallError> write_current_record(const std::filesystem::path& helper_folder,
                                                            const Installed& record);

// Checks the version text (not empty, no "/", "\" or ":", not starting with
// "."), saves the contents as tools/helper/version/program_file (mode 0700),
// marks its origin and makes it the current record.
std::expected<Installed, InstallError>
install_program_file(const std::filesystem::path& tools, std::string_view helper_folder,
                     std::string_view version, std::string_view program_file, std::string_view contents,
                     std::string_view source_address);

// Records where a program file came from; failures are ignored.
void mark_of_the_web(const std::filesystem::path& file, std::string_view source_address);

} // namespace tov::tools

template <> struct tov::json::Describe<tov::tools::Installed> {
  using R = tov::tools::Installed;
  static constexpr std::string_view name = "Installed";
  static constexpr auto fields = std::tuple{
      json::field("version", &R::version),
      json::field("exe", &R::exe),
  };
};
template <> struct tov::json::Describe<tov::tools::Programs> {
  using R = tov::tools::Programs;
  static constexpr std::string_view name = "Programs";
  static constexpr auto fields = std::tuple{
      json::field("yt-dlp", &R::ytdlp).write_if_present(),
      json::field("ffmpeg", &R::ffmpeg).write_if_present(),
      json::field("gallery-dl", &R::gallery_dl).write_if_present(),
  };
};
