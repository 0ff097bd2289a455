/*
 * Holds the progress window's logic apart from its drawing: a download item, a job snapshot and
 * the window's state become texts, tab lists, limit changes and bar positions. Functions given a
 * mutable ProgressState edit it in place. Edits waiting in the state leave through take_action,
 * one per call. Limits are shown in KB and handed on in bytes per second: load_limiter fills the
 * fields once, and limit_change and upload_change turn a field back into a change, or into nothing
 * when there is none to make.
 */
#include "app/dialogs/progress/model.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "app/core/app/errors.hpp"
#include "app/model/amount_text.hpp"
#include "app/model/status_key.hpp"
#include "app/model/status_text.hpp"
#include "app/model/task.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs::progress {

using model::DownloadStatus;

ProgressState new_state(std::uint64_t download_id, bool show_complete) {
  return ProgressState{.download_id = download_id, .show_complete_dialog = show_complete};
}

std::string window_name(std::uint64_t download_id) {
  return fmt::format("progress-{}", download_id);
}

bool closes_window(const ProgressAction& action) {
  using Kind = ProgressAction::Kind;
  return action.kind == Kind::cancel || action.kind == Kind::close || action.kind == Kind::hide;
}

// The body's own action goes first and leaves the pending ones for a later call. Otherwise one is
// handed out, in the order limit, upload, files; the exchange empties its place, so it is
// delivered once.
ProgressAction take_action(ProgressState& state, ProgressAction body) {
  if (!body.is_none())
    return body;
  if (auto limit = std::exchange(state.pending_limit, std::nullopt))
    return {.kind = ProgressAction::Kind::set_limit, .limit = *limit};
  if (auto upload = std::exchange(state.pending_upload, std::nullopt))
    return {.kind = ProgressAction::Kind::set_upload, .upload = *upload};
  if (auto files = std::exchange(state.pending_files, std::nullopt))
    return {.kind = ProgressAction::Kind::choose_files, .files = std::move(*files)};
  return body;
}

app::StatusWindow when_done_record(const ProgressState& state) {
  return app::StatusWindow{.id = state.download_id,
                           .show_complete = state.show_complete_dialog,
                           .hang_up = state.hang_up,
                           .exit_when_done = std::uint8_t{state.exit_when_done},
                           .turn_off = state.turn_off,
                           .power_action = static_cast<std::uint8_t>(state.power_choice),
                           .force = state.force_close};
}

// An unknown or zero size counts as 0, which avoids the division; the cap covers a downloaded
// count beyond the size.
double fraction(const model::Item& item) {
  if (!item.size || *item.size == 0)
    return 0;
  return std::min(1.0, static_cast<double>(item.downloaded) / static_cast<double>(*item.size));
}

std::string window_title(const model::Item& item) {
  // Rounded down, so 999 of 1000 bytes still shows 99%.
  const auto percent = static_cast<unsigned>(std::floor(fraction(item) * 100));
  return fmt::format("{}% {}", percent, i18n::isolate_bidi(i18n::first_strong_isolate, item.file_name));
}

std::string status_text(const model::Item& item) {
  // A text about a torrent check replaces whatever the status would say.
  if (auto checking = model::torrent_check_text(item))
    return *checking;
  switch (item.status) {
  case DownloadStatus::downloading: {
    if (auto debrid = model::debrid_activity_text(item))
      return *debrid;
    // One receiving connection is enough, whatever the others are doing.
    const auto& job = item.runtime.progress;
    if (job && std::ranges::any_of(job->connections, [](const download::ConnectionEntry& c) {
          return c.state.kind == download::ConnectionState::Kind::receiving;
        }))
      return std::string(i18n::tr("Receiving data..."));
    // Videos and torrents also count as receiving when a running task reports a speed, with no
    // receiving connection needed.
    if ((item.video || item.torrent) && item.runtime.task && item.runtime.speed > 0)
      return std::string(i18n::tr("Receiving data..."));
    return std::string(i18n::tr("Connecting..."));
  }
  case DownloadStatus::stopped:
    return std::string(i18n::tr("Paused"));
  case DownloadStatus::complete:
    return std::string(i18n::tr("Complete"));
  case DownloadStatus::error:
    return i18n::format_named(i18n::tr("Error: {error}"),
                              {{"error", item.error ? *item.error : std::string(i18n::tr("unknown"))}});
  // Leaves the switch for the text below it, which also covers a value that no case names.
  case DownloadStatus::queued:
    break;
  }
  return std::string(i18n::tr("Waiting"));
}

