#pragma once
// Removing downloads from the list and, when asked, deleting their files:
// the target of a finished download, the part file and the resume state. A
// download with a running task is never removed. Only a download's own files
// are deleted: a record whose target is not a plain absolute file path
// matching its file name (a hand-edited or hostile list) keeps every file.
//
// Threads: the application object's owner; a torrent's data is removed by
// the session on the runtime, and nobody waits for it.

#include <cstdint>
#include <span>
#include <vector>

#include "app/core/app/app.hpp"

namespace tov::app {

enum class DeleteFiles : bool { no, yes };

void remove_download(App& app, std::uint64_t id, DeleteFiles delete_files);
void remove_downloads(App& app, std::span<const std::uint64_t> ids, DeleteFiles delete_files);
// An idle download leaves the list with its files (a running one stays);
// failures to delete are not reported.
void discard_download(App& app, std::uint64_t id);
// Asks for the removal of every finished download, files kept.
void remove_completed(App& app);

// Whether the files beside this target may be deleted for its download: an
// absolute, normalised path of a file (not a folder) named as the download.
bool own_target(const model::Item& item);

// The ids the downloads list shows, in display order: the main window's own
// rows while it is connected (`ActionHooks::ids_in_view`), else the side
// panel's view in the list's sort.
std::vector<std::uint64_t> ids_in_view(const App& app);

} // namespace tov::app
