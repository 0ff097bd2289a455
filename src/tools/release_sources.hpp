#pragma once
// Where the helper programs come from: their release feeds, the names of the
// Linux builds, checksum lists and signatures in a release, and the public
// keys that sign the lists, in one table.
//
// A build configured with TOV_TOOLS_FAKES (tests only; never a release
// build) reads TOV_TOOLS_FAKE_BASE, an http or https address on 127.0.0.1
// that takes the place of the releases API's base, and TOV_TOOLS_FAKE_KEY,
// the file of an armoured public key that then signs every signed helper list
// and the program's own release lists. There TOV_UPDATE_FEED, an http or
// https address on 127.0.0.1, is the program's own release feed, and
// TOV_TEST_UPDATE_PROGRAM, a full path, the program an update replaces.
// Other builds have no way to move a feed or change a key.
//
// Threads: any.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tools/tools_folder.hpp"

namespace tov::tools {

struct ReleaseSource {
  std::string feed;            // the latest release (yt-dlp, gallery-dl) or the newest releases (ffmpeg)
  std::string program_asset;   // the Linux build's asset name (ffmpeg: the part that marks the build)
  std::string list_asset;      // the SHA-256 checksum list
  std::string signature_asset; // its detached OpenPGP signature (ffmpeg: none)
  std::string key;             // the armoured public key that signs the list (ffmpeg: none)
};

// The source of a helper's releases.
ReleaseSource release_source(Helper helper);

// The source of the program's own releases: its latest-release feed, the
// checksum list "SHA256SUMS.txt" and its signature (program_asset is empty:
// the asset depends on how this copy was installed).
ReleaseSource app_release_source();

// The program an update of the program replaces: the running one (none when
// unknown).
std::optional<std::filesystem::path> updated_program();

// The detached signature over a helper's checksum list is by its source's key.
bool verify_helper_signature(Helper helper, std::string_view signed_bytes, std::string_view signature);
bool verify_ytdlp_signature(std::string_view signed_bytes, std::string_view signature);
bool verify_gallery_dl_signature(std::string_view signed_bytes, std::string_view signature);
// The checksum list of the program's own updates, by the program's release key.
bool verify_app_signature(std::string_view signed_bytes, std::string_view signature);

} // namespace tov::tools
