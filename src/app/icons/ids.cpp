/*
 * Holds the fixed table of icon ids and answers whether a name is in it. add_icon_file drops files
 * whose id is not found here, so a new icon needs a row before it can enter a set that way. The
 * include also matters for linking: its extern declaration gives the const table external linkage.
 */
#include "app/icons/ids.hpp"

#include <algorithm>

namespace tov::themeicons {

// The row count is part of the type and is repeated in the header, so adding or removing a row
// means changing 53 in both places. Too many rows fail to compile; too few leave empty ids at the
// end, and is_icon_id would then accept an empty name.
const std::array<IconId, 53> ICON_IDS = {{
    {"tb-add-url", "Toolbar: Add URL"},
    {"tb-add-torrent", "Toolbar: Add torrent"},
    {"tb-resume", "Toolbar: Resume"},
    {"tb-stop", "Toolbar: Stop"},
    {"tb-stop-all", "Toolbar: Stop all"},
    {"tb-delete", "Toolbar: Delete"},
    {"tb-delete-completed", "Toolbar: Delete completed"},
    {"tb-options", "Toolbar: Options"},
    {"tb-scheduler", "Toolbar: Scheduler"},
    {"tb-start-queue", "Toolbar: Start queue"},
    {"tb-stop-queue", "Toolbar: Stop queue"},
    {"cat-all", "Categories: All downloads"},
    {"cat-compressed", "Categories: Compressed"},
    {"cat-documents", "Categories: Documents (and General)"},
    {"cat-music", "Categories: Music"},
    {"cat-programs", "Categories: Programs"},
    {"cat-video", "Categories: Video"},
    {"cat-torrents", "Categories: Torrents"},
    {"cat-unfinished", "Categories: Unfinished"},
    {"cat-finished", "Categories: Finished"},
    {"cat-queues", "Categories: Queues"},
    {"cat-folder", "A folder (a category of your own, a torrent's folder)"},
    {"cat-folder-open", "An open folder"},
    {"misc-emblem-ok", "The check badge (Finished, a synchronized queue)"},
    {"misc-up", "Scheduler: Move up"},
    {"misc-down", "Scheduler: Move down"},
    {"misc-remove", "Scheduler: Remove"},
    {"ft-generic", "A file of no known type"},
    {"ft-archive", "Archives (zip, 7z, rar\u2026)"},
    {"ft-audio", "Sound files"},
    {"ft-video", "Video files"},
    {"ft-image", "Pictures and drawings"},
    {"ft-document", "Documents (doc, odt, epub\u2026)"},
    {"ft-pdf", "PDF documents"},
    {"ft-spreadsheet", "Spreadsheets"},
    {"ft-presentation", "Presentations"},
    {"ft-text", "Plain text"},
    {"ft-code", "Web pages and scripts"},
    {"ft-executable", "Programs and installers"},
    {"ft-disk-image", "Disk images (iso, dmg\u2026)"},
    {"ft-font", "Fonts"},
    {"ft-torrent", "Torrent files"},
    {"st-complete", "Status: complete"},
    {"st-downloading", "Status: downloading"},
    {"st-paused", "Status: paused"},
    {"st-queued", "Status: queued"},
    {"st-error", "Status: failed"},
    {"st-seeding", "Status: seeding"},
    {"ui-minimize", "Title bar: Minimize"},
    {"ui-maximize", "Title bar: Maximize"},
    {"ui-restore", "Title bar: Restore"},
    {"ui-close", "Title bar: Close"},
    {"ui-to-tray", "Title bar: Hide to the notification area"},
}};

// A linear scan with exact, case-sensitive comparison: "tb-stop" matches, while "TB-Stop" and
// "tb-stop-symbolic" do not, so callers strip the suffix first.
bool is_icon_id(std::string_view id) {
  return std::ranges::any_of(ICON_IDS, [&](const IconId& row) { return row.id == id; });
}

} // namespace tov::themeicons
