#pragma once
// Private to engine/download: only its own files include this header.
// A free name for a file whose companions share its stem (a video and its
// subtitles, "Clip.mp4" beside "Clip.en.srt"): a stem is taken when any entry
// of the folder starts with it and a full stop, whatever follows.

#include <filesystem>
#include <string_view>

namespace tov::naming {

class ReservedPaths;

// The folder joined with the name fitted to the folder (kept as it is when
// no fit is possible), or with "stem (n).ext" for the first n = 1, 2, ...
// whose stem no entry of the folder uses (compared in lower case) and whose
// path no running download has reserved in `reserved`. The folder is listed
// once; one that cannot be listed counts as empty.
std::filesystem::path free_stem_name(const std::filesystem::path& folder, std::string_view name,
                                     const ReservedPaths& reserved);

} // namespace tov::naming
