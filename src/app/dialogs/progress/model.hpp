#pragma once
// A download's progress window, its rules without a window: the window's
// state (one per download, named "progress-<id>"), what one frame asks of
// the application, the texts of the status page, the places of the
// connection map's segments, the tabs' hiding, the speed limiter's fields
// and the torrent pieces' bar and grid.
//
// Threads: the UI thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/app/action_state.hpp"
#include "app/model/item.hpp"
#include "engine/download/job.hpp"

namespace tov::dialogs::progress {

enum class MainTab : std::uint8_t { status = 0, limit = 1, done = 2 };
enum class TorrentTab : std::uint8_t { files = 0, peers = 1, trackers = 2, pieces = 3, general = 4 };
enum class PowerChoice : std::uint8_t { shut_down = 0, sleep = 1, hibernate = 2 };

struct LimitChange {
  bool enabled = false;
  std::uint64_t bytes_per_sec = 0;
  bool remember = false;
  friend bool operator==(const LimitChange&, const LimitChange&) = default;
};
struct UploadLimitChange {
  bool enabled = false;
  std::uint64_t bytes_per_sec = 0;
  friend bool operator==(const UploadLimitChange&, const UploadLimitChange&) = default;
};

// A new choice of a torrent's files: their numbers in the torrent's list.
struct FilesChoice {
  std::vector<std::uint64_t> files{};
  std::uint64_t total_size = 0;
  bool all = false;
  friend bool operator==(const FilesChoice&, const FilesChoice&) = default;
};

// One open progress window. The limiter's fields, the completion choices
// and the tabs live only here and end with the window.
struct ProgressState {
  std::optional<LimitChange> pending_limit{};
  std::optional<UploadLimitChange> pending_upload{};
  std::vector<MainTab> hidden_tabs{}; // in the order hidden
  std::string limit_text = "10";      // KB/s
  std::string upload_text = "50";     // KB/s
  std::optional<FilesChoice> pending_files{};
  std::uint64_t download_id = 0;
  PowerChoice power_choice = PowerChoice::shut_down;
  bool details_shown = true;
  bool use_limiter = false;
  bool limiter_loaded = false;
  bool remember_limit = false;
  bool limit_upload = false;
  bool show_complete_dialog = true;
  bool keep_sharing = false;
  // Hidden in the notification area (while the program may hide windows
  // there); shown again when the download is opened from the list.
  bool hidden = false;
  // Where the window was when it hid (points): it comes back there.
  std::optional<std::pair<float, float>> hidden_at{};
  // Refreshed every frame: whether the program may hide windows in the
  // notification area, and the setting that minimising hides there.
  bool may_hide = false;
  bool minimize_to_tray = false;
  bool hang_up = false;
  bool exit_when_done = false;
  bool turn_off = false;
  bool force_close = false;
  MainTab main_tab = MainTab::status;
  TorrentTab torrent_tab = TorrentTab::files;
};

ProgressState new_state(std::uint64_t download_id, bool show_complete);
std::string window_name(std::uint64_t download_id);

// What one frame of a window asks of the application.
struct ProgressAction {
  enum class Kind : std::uint8_t {
    none,
    pause,
    resume,
    cancel,
    set_limit,
    set_upload,
    choose_files,
    close,
    hide
  };
  Kind kind = Kind::none;
  LimitChange limit{};        // set_limit
  UploadLimitChange upload{}; // set_upload
  FilesChoice files{};        // choose_files