// Empty while it is not known whether the download can be resumed.
std::string resumable_text(std::optional<bool> resumable) {
  if (!resumable)
    return {};
  return std::string(i18n::tr(*resumable ? "Yes" : "No"));
}

// Units step by 1024 and KB is the smallest, so 512 bytes are formatted from 0.5 KB and 1572864
// from 1.5 MB.
std::string format_size_kb(std::uint64_t bytes) {
  const auto value = static_cast<double>(bytes);
  if (bytes < 1048576)
    return i18n::format_named(i18n::tr("{n} KB"), {{"n", i18n::format_decimal(value / 1024, 3)}});
  if (bytes < 1073741824)
    return i18n::format_named(i18n::tr("{n} MB"), {{"n", i18n::format_decimal(value / 1048576, 3)}});
  return i18n::format_named(i18n::tr("{n} GB"), {{"n", i18n::format_decimal(value / 1073741824, 3)}});
}

std::string downloaded_text(const model::Item& item) {
  const double done = fraction(item);
  // English has a fixed pattern, such as "( 25.00 % )" for a quarter. It needs the hundredfold
  // value, while format_percent is given the fraction itself.
  if (i18n::current_language_code() == "en")
    return fmt::format("{} ( {:.2f} % )", format_size_kb(item.downloaded), done * 100);
  return fmt::format("{} ( {} )", format_size_kb(item.downloaded), i18n::format_percent(done, 2));
}

std::string speed_text(const model::Item& item) {
  if (item.status != DownloadStatus::downloading)
    return {};
  // Without a task the speed reads as 0, not as the last value left in `runtime`.
  return model::format_speed(item.runtime.task ? item.runtime.speed : 0.0);
}

std::string_view pause_label(DownloadStatus status) {
  return status == DownloadStatus::stopped || status == DownloadStatus::error ? "Resume" : "Pause";
}

std::string_view status_colour_name(DownloadStatus status) {
  return model::status_key(status);
}

// Stopped and failed downloads keep the button, because there it reads "Resume".
bool pause_enabled(DownloadStatus status) {
  return status != DownloadStatus::queued && status != DownloadStatus::complete;
}

// Each place is a start column and a length in columns, both rounded down, so a run shorter than
// one column has length 0. With a size of 1000, a run from 500 with 250 done starts halfway along
// the map and covers a quarter of it.
std::vector<SegmentPlace> segment_places(const model::Item& item, const download::JobSnapshot* job) {
  std::vector<SegmentPlace> places;
  if (!item.size || *item.size == 0)
    return places;
  const auto size = static_cast<double>(*item.size);
  const auto place = [&](std::uint64_t start, std::uint64_t done) {
    places.push_back({static_cast<int>(std::floor(static_cast<double>(start) / size * k_map_columns)),
                      static_cast<int>(std::floor(k_map_columns * static_cast<double>(done) / size))});
  };
  // Without a snapshot the downloaded bytes are drawn as one run from the start.
  if (!job) {
    place(0, item.downloaded);
    return places;
  }
  // A cursor not past its start means nothing done; the unsigned subtraction would otherwise wrap
  // to a huge length.
  for (const auto& [start, cursor, end] : job->segments)
    place(start, cursor > start ? cursor - start : 0);
  return places;
}

std::vector<download::ConnectionEntry> connection_rows(const download::JobSnapshot* job) {
  if (!job)
    return {};
  std::vector<download::ConnectionEntry> rows = job->connections;
  // Ordering by id keeps the rows in place even if the snapshot lists its connections in another
  // order.
  std::ranges::stable_sort(rows, {}, &download::ConnectionEntry::id);
  return rows;
}

Transfer transfer_of(const model::Item& item) {
  return item.runtime.task && item.status == DownloadStatus::downloading ? Transfer::running
                                                                         : Transfer::ended;
}

