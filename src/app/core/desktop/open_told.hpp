#pragma once
// Opening a download's file or folder for the user, who is told when it
// fails: a file that is no longer where it was saved, or one that no
// program opened ("{file} could not be opened: {error}", titled "Open").
// A notice about a file offers its folder ("Open folder" in the notice).
// Showing a file in its folder selects it there through the file manager.
// The opener runs on a thread of its own; its failure comes back as a
// notice through the application's queue of workers' notices.
//
// Threads: the UI thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace tov::app {

struct App;

// The notice for a file or folder that could not be opened.
std::string open_failure_text(const std::filesystem::path& path, const std::string& error);

// Whether a failure's notice offers to show the path in its folder: a
// file's does, a folder's (which is what failed to open) does not.
enum class OfferFolder : std::uint8_t { no, yes };

// What the opener calls when nothing opened `path`: queues the notice and
// wakes the window. Safe to call from any thread.
std::function<void(std::string error)> tell_open_failure(App& app, std::filesystem::path path,
                                                         OfferFolder offer = OfferFolder::no);

// Opens a file, folder or page with the desktop's program (the opener hook
// when one is set); a failure is told as a notice.
void open_path_told(App& app, const std::filesystem::path& path, OfferFolder offer);

// Opens the file with its program; false, with the notice that it is gone,
// when it is no longer there.
bool open_file_told(App& app, const std::filesystem::path& path);
// The same, and `opened` hears, once the opener has answered, whether a
// program took the file (a failure's notice is queued first). It runs on the
// opener's thread; it is not called when the file is gone (false).
bool open_file_told(App& app, const std::filesystem::path& path, std::function<void(bool opened)> opened);

// "Open with..." where no window can show a chooser: the desktop portal's
// chooser, on a thread of its own; without a portal the file goes to its
// default program, and a failure of that is told as Open's is.
void open_with_told(App& app, const std::filesystem::path& path);

// Opens a folder in the file manager.
void open_folder_told(App& app, const std::filesystem::path& folder);

// What showing a path in its folder does.
enum class RevealStep : std::uint8_t {
  select,      // the path exists: the file manager shows it selected
  open_parent, // gone, but its folder is there: the folder is opened
  nothing,
};
RevealStep reveal_step(const std::filesystem::path& path);

// Shows the path selected in its folder (the file manager's ShowItems), or
// opens the folder of a path that no longer exists; never waits for the
// file manager. A file manager that does not answer leaves the folder
// opened by the desktop's handler; when that fails too, `failed` gets the
// reason (on the opener's thread).
void reveal_in_explorer(const std::filesystem::path& path,
                        std::function<void(std::string error)> failed = nullptr);

// The same for a download's file, the user told when nothing opened its
// folder.
void reveal_told(App& app, const std::filesystem::path& path);

} // namespace tov::app
