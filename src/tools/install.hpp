#pragma once
// Installing or updating the program's managed copies of yt-dlp, gallery-dl
// and ffmpeg in the tools folder. The user's own program, when recorded, is
// kept and nothing is fetched. Otherwise the newest release is asked of its
// feed; when it is newer than the managed copy, its checksum list is fetched
// with its detached signature, which must verify under the publisher's key,
// and the program is downloaded, checked against the list's SHA-256 and
// placed in a new version folder. The kept program must be the release's:
// either the signed list names the release, or (the real lists name only
// hashes and files) the downloaded program, already checked, is asked its
// version within a time limit and must tell the release's. A version older
// than the managed copy in place is refused as a downgrade; a refusal leaves
// the copy in place untouched.
// Two installs of one helper never run at once: the second waits for the
// first and then finds its copy up to date.
//
// Threads: the tasks run on the runtime of the engine context in the
// settings (which must carry it); the file work blocks that runtime's
// threads briefly.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/runtime.hpp"
#include "engine/download/engine_settings.hpp"
#include "tools/fetch.hpp"
#include "tools/install_error.hpp"
#include "tools/tools_folder.hpp"

namespace tov::tools {

Task<std::expected<Installed, InstallError>>
install_ytdlp(std::filesystem::path tools, download::EngineSettings settings,
              std::shared_ptr<DownloadProgress> progress = nullptr);
Task<std::expected<Installed, InstallError>>
install_gallery_dl(std::filesystem::path tools, download::EngineSettings settings,
                   std::shared_ptr<DownloadProgress> progress = nullptr);
Task<std::expected<Installed, InstallError>>
install_ffmpeg(std::filesystem::path tools, download::EngineSettings settings,
               std::shared_ptr<DownloadProgress> progress = nullptr);
Task<std::expected<Installed, InstallError>>
install_helper(Helper helper, std::filesystem::path tools, download::EngineSettings settings,
               std::shared_ptr<DownloadProgress> progress = nullptr);

// The name of a download in progress in the helper folder: the helper's name,
// "-", the first 8 bytes of the expected SHA-256 in hexadecimal, and the
// suffix. An interrupted download of the same file so resumes, and another
// file never reuses it.
std::string download_file_name(std::string_view helper, const Sha256& expected, std::string_view suffix);

namespace ffmpeg {

// The archive suffix of the builds the program takes.
inline constexpr std::string_view k_build_suffix = ".tar.xz";

// The build's branch ("7.1") of an asset name such as
// "ffmpeg-n7.1.1-22-g0f1fe3d153-linux64-lgpl-7.1.tar.xz"; none for any other
// name (master builds, GPL or shared builds, a version outside its branch).
std::optional<std::string> build_asset_version(std::string_view name);

// The asset with the greatest branch; of equal ones the later.
std::optional<tools::Asset> pick_build_asset(const std::vector<tools::Asset>& assets);

// The digits 0-9 among the first `count` characters, in order.
std::string digits_of(std::string_view text, std::size_t count);

// The build day ("20250412") that ends a build's banner version such as
// "n7.1.1-22-g0f1fe3d153-20250412"; none for a version without one.
std::optional<std::string> banner_day(std::string_view version);
// The day before a "YYYYMMDD" day; none for a text that is no day.
std::optional<std::string> day_before(std::string_view day);

// A build whose checksum list names no release is kept only when the
// version its banner tells (none: it told none) was built on the release's
// day or the day before; an older build than the one installed is a
// downgrade. `branch` and `day` make the release's label ("7.1.20250412").
std::expected<void, InstallError> check_banner(const std::optional<std::string>& told,
                                               std::string_view branch, std::string_view day,
                                               const std::optional<Installed>& installed);

// Unpacks the files of the archive's "bin" folders, flattened, into
// helper_folder/label; the path of the "ffmpeg" among them, or Missing.
std::expected<std::filesystem::path, InstallError>
install_from_archive(const std::filesystem::path& archive, const std::filesystem::path& helper_folder,
                     std::string_view label, std::string_view address);

} // namespace ffmpeg
} // namespace tov::tools