std::string connection_info(const download::ConnectionState& state, Transfer transfer) {
  using Kind = download::ConnectionState::Kind;
  const auto error = [&] { return state.error ? errors::user_message(*state.error) : std::string(); };
  const bool live =
      state.kind == Kind::connecting || state.kind == Kind::receiving || state.kind == Kind::retrying;
  // After the transfer has ended, a live state is only the last one recorded, so the row goes
  // blank. Errors and host limits still show.
  if (live && transfer == Transfer::ended)
    return {};
  switch (state.kind) {
  case Kind::connecting:
    return std::string(i18n::tr("Connecting..."));
  case Kind::receiving:
    return std::string(i18n::tr("Receiving data..."));
  case Kind::retrying:
    return i18n::format_named(i18n::tr("Retrying: {error}"), {{"error", error()}});
  case Kind::done:
    return {};
  case Kind::error:
    return i18n::format_named(i18n::tr("Error: {error}"), {{"error", error()}});
  case Kind::limited:
    return i18n::format_named(
        i18n::tr_plural(state.allowed, "{host} allows {n} connection", "{host} allows {n} connections"),
        {{"host", i18n::isolate_bidi(i18n::left_to_right_isolate, state.host)},
         {"n", std::to_string(state.allowed)}});
  }
  return {};
}

// The offset is signed so that scrolling past the top can arrive negative and become 0. With 30
// rows and a page of 10 the last offset is 20; when everything fits it is 0, and the test also
// keeps the unsigned subtraction from wrapping.
std::size_t clamp_offset(long long offset, std::size_t rows, std::size_t page) {
  const long long last = rows > page ? static_cast<long long>(rows - page) : 0;
  return static_cast<std::size_t>(std::clamp(offset, 0LL, last));
}

namespace {
constexpr std::array k_main_tabs{MainTab::status, MainTab::limit, MainTab::done};
} // namespace

// The status tab is kept even if it is listed as hidden, so the result is never empty; shown_tab
// relies on this when it takes the front one.
std::vector<MainTab> visible_tabs(const ProgressState& state) {
  std::vector<MainTab> tabs;
  for (MainTab tab : k_main_tabs)
    if (tab == MainTab::status || std::ranges::find(state.hidden_tabs, tab) == state.hidden_tabs.end())
      tabs.push_back(tab);
  return tabs;
}

// Falls back for display only: `main_tab` itself is left unchanged.
MainTab shown_tab(const ProgressState& state) {
  const auto tabs = visible_tabs(state);
  return std::ranges::find(tabs, state.main_tab) != tabs.end() ? state.main_tab : tabs.front();
}

// The status tab cannot be hidden, and it becomes the current one after another is. The search
// keeps a tab from being listed twice.
void hide_current_tab(ProgressState& state) {
  if (state.main_tab == MainTab::status)
    return;
  if (std::ranges::find(state.hidden_tabs, state.main_tab) == state.hidden_tabs.end())
    state.hidden_tabs.push_back(state.main_tab);
  state.main_tab = MainTab::status;
}

// A main tab is also taken off the hidden list, or it could not be shown; a torrent tab also opens
// the details. An unknown name changes nothing.
void show_tab_by_name(ProgressState& state, std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, MainTab>, 3> k_main{
      {{"status", MainTab::status}, {"limit", MainTab::limit}, {"done", MainTab::done}}};
  static constexpr std::array<std::pair<std::string_view, TorrentTab>, 5> k_torrent{
      {{"files", TorrentTab::files},
       {"peers", TorrentTab::peers},
       {"trackers", TorrentTab::trackers},
       {"pieces", TorrentTab::pieces},
       {"general", TorrentTab::general}}};
  for (auto [text, tab] : k_main)
    if (text == name) {
      std::erase(state.hidden_tabs, tab);
      state.main_tab = tab;
      return;
    }
  for (auto [text, tab] : k_torrent)
    if (text == name) {
      state.torrent_tab = tab;
      state.details_shown = true;
      return;
    }
}

void keep_digits(std::string& text) {
  std::erase_if(text, [](char c) { return c < '0' || c > '9'; });
}

// 0 stands for no usable value: empty text, a stray character or a number too large. from_chars
// takes no plus sign, so one is removed first: "+50" gives 50, "5x" gives 0.
std::uint64_t field_value(std::string_view text) {
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return 0;
  return value;
}

// Rounds down but never to 0, which the limit fields treat as no value: 500 gives 1, 2560 gives 2.
std::string kb_text(std::uint64_t bytes_per_second) {
  return std::to_string(bytes_per_second < 1024 ? 1 : bytes_per_second / 1024);
}

