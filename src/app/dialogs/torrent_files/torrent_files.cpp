/*
 * Lists a torrent's files and lets the user choose which of them to download. The rows are built
 * once, when the window opens, from the running session or else from the kept torrent file, and
 * the window works on that copy. A click changes the rows through choose_all or toggle_row, which
 * never leave a list with nothing chosen. The body leaves a changed choice in the state, and
 * show_torrent_files takes it in the same frame and hands it to the download.
 */
#include "app/dialogs/torrent_files/torrent_files.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "app/core/desktop/open_told.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/core/torrents/torrent_sharing.hpp"
#include "app/dialogs/complete/complete.hpp"
#include "app/dialogs/routine/util/utilities.hpp"
#include "app/model/amount_text.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"
#include "torrent/magnet.hpp"
#include "torrent/metainfo.hpp"

namespace tov::torrents {

namespace {

// What both sources of a list come down to. The figures in live have the same order as files,
// padding included.
struct FileList {
  std::vector<torrent::TorrentFileEntry> files;
  // Each file's bytes in verified pieces, from the session; none: read the
  // disk.
  std::optional<std::vector<std::uint64_t>> live;
};

// The session's list when it holds the torrent (never waiting for it), with
// its figures when it has them.
std::optional<FileList> live_list(const TorrentContext& context, const std::string& key) {
  auto session = live_handle(context);
  if (!session)
    return std::nullopt;
  // Nothing here, as with no session above, sends file_list_state on to the kept torrent file.
  auto files = session->torrent_files(key);
  if (!files)
    return std::nullopt;
  FileList list{std::move(*files), std::nullopt};
  // Empty figures count as none: live stays unset and the sizes are read from the disk, where an
  // empty vector would show each file at 0.
  if (auto progress = session->file_progress(key); progress && !progress->empty())
    list.live = std::move(*progress);
  return list;
}

std::optional<FileList> kept_list(const TorrentContext& context, const std::string& key) {
  auto bytes = torrent::read_torrent_file(kept_torrent_file(context, key));
  if (!bytes)
    return std::nullopt;
  auto files = torrent::torrent_file_list(*bytes);
  if (!files)
    return std::nullopt;
  return FileList{std::move(*files), std::nullopt};
}

} // namespace

// Builds the window's state for one download, or nothing when it is no torrent or neither source
// has its list. The rows do not follow the download afterwards: progress shown in the window is
// that of the moment it was opened.
std::optional<TorrentFilesState> file_list_state(const model::Item& item, const TorrentContext& context) {
  if (!item.torrent)
    return std::nullopt;
  auto list = live_list(context, item.torrent->hash);
  if (!list)
    list = kept_list(context, item.torrent->hash);
  if (!list)
    return std::nullopt;
  const auto& files = list->files;
  const auto& live = list->live;
  TorrentFilesState state;
  state.id = item.id;
  state.folder = item.torrent->folder;
  state.complete = item.status == model::DownloadStatus::complete;
  std::uint64_t total = 0;
  const auto& chosen = item.torrent->files;
  for (std::size_t index = 0; index < files.size(); ++index) {
    const torrent::TorrentFileEntry& file = files[index];
    // Padding files get no row and do not count in the heading's number or total.
    if (file.padding)
      continue;
    TorrentFileRow row;
    row.path = file.path;
    row.size = file.length;
    // The position in the torrent's full list, not in the rows: with a file, a padding file and a
    // second file, the second row has index 2. The stored choice and the session's figures use
    // this numbering.
    row.index = index;
    // No stored choice means that all files are wanted.
    row.chosen = !chosen || std::ranges::find(*chosen, index) != chosen->end();
    row.attributes = file.attributes;
    if (state.complete) {
      row.done = row.size;
    } else if (live) {
      // Never above the file's size, so the share shown stays within 1; a file past the end of the
      // figures counts as 0.
      row.done = index < live->size() ? std::min((*live)[index], row.size) : 0;
    } else {
      // Without the session's figures: what the disk holds, at most its size.
      std::error_code ec;
      // With the error code a missing file does not throw; it sets ec and counts as 0 bytes below.
      const std::uintmax_t on_disk =
          std::filesystem::file_size(item.torrent->folder / std::filesystem::path(file.path), ec);
      row.done = ec ? 0 : std::min<std::uint64_t>(on_disk, row.size);
    }
    total += row.size;
    state.rows.push_back(std::move(row));
  }
  const std::string count = i18n::format_named(i18n::tr_plural(state.rows.size(), "{n} file", "{n} files"),
                                               {{"n", std::to_string(state.rows.size())}});
  state.heading = item.file_name + "  (" + count + ", " + model::format_size(total) + ")";
  return state;
}

std::optional<std::string> kept_magnet(const TorrentContext& context, std::string_view key) {
  auto bytes = torrent::read_torrent_file(kept_torrent_file(context, key));
  if (!bytes)
    return std::nullopt;
  return torrent::magnet_from_torrent(*bytes);
}

} // namespace tov::torrents

