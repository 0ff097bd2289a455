#pragma once
// "Open with...": the desktop's own chooser of a program for a file, through
// the desktop portal (org.freedesktop.portal.OpenURI.OpenFile with `ask`
// set, the file handed over as an open descriptor, so a sandboxed chooser
// can reach it). The portal answers at once with its request; the chooser
// then runs on its own.
//
// Threads: any; blocks on D-Bus for at most the call's time-out, so callers
// keep it off the UI thread.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tov::platform {

// Asks the portal to let the user choose the program for `path`. The error
// is the bus's or the portal's own text (no bus, no portal, a refusal) or
// the file's (it cannot be opened). `bus_address` picks another bus than
// the session one (tests).
std::expected<void, std::string> choose_program_for(const std::filesystem::path& path,
                                                    const std::optional<std::string>& bus_address = {});

} // namespace tov::platform
