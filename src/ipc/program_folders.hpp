#pragma once
// The folders no download, move or extraction writes into, whichever door
// asked for it (a window, the channel, a paired device, the console's own
// downloads): the data folder (the list, the sign-ins, the channel's token
// and the record of what an update made live there) and the program's own
// folder. A target is judged as written and with its links resolved, so a
// link cannot lead a download into them.
//
// Threads: pure apart from the file system's links; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::ipc {

inline constexpr std::string_view k_program_folder_text =
    "downloads may not go into the program's data folder or its own folder";

// The data folder of this process and the folder of `program` (the program
// an update replaces), each lexically normal; those that are unknown are
// left out.
std::vector<std::filesystem::path> program_folders(const std::optional<std::filesystem::path>& program);

// `folder` with the links of its existing part resolved; as written when it
// cannot be looked at.
std::filesystem::path resolved_folder(const std::filesystem::path& folder);

// Whether `path` lies in (or is) one of `folders`: the path as written or
// resolved, against each folder as written or resolved. A relative path is
// taken from the working folder.
bool lies_in(const std::filesystem::path& path, const std::vector<std::filesystem::path>& folders);

// k_program_folder_text when `target` lies in one of `folders` (those of
// program_folders()); none when it does not.
std::optional<std::string> program_folder_refusal(const std::filesystem::path& target,
                                                  const std::vector<std::filesystem::path>& folders);

} // namespace tov::ipc
