#pragma once
// What a request from another program may ask for. The channel and the
// remote control speak for programs the user did not necessarily start, so
// a request may not steer files into hidden or configuration folders (a
// dropped autostart entry runs at the next login), nor route the download
// through a proxy or post a body unless the caller has that right. Every
// add passes here, whichever door it came through: its address, folder and
// name first pass the shared rules of ipc/add_rules.hpp (no control
// character, an absolute folder, a bounded address); the name the file
// would take, given or read from the address, may not be hidden; the folder
// is checked as written and with its links resolved.
//
// Threads: pure; any thread.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/settings.hpp"

namespace tov::ipc {
struct Envelope;
}

namespace tov::app {

enum class Caller : std::uint8_t {
  channel,   // a program on this computer through the automation channel
  device,    // a paired device through the remote control
  assistant, // the assistant server, whose words can come from any page it read
};

// The folders no download, move or extraction writes into, whoever asked for
// it: the data folder (the list, the sign-ins and the record of what an
// update made live there) and the program's own folder.
std::vector<std::filesystem::path> program_folders();

// The refusal of a download, move or extraction whose target lies in one of
// program_folders() (as written or with its links resolved); none when it
// does not.
std::optional<std::string> program_folder_refusal(const std::filesystem::path& target);

// The folders no request may write into: $XDG_CONFIG_HOME (else ~/.config),
// ~/.local and the autostart folders under them, and program_folders().
std::vector<std::filesystem::path> guarded_folders();

// The folders an assistant may save into: the download folder, each
// category's folder and the folders chosen before (the history). Anything
// an assistant is told can come from a page it read, so it may not pick
// any other folder.
std::vector<std::filesystem::path> assistant_folders(const settings::Settings& settings,
                                                     const std::filesystem::path& downloads_dir);

// The refusal as a sentence, or nothing to refuse. An assistant's request
// may name only a folder of `assistant_folders` (assistant_folders()).
std::expected<void, std::string>
check_request(const ipc::Envelope& request, const settings::Settings& settings, Caller caller,
              const std::vector<std::filesystem::path>& guarded,
              const std::vector<std::filesystem::path>& assistant_folders = {});

} // namespace tov::app