  bool is_none() const { return kind == Kind::none; }
  static ProgressAction closed(const ProgressAction&) { return {.kind = Kind::close}; }
  static ProgressAction hidden(const ProgressAction&) { return {.kind = Kind::hide}; }
  friend bool operator==(const ProgressAction&, const ProgressAction&) = default;
};

// Cancel, close and hide end the window's native window; the rest keep it.
bool closes_window(const ProgressAction& action);

// The body's action, else at most one pending request (the download limit
// first), taken out of the state.
ProgressAction take_action(ProgressState& state, ProgressAction body);

// The completion choices, handed back when the download finished.
app::StatusWindow when_done_record(const ProgressState& state);

// ---- The status page ----

// downloaded / size, at most 1; 0 for an unknown or zero size.
double fraction(const model::Item& item);
// "{percent}% {name}", the name in a first-strong isolate.
std::string window_title(const model::Item& item);
// The status sentence of both looks.
std::string status_text(const model::Item& item);
std::string resumable_text(std::optional<bool> resumable);
// Always 3 decimals: "{n} KB" below 1 MiB, "{n} MB" below 1 GiB, else GB.
std::string format_size_kb(std::uint64_t bytes);
// "{size} ( {percent} )"; in English "{size} ( {:.2} % )".
std::string downloaded_text(const model::Item& item);
// The speed while downloading (0 without a task); empty otherwise.
std::string speed_text(const model::Item& item);
// "Resume" for a stopped or failed download, else "Pause"; enabled unless
// waiting or complete.
std::string_view pause_label(model::DownloadStatus status);
// The status's colour name for its meter: "Waiting", "Downloading",
// "Stopped", "Complete", "Error" (a stopped download reads "Paused" but is
// drawn in the colour of "Stopped").
std::string_view status_colour_name(model::DownloadStatus status);
bool pause_enabled(model::DownloadStatus status);

// ---- The connection map ----

// Where a segment sits on the 511 columns of the strip: its start mark at
// `x0`, its filled part (drawn only when `width` > 1) from x0 + 1 to
// x0 + width - 1.
struct SegmentPlace {
  int x0 = 0;
  int width = 0;
  friend bool operator==(const SegmentPlace&, const SegmentPlace&) = default;
};
inline constexpr int k_map_columns = 511;
// The job's segments (start, written, end), or one segment of the bytes
// downloaded without a job; none for an unknown or zero size.
std::vector<SegmentPlace> segment_places(const model::Item& item, const download::JobSnapshot* job);

// The connections by number.
std::vector<download::ConnectionEntry> connection_rows(const download::JobSnapshot* job);
// Whether the download's task still runs. The last copy of a paused or
// stopped download's job keeps the states its connections had.
enum class Transfer : bool { ended, running };
Transfer transfer_of(const model::Item& item);
// A connection's "Info" cell. Once the transfer ended, a connection that
// was connecting, receiving or retrying does nothing any more: its cell is
// empty, as an idle one's; failures and host limits stay told.
std::string connection_info(const download::ConnectionState& state, Transfer transfer);
// The first row shown: within 0 .. rows - page.
std::size_t clamp_offset(long long offset, std::size_t rows, std::size_t page = 6);
inline constexpr std::size_t k_map_page = 6;

// ---- Tabs ----

// The main tabs in their order, without the hidden ones.
std::vector<MainTab> visible_tabs(const ProgressState& state);
// The tab shown as selected: the current one, or the first visible one.
MainTab shown_tab(const ProgressState& state);
// "Hide tab" on the current tab (never the status tab).
void hide_current_tab(ProgressState& state);
// Selects a tab by its short name ("status", "limit", "done", "files",
// "peers", "trackers", "pieces", "general"); any other name does nothing.
void show_tab_by_name(ProgressState& state, std::string_view name);

// ---- The speed limiter ----

// Keeps the ASCII digits, in order.
void keep_digits(std::string& text);
// The field as a number; empty, a lone sign or an overflow read 0.
std::uint64_t field_value(std::string_view text);
// A stored limit shown in KB/s: floor(v / 1024), 1 below 1024.
std::string kb_text(std::uint64_t bytes_per_second);
// The start values, once per window: the torrent's upload limit, the
// running work's limit, then the download's own limit (which wins).
void load_limiter(ProgressState& state, const model::Item& item);

// What changed on the limiter in one frame.
struct LimiterEdit {
  bool was_on = false, now_on = false;
  bool was_remember = false, now_remember = false;
  bool committed = false; // the download field
  std::string_view text{};
};
std::optional<LimitChange> limit_change(const LimiterEdit& edit);
std::optional<UploadLimitChange> upload_change(bool was_on, bool now_on, bool committed,
                                               std::string_view text);

// ---- Torrent pieces ----

inline constexpr std::size_t k_bar_columns = 511;
inline constexpr std::size_t k_grid_cells = 923;
inline constexpr std::size_t k_grid_row = 71;

// The pieces column `c` of `columns` covers: [first, last).
std::pair<std::size_t, std::size_t> covered(std::size_t c, std::size_t columns, std::size_t pieces);
// For each bar column, whether every piece it covers is had; all false
// without pieces.
std::vector<bool> bar_columns(std::span<const std::uint8_t> have);
enum class CellFill : std::uint8_t { missing, some, have };
// One cell per piece up to 923 cells.
std::vector<CellFill> grid_cells(std::span<const std::uint8_t> have);

} // namespace tov::dialogs::progress