// Runs once per state, as a later call would overwrite the user's edits. The item's own limit is
// read last, so it wins over the running one, and it alone ticks "remember".
void load_limiter(ProgressState& state, const model::Item& item) {
  if (state.limiter_loaded)
    return;
  if (item.torrent && item.torrent->upload_limit) {
    state.limit_upload = true;
    state.upload_text = kb_text(*item.torrent->upload_limit);
  }
  // A limit the running work has (the toolbar's limiter or the program's
  // speed limits set it) shows as this window's.
  if (const model::SpeedLimit running =
          item.runtime.task ? item.runtime.task->current_limit() : std::nullopt) {
    state.use_limiter = true;
    state.limit_text = kb_text(*running);
  }
  if (item.own_limit) {
    state.use_limiter = true;
    state.limit_text = kb_text(*item.own_limit);
    state.remember_limit = true;
  }
  state.limiter_loaded = true;
}

namespace {
// Bytes per second of a field, saturating rather than wrapping.
std::uint64_t field_bytes(std::string_view text) {
  const std::uint64_t value = field_value(text);
  return value > UINT64_MAX / 1024 ? UINT64_MAX : value * 1024;
}
} // namespace

// A change is a flipped box, or a commit while the limiter is on. Switched on with no usable
// number it is dropped, while switching off goes through with any text. Committing "50" while on
// gives 51200 bytes per second; "0" gives nothing.
std::optional<LimitChange> limit_change(const LimiterEdit& edit) {
  const std::uint64_t value = field_value(edit.text);
  const bool changed =
      edit.now_on != edit.was_on || edit.now_remember != edit.was_remember || (edit.committed && edit.now_on);
  if (!changed || (edit.now_on && value == 0))
    return std::nullopt;
  return LimitChange{edit.now_on, field_bytes(edit.text), edit.now_remember};
}

// The same rule as limit_change without the remember box: a commit while the limit stays off is no
// change.
std::optional<UploadLimitChange> upload_change(bool was_on, bool now_on, bool committed,
                                               std::string_view text) {
  const std::uint64_t value = field_value(text);
  if (!(was_on != now_on || (committed && now_on)) || (now_on && value == 0))
    return std::nullopt;
  return UploadLimitChange{now_on, field_bytes(text)};
}

// The half-open range of pieces under column `c`; `columns` must not be 0. Ten pieces over four
// columns give 0-2, 2-5, 5-7 and 7-10, with no gap or overlap. With fewer pieces than columns a
// range would be empty, so it is widened to one piece: two pieces over four columns give pieces 0,
// 0, 1, 1.
std::pair<std::size_t, std::size_t> covered(std::size_t c, std::size_t columns, std::size_t pieces) {
  const std::size_t first = c * pieces / columns;
  const std::size_t last = std::max((c + 1) * pieces / columns, first + 1);
  return {std::min(first, pieces), std::min(last, pieces)};
}

std::vector<bool> bar_columns(std::span<const std::uint8_t> have) {
  std::vector<bool> full(k_bar_columns, false);
  if (have.empty())
    return full;
  for (std::size_t c = 0; c < k_bar_columns; ++c) {
    const auto [first, last] = covered(c, k_bar_columns, have.size());
    // One missing piece leaves the whole column unfilled, so the bar does not overstate what is
    // there.
    full[c] =
        first < last && std::all_of(have.begin() + first, have.begin() + last, [](auto h) { return h; });
  }
  return full;
}

std::vector<CellFill> grid_cells(std::span<const std::uint8_t> have) {
  // Never more cells than pieces, so a cell stands for at least one. With no pieces there are no
  // cells, and covered is not called with a zero divisor.
  const std::size_t cells = std::min(have.size(), k_grid_cells);
  std::vector<CellFill> fills(cells, CellFill::missing);
  for (std::size_t k = 0; k < cells; ++k) {
    const auto [first, last] = covered(k, cells, have.size());
    const auto had = static_cast<std::size_t>(
        std::count_if(have.begin() + first, have.begin() + last, [](auto h) { return h != 0; }));
    // For a cell of three pieces, 3 held is have, 0 is missing, and 1 or 2 is some.
    fills[k] = had == last - first ? CellFill::have : had == 0 ? CellFill::missing : CellFill::some;
  }
  return fills;
}

} // namespace tov::dialogs::progress
