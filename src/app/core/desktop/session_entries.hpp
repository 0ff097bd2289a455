#pragma once
// The program's entries in the user's desktop: starting with the session (an
// autostart entry, "~/.config/autostart/tolvane.desktop", whose command
// carries "/startup" so that the program starts in the notification area),
// and being the desktop's handler of magnet links and .torrent files (an
// application entry, "~/.local/share/applications/tolvane.desktop", made the
// default for x-scheme-handler/magnet and application/x-bittorrent through
// xdg-mime), with the program's icon in the user's icon theme
// ("<data>/icons/hicolor/48x48/apps/tolvane.png") for the entries' "Icon=".
// Everything is the current user's; nothing needs more rights. A failed
// write leaves the previous state and tells what went wrong.
//
// Threads: any; blocks on the file system and, for the association, on
// xdg-mime: the window hands those to a worker.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tov::app {

struct App;

// The name of the program's entries: "Tolvane"; in off-screen test runs the
// value of TOV_TEST_RUN_VALUE when it begins with "TolvaneTest", and none
// without such a value (a test never touches the user's own entries).
std::optional<std::string> run_value_name();

// "<config>/autostart/<name>.desktop" and "<data>/applications/<name>.desktop",
// the name in lower case; none without a name or a home folder.
std::optional<std::filesystem::path> autostart_entry_path();
std::optional<std::filesystem::path> application_entry_path();

// What a change of the entries did: nothing to tell, or what went wrong.
using EntryDone = std::expected<void, std::string>;

// The program the entries start: the AppImage file for a copy started from
// one (its own path is inside the AppImage's temporary mount), else the
// running program's path.
std::optional<std::filesystem::path> entry_program();

// "<data>/icons/hicolor/48x48/apps/tolvane.png"; none without a home folder.
std::optional<std::filesystem::path> icon_path();

// Writes (on) or removes (off) the autostart entry; on needs the program's
// own path, which must be UTF-8 text.
EntryDone set_autostart(bool on);

// Whether the autostart entry exists, as the application reads it when it
// starts: an entry that starts this program without "/startup" (its arguments
// compared exactly; another program's entry or one with an unclosed quote is
// left alone) is written again when `may_repair`.
bool read_autostart(bool may_repair);

// Whether an autostart entry's Exec value starts `program` without the
// "/startup" argument (ASCII case-insensitive).
bool startup_entry_needs_rewrite(std::string_view exec_value, const std::filesystem::path& program);

// On: writes the application entry (Exec hands its address to the program)
// and makes it the default for both types. Off: removes the entry when it
// starts this program, and takes the entry's name out of the user's
// defaults for both types; another program's default stays untouched.
EntryDone register_torrent_association(bool on);

// The user's mimeapps.list text with `entry` taken out of the defaults of
// the magnet and .torrent types; a default list left empty loses its line.
std::string without_default(std::string_view mimeapps_text, std::string_view entry);

// Gives the application's hooks set_autostart and
// register_torrent_association, each carried out on a worker of `app` (the
// UI thread never waits for xdg-mime). Quick changes of mind end in the last
// wish: every worker applies the latest one, one at a time.
void connect_desktop_entries(App& app);

} // namespace tov::app
