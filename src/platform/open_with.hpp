#pragma once
// "Open with...": a program the user picks for a file. The desktop's own
// chooser comes first, through the desktop portal
// (org.freedesktop.portal.OpenURI.OpenFile with `ask` set, the file handed
// over as an open descriptor, so a sandboxed chooser can reach it); the
// portal answers at once with its request and the chooser then runs on its
// own. Without a portal, the programs the desktop lists for the file's type
// (GIO's applications for its content type) are for the caller's own
// chooser, and the one picked opens the file.
//
// Threads: any; each call blocks (on D-Bus for at most the call's time-out,
// or reading the desktop's program entries), so callers keep it off the UI
// thread.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tov::platform {

// Asks the portal to let the user choose the program for `path`. The error
// is the bus's or the portal's own text (no bus, no portal, a refusal) or
// the file's (it cannot be opened). `bus_address` picks another bus than
// the session one (tests).
std::expected<void, std::string> choose_program_for(const std::filesystem::path& path,
                                                    const std::optional<std::string>& bus_address = {});

// A program that opens files of a type, as the desktop lists it.
struct Program {
  std::string id;   // its desktop entry's id ("org.gnome.TextEditor.desktop")
  std::string name; // its name in the user's language
  bool is_default = false;
  friend bool operator==(const Program&, const Program&) = default;
};

// The file's type: guessed from its name and its first bytes.
std::string content_type_of(const std::filesystem::path& path);

// The programs for the file's type that the desktop shows, its default
// program first; empty when none takes the type.
std::vector<Program> programs_for(const std::filesystem::path& path);

// Starts the program `id` (from `programs_for`) on the file; the error is
// the desktop's text when it cannot be started.
std::expected<void, std::string> open_with_program(const std::string& id, const std::filesystem::path& path);

} // namespace tov::platform