namespace tov::torrents {

void choose_all(TorrentFilesState& state, bool all) {
  for (TorrentFileRow& row : state.rows)
    row.chosen = all;
  // One file has to stay chosen, so clearing three rows leaves the third one on. A list with a
  // single row does not change.
  if (!all && !state.rows.empty())
    state.rows.back().chosen = true;
}

void toggle_row(TorrentFilesState& state, std::size_t row) {
  if (row >= state.rows.size())
    return;
  state.rows[row].chosen = !state.rows[row].chosen;
  // Turning off the only chosen row turns it on again, so the click has no effect.
  if (std::ranges::none_of(state.rows, &TorrentFileRow::chosen))
    state.rows[row].chosen = true;
}

// Gathers the choice in the torrent's own numbering. Three files of 10, 20 and 30 bytes with the
// middle one skipped give indices 0 and 2, a total of 40 and all as false.
FileChoice file_choice(const TorrentFilesState& state) {
  FileChoice choice;
  for (const TorrentFileRow& row : state.rows) {
    if (!row.chosen) {
      choice.all = false;
      continue;
    }
    choice.indices.push_back(row.index);
    choice.total += row.size;
  }
  return choice;
}

} // namespace tov::torrents

namespace tov::dialogs {
namespace {

using theme::Role;
using winui::on_screen;

constexpr float k_rows_top = 62;
constexpr float k_rows_bottom = 315;
constexpr float k_row = 17;

// The last column's text. An empty file counts as fully done, which also avoids a division by
// zero; 512 of 2048 bytes give a share of 0.25.
std::string done_text(const torrents::TorrentFileRow& row) {
  if (!row.chosen)
    return std::string(i18n::tr("Skipped"));
  const double share = row.size == 0 ? 1.0 : static_cast<double>(row.done) / static_cast<double>(row.size);
  return i18n::format_percent(share, 1);
}

} // namespace

// The id is part of the name, so each download has a window and a state of its own.
std::string torrent_files_name(std::uint64_t id) {
  return fmt::format("torrent-files-{}", id);
}

bool open_torrent_files(app::App& app, Openers& openers, const app::UiCommand& command) {
  if (!command.is<app::command::TorrentFiles>())
    return false;
  const model::Item* item = openers.download ? app.find(*openers.download) : nullptr;
  torrents::TorrentContext* context = app::torrent_context(app);
  // The command is this opener's even when there is nothing to show, so it answers true and no
  // other opener is asked.
  if (!item || !item->torrent || !context)
    return true;
  const std::string name = torrent_files_name(item->id);
  // An open window keeps its rows and is only raised; they are not read again.
  if (openers.states.is_open(name)) {
    if (openers.raise)
      openers.raise(name);
    return true;
  }
  if (auto state = torrents::file_list_state(*item, *context)) {
    reset_window_state(name);
    openers.states.open(name, std::move(*state));
  }
  return true;
}

// Draws the window and collects what was clicked. The answer carries what concerns files and the
// window itself, while a new choice of files goes into state.choice.
TorrentFilesAnswer torrent_files_ui(torrents::TorrentFilesState& state, float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(Role::text);
  // The choices as the frame began, compared with the rows at the end to tell whether a click
  // changed them.
  const std::vector<bool> before = [&] {
    std::vector<bool> chosen;
    for (const auto& row : state.rows)
      chosen.push_back(row.chosen);
    return chosen;
  }();
  TorrentFilesAnswer answer;
  (void)winui::label_fit_tip(painter, x + 18, y + 24, state.heading, ink, x + 528, "torrent-files-heading");

  // The table: a header and rows of 17 points under it, scrolled by the
  // wheel and its bar.
  winui::fill_rect(painter, on_screen({x + 17, y + 36, x + 530, y + k_rows_bottom + 2}),
                   winui::colour(Role::list_frame));
  winui::fill_rect(painter, on_screen({x + 18, y + 37, x + 529, y + k_rows_bottom + 1}),
                   winui::colour(Role::list));
  winui::fill_rect(painter, on_screen({x + 18, y + 37, x + 529, y + 60}), winui::colour(Role::header));
  winui::fill_rect(painter, on_screen({x + 330, y + 37, x + 331, y + 60}), winui::colour(Role::header_sep));
  winui::fill_rect(painter, on_screen({x + 425, y + 37, x + 426, y + 60}), winui::colour(Role::header_sep));
  winui::caption(painter, x + 25, y + 52, i18n::tr("File"), ink);
  winui::caption(painter, x + 335, y + 52, i18n::tr("Size"), ink);
  winui::caption(painter, x + 430, y + 52, i18n::tr("Done"), ink);
  // Whole rows only: 253 points hold 14 rows of 17, with 15 points left over.
  const std::size_t visible = static_cast<std::size_t>((k_rows_bottom - k_rows_top) / k_row);
  ImGuiStorage& memory = *ImGui::GetStateStorage();
  const ImGuiID scroll_id = ImGui::GetID("torrent-table");
  // The scroll position is counted in rows and lives in ImGui's storage for this window, not in
  // the dialog's state.
  float offset = static_cast<float>(memory.GetInt(scroll_id, 0));
  const winui::Rect wheel = on_screen({x + 18, y + k_rows_top, x + 529, y + k_rows_bottom});
  if (ImGui::IsMouseHoveringRect({wheel.left, wheel.top}, {wheel.right, wheel.bottom}))
    offset += winui::wheel_scroll(k_row, static_cast<float>(visible));
  const std::size_t rows = state.rows.size();
  if (rows > visible)
    (void)winui::scrollbar(ImGui::GetID("torrent-files-bar"),
                           on_screen({x + 512, y + k_rows_top, x + 529, y + k_rows_bottom}), true,
                           static_cast<float>(rows), static_cast<float>(visible), 1, offset);
  // Held in range after both the wheel and the bar: 20 rows with 14 visible allow 0 to 6, and a
  // list that fits stays at 0. Working on the float keeps a negative offset away from the unsigned
  // cast.
  const std::size_t first = static_cast<std::size_t>(
      std::clamp(std::round(offset), 0.0F, static_cast<float>(rows > visible ? rows - visible : 0)));
  memory.SetInt(scroll_id, static_cast<int>(first));
  // Only noted while drawing and applied after the loop, so the rows stay the same throughout it.
  std::optional<std::size_t> toggled;
  const winui::Rect clip = on_screen({x + 18, y + k_rows_top, x + 529, y + k_rows_bottom});
  painter.PushClipRect({clip.left, clip.top}, {clip.right, clip.bottom}, true);
  // One row more than fits whole, to fill the 15 points left at the bottom; the clip rectangle
  // cuts it off.
  for (std::size_t r = 0; r <= visible && first + r < rows; ++r) {
    const std::size_t row = first + r;
    const torrents::TorrentFileRow& file = state.rows[row];
    const float ry = y + k_rows_top + k_row * static_cast<float>(r);
    // A copy, so the check square does not write to the state; the change has to go through
    // toggle_row, which keeps one file chosen.
    bool chosen = file.chosen;
    if (winui::check_square(x + 21, ry + 2, chosen, file.path, "torrent-files", row))
      toggled = row;
    (void)winui::label_fit(painter, x + 42, ry + 12, file.path, ink, x + 326);
    // As the heading writes the total: one space before the unit.
    (void)winui::label_fit(painter, x + 335, ry + 12, model::format_size(file.size), ink, x + 421);
    (void)winui::label_fit(painter, x + 430, ry + 12, done_text(file), ink, x + 510);
  }
  painter.PopClipRect();
  // A double click on a finished download's row opens its file.
  if (state.complete && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    // Starts right of the check squares and ends before the scroll bar, so quick clicks on those
    // open nothing.
    const winui::Rect area = on_screen({x + 42, y + k_rows_top, x + 511, y + k_rows_bottom});
    const ImVec2 at = ImGui::GetIO().MousePos;
    if (at.x >= area.left && at.x < area.right && at.y >= area.top && at.y < area.bottom) {
      // 40 points below the top is the third row shown, so with first at 3 this gives row 5. Below
      // the last row nothing opens.
      const auto row = first + static_cast<std::size_t>((at.y - area.top) / k_row);
      if (row < rows)
        answer.open_file = state.folder / std::filesystem::path(state.rows[row].path);
    }
  }

  // Worked out from the rows each frame, so the box loses its mark as soon as one file is skipped.
  // A click on it goes before a row's toggle.
  bool all = std::ranges::all_of(state.rows, &torrents::TorrentFileRow::chosen);
  const bool all_changed = winui::check_box(x + 20, y + 327, all, i18n::tr("Select all"), true).clicked;
  if (all_changed)
    torrents::choose_all(state, all);
  else if (toggled)
    torrents::toggle_row(state, *toggled);

  // Open needs one finished file to act on; a torrent with more of them is opened by double click
  // or through its folder.
  const bool single = state.complete && rows == 1;
  const winui::Response open =
      winui::button(on_screen({x + 18, y + 407, x + 93, y + 429}), "Open",
                    single ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false);
  const winui::Response folder = winui::button(on_screen({x + 380, y + 407, x + 455, y + 429}), "Open folder",
                                               winui::ButtonKind::normal, false);
  const winui::Response close = winui::button(on_screen({x + 458, y + 407, x + 530, y + 429}), "Close",
                                              winui::ButtonKind::normal, false);
  if (open.clicked && single)
    answer.open_file = state.folder / std::filesystem::path(state.rows.front().path);
  answer.open_folder = folder.clicked;
  if (close.clicked) {
    answer.kind = TorrentFilesAnswer::Kind::close;
    return answer;
  }
  bool differs = all_changed;
  // Compares results, not clicks: turning off the only chosen row puts it back, so no new choice
  // is handed over.
  for (std::size_t i = 0; i < rows; ++i)
    differs = differs || state.rows[i].chosen != before[i];
  if (differs)
    state.choice = torrents::file_choice(state);
  return answer;
}

void show_torrent_files(app::App& app, DialogWindows& windows, DialogStates& states) {
  // Several of these windows can be open at once, one for each torrent, so all names are walked
  // and those without a torrent's list are skipped.
  for (const std::string& name : states.names()) {
    auto* state = states.find<torrents::TorrentFilesState>(name);
    if (!state)
      continue;
    const DialogWindowSpec spec{
        .name = name, .title = "Torrent files", .size = {548, 430}, .escape = EscapeKey::close};
    const TorrentFilesAnswer answer = show_dialog_window(
        windows, spec, [&](float width, float x, float y) { return torrent_files_ui(*state, width, x, y); });
    if (answer.open_file)
      (void)open_file(app, *answer.open_file);
    if (answer.open_folder)
      reveal_in_explorer(state->folder, app::tell_open_failure(app, state->folder));
    // After the file and folder requests, which still need the state's folder. The state is gone
    // after the close, so the rest of the loop is skipped.
    if (!answer.is_none()) {
      states.close(name);
      continue;
    }
    // Taken out of the state as it is read, so one change is applied once and not again on each
    // later frame.
    if (auto choice = std::exchange(state->choice, std::nullopt))
      app::set_torrent_files(app, state->id, choice->indices, choice->all, choice->total);
  }
}

} // namespace tov::dialogs
