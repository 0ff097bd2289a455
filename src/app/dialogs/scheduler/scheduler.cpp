/*
 * Opens the scheduler window on a command and runs it frame by frame. open_scheduler creates or
 * finds the SchedulerState and selects a queue in it; show_scheduler then brings that state up to
 * date with the live queues, draws it through scheduler_ui and handles the name prompt, the delete
 * question and the file picker. The pages edit forms held in the state, not the application's
 * queues. Changes leave as a list of actions, gathered on Apply, Start now and closing, and pushed
 * as one answer at the end of the frame.
 */
#include "app/dialogs/scheduler/scheduler.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <imgui.h>

#include "app/core/actions/pickers.hpp"
#include "app/core/help/help_pages.hpp"
#include "app/core/schedule/wake_plan.hpp"
#include "app/dialogs/message/confirmation.hpp"
#include "app/dialogs/queue_name/queue_name.hpp"
#include "app/dialogs/scheduler/pickers.hpp"
#include "app/dialogs/scheduler/schedule_rules.hpp"
#include "app/host/fonts.hpp"
#include "app/icons/themeicons.hpp"
#include "app/icons/toolbar_glyphs.hpp"
#include "app/model/amount_text.hpp"
#include "app/model/item.hpp"
#include "app/model/status_text.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/field_frame.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/icon_button.hpp"
#include "app/winui/image_painter.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/number_field.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/row_list.hpp"
#include "app/winui/rows.hpp"
#include "app/winui/tab_strip.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs {
namespace {

using scheduler::FilesAction;
using scheduler::SchedulerState;
using scheduler::SchedulerTab;
using winui::on_screen;

// The picker of "Open the following file when done".
constexpr std::string_view k_open_file_picker = "sched-open-file";

// The sizes share their width, so both themes use the same horizontal places. The design size is
// taller because its bottom band runs from 467 down to 520.
const ImVec2 k_classic_size{651, 505};
const ImVec2 k_design_size{651, 520};

// Running queues are matched by name, not by position, because the window edits its own list of
// queues.
bool is_running(const SchedulerView& view, std::string_view name) {
  return std::ranges::find(view.running, name) != view.running.end();
}

theme::Color ink(bool enabled) {
  return winui::colour(enabled ? theme::Role::text : theme::Role::text_disabled);
}

// Where a control that follows a translated label goes: the label's width
// plus `after`, kept between the designed place and `most`.
float after_label(std::string_view english, float after, float least, float most) {
  // For "Start download at" (250 after, between 382 and 538) a label 100 wide gives 382, one 200
  // wide gives 450 and one 300 wide gives 538. `least` must not exceed `most`, as std::clamp
  // requires.
  return std::clamp(std::ceil(winui::layout_text(winui::dialog_font(), i18n::tr(english))) + after, least,
                    most);
}

// The translated label's width in the dialog font, rounded up.
float label_width(std::string_view english) {
  return std::ceil(winui::layout_text(winui::dialog_font(), i18n::tr(english)));
}

// The note under the wake box while waking is allowed: the last error of
// the wake timer, else when the form as it stands would wake the computer.
std::string wake_note(const scheduler::QueueForm& form, const model::Queue& queue,
                      const std::optional<std::string>& error) {
  // A timer error hides the forecast: a time at which the computer would be woken would mislead
  // while the timer could not be set.
  if (error)
    return *error;
  // The form is written into a copy, so the note follows ticks and times not yet applied while the
  // queue itself stays as it was.
  model::Queue copy = queue;
  form.write_into(copy);
  const wake::LocalTime now = wake::local_time_now();
  auto start = wake::next_start(copy.schedule, now.date, now.seconds_of_day);
  // A schedule with no next start gives an empty note, which schedule_page takes as nothing to
  // draw.
  if (!start)
    return {};
  auto at = wake::wake_time_for(*start, {now.date, now.seconds_of_day});
  return scheduler::wake_note(at.date, at.seconds);
}

// Draws the Schedule page and takes its input in one pass, writing straight into the selected
// queue's form. The selected row must be a queue, since it indexes both queues and forms;
// scheduler_ui checks that before the call. The two synchronization buttons only show which kind
// the queue is: the one that does not apply is disabled and both responses are dropped.
void schedule_page(ImDrawList& painter, SchedulerState& state, const SchedulerView& view, float x, float y) {
  const std::size_t index = state.selected_row;
  model::Queue& queue = state.queues[index];
  scheduler::QueueForm& form = state.forms[index];
  // Each field begins after its own translated label but stops short of the page's edge at 627: a
  // time field is 89 wide, so its furthest place, 538, ends exactly there. The date field is 188
  // wide and stops at 439 for the same reason.
  const float start_x = after_label("Start download at", 250, 382, 538);
  const float date_x = after_label("Once at", 257, 337, 439);
  const float stop_x = after_label("Stop download at", 251, 384, 538);
  const winui::Rect date_field{x + date_x, y + 141, x + date_x + 188, y + 165};
  // The date needs both switches. The same value goes to the calendar and to the field, so an open
  // calendar and its field agree on whether they may change the date.
  const bool date_enabled = form.start_at_on && form.once_on;
  // The calendar lies over the controls below the date: it takes the
  // pointer before them.
  scheduler::date_popup(date_field, form.once_date, date_enabled);
  (void)winui::radio_button(x + 228, y + 51, !queue.sync, i18n::tr("One-time downloading"), !queue.sync);
  (void)winui::radio_button(x + 429, y + 51, queue.sync, i18n::tr("Periodic synchronization"), queue.sync);
  winui::etched_line(painter, x + 228, y + 71, 399);
  (void)winui::check_box(x + 228, y + 79, form.start_on_startup,
                         i18n::tr("Start download on Kestrun Download Manager startup"), true);
  winui::etched_line(painter, x + 228, y + 99, 399);
  (void)winui::check_box(x + 228, y + 114, form.start_at_on, i18n::tr("Start download at"), true, 1,
                         x + start_x);
  (void)scheduler::time_picker({x + start_x, y + 108, x + start_x + 89, y + 132}, form.start_at,
                               form.start_at_on, "start-at", state.picker_focus);
  // "Once at" and "Daily" are the two sides of one switch, form.once_on. Each click sets it
  // outright, so a second click on the chosen button changes nothing.
  const winui::Response once = winui::radio_button(x + 235, y + 144, form.once_on, i18n::tr("Once at"),
                                                   form.start_at_on, 1, x + date_x);
  if (once.clicked)
    form.once_on = true;
  // The field may come out wider than asked for, so the rectangle it took is kept for the error
  // border drawn further down.
  const winui::Rect date_taken =
      scheduler::date_picker(date_field, form.once_date, date_enabled, state.picker_focus);
  // One shift moves "Daily"'s label limit and the three day columns together, so the columns keep
  // their distances from each other.
  const float shift = scheduler::day_grid_shift(label_width("Daily"), label_width("Saturday"));
  const winui::Response daily = winui::radio_button(x + 235, y + 173, !form.once_on, i18n::tr("Daily"),
                                                    form.start_at_on, 1, x + 310 + shift);
  if (daily.clicked)
    form.once_on = false;
  // The order matters: the arrow keys give an index into this array, and index 0 is read as "Once
  // at".
  const std::array<winui::Response, 2> kind{once, daily};
  if (auto moved = winui::radio_group_arrows(kind))
    form.once_on = *moved == 0;
  static constexpr std::array<const char*, 7> k_days{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                     "Thursday", "Friday", "Saturday"};
  // The days fill three columns from top to bottom: Sunday to Tuesday, Wednesday to Friday, then
  // Saturday alone. The index is also the index into form.days, so this table, k_days and the
  // stored days must keep the same order, Sunday first.
  static const std::array<ImVec2, 7> k_day_at{ImVec2{310, 173}, {310, 189}, {310, 205}, {420, 173},
                                              {420, 189},       {420, 205}, {531, 173}};
  const bool days_enabled = form.start_at_on && !form.once_on;
  for (std::size_t day = 0; day < k_days.size(); ++day) {
    // The first column's labels end at the second column, the second's at
    // the third; the third's are not cut.
    const float cut = day < 3 ? 420 : day < 6 ? 531 : 0;
    (void)winui::check_box(x + k_day_at[day].x + shift, y + k_day_at[day].y, form.days[day],
                           i18n::tr(k_days[day]), days_enabled, cut > 0 ? 1 : 0,
                           cut > 0 ? x + cut + shift : 0);
  }
  // Both warnings concern a start that cannot happen, so they are left out while no start time is
  // set.
  if (form.start_at_on) {
    const model::CalendarDate today = scheduler::local_today();
    // std::tie compares year, then month, then day, so 2024-12-31 comes before 2025-01-01. Today
    // is not before today: a once date of today draws no warning, whatever the start time.
    const auto before = [](model::CalendarDate a, model::CalendarDate b) {
      return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
    };
    if (form.once_on && before(form.once_date, today)) {
      const winui::Rect field = on_screen(date_taken);
      winui::draw_error_border(painter, field);
      winui::hover_text_over(field, "This date has passed: the queue will not start");
    } else if (!form.once_on && std::ranges::none_of(form.days, [](bool on) { return on; })) {
      // The frame's left edge follows the shifted grid, 4 points before its first column, while
      // the right edge stays at the page's edge.
      winui::Rect grid = on_screen({x + 306 + shift, y + 169, x + 627, y + 223});
      painter.AddRect({grid.left, grid.top}, {grid.right, grid.bottom},
                      winui::to_imgui(winui::colour(theme::Role::error)));
      winui::hover_text_over(grid, "No day is ticked: the queue will not start");
    }
  }
  const wake::WakeSupport support = wake::support();
  // This rests on the numeric order of WakeSupport: reordering its values or inserting one changes
  // which states let the box be ticked.
  const bool may_wake = static_cast<int>(support) < 5;
  // The box works on a copy. Where waking is impossible it shows unticked, yet form.wake keeps the
  // stored wish, so that merely opening the page on such a computer does not alter the queue.
  bool wake_shown = form.wake && may_wake;
  const winui::Response wake_box =
      winui::check_box(x + 228, y + 229, wake_shown, i18n::tr("Wake the computer to run this queue"),
                       may_wake && form.start_at_on);
  // The copy goes back only while the box could be used. Written back without this test, the
  // unticked look of a disabled box would erase the stored wish.
  if (may_wake && form.start_at_on)
    form.wake = wake_shown;
  winui::hover_text_over(wake_box.rect, scheduler::wake_box_hover(support, form.start_at_on));
  std::string note;
  theme::Role note_role = theme::Role::text;
  // The link follows the real wish, form.wake, joined with the start switch: "Change" appears only
  // when a wake is wanted, while "How to allow it" does not depend on the ticks.
  const std::string_view link = scheduler::wake_link(support, form.wake && form.start_at_on);
  if (support == wake::WakeSupport::needs_admin)
    note = i18n::tr("Only an administrator can allow this");
  else if (support == wake::WakeSupport::no_alarm)
    note = i18n::tr("This computer has no wake alarm that programs can set");
  else if (support == wake::WakeSupport::mac_admin)
    note = i18n::tr("On macOS, only an administrator can schedule a wake");
  else if (form.wake && form.start_at_on) {
    // These states matter only once a wake is wanted, so they are reached only with both boxes
    // ticked. The two that stop a wake are drawn in the error colour; the plugged-in one is a
    // condition and keeps the text colour.
    if (support == wake::WakeSupport::timers_off) {
      note = i18n::tr("This computer doesn't let programs wake it by a timer");
      note_role = theme::Role::error;
    } else if (support == wake::WakeSupport::off_on_battery) {
      note = i18n::tr("On battery, this computer doesn't let programs wake it");
      note_role = theme::Role::error;
    } else if (support == wake::WakeSupport::plugged_in_only) {
      note = i18n::tr("This computer can be woken only while plugged in");
    } else {
      // No obstacle is known here, so the note is the wake timer's last error or the forecast. The
      // colour is chosen from the same error, which wake_note puts first.
      note = wake_note(form, queue, view.wake_error);
      if (view.wake_error)
        note_role = theme::Role::error;
    }
  }
  if (!note.empty()) {
    // The link's width and an 8 point gap are taken off the note's room first. A long translated
    // note is therefore cut before the link and does not push it past the page's edge at 627.
    const float link_room =
        link.empty() ? 0 : std::ceil(winui::layout_text(winui::dialog_font(), i18n::tr(link))) + 8;
    const winui::LabelRect shown =
        winui::label_fit_tip(painter, x + 244, y + 257, note, winui::colour(note_role),
                             x + 244 + 383 - link_room, "sched-wake-note");
    // Linux has no power-options panel to change: both links open the help
    // page that tells how to allow waking.
    if (!link.empty() && winui::link(shown.rect.right + 8, y + 257, link, "sched-wake-link") && view.hooks)
      help::open_link(*view.hooks,
                      help::help_page_address("queues-and-scheduler.md#wake-the-computer-to-run-a-queue",
                                              i18n::current_language_code()));
  }
  winui::etched_line(painter, x + 229, y + 267, 398);
  (void)winui::check_box(x + 229, y + 283, form.stop_at_on, i18n::tr("Stop download at"), true, 1,
                         x + stop_x);
  (void)scheduler::time_picker({x + stop_x, y + 278, x + stop_x + 89, y + 301}, form.stop_at, form.stop_at_on,
                               "stop-at", state.picker_focus);
  // The field follows a label wider than its place, up to the page's edge.
  const std::string_view retries = i18n::tr("Number of retries for each file if downloading failed :");
  // A label 280 wide would end at 530, so the field stays at 541; one 310 wide moves it to 560;
  // one 340 wide would ask for 590 and is held at 577.
  const float retries_x = std::min(
      x + 577, std::max(x + 541, std::ceil(x + 245 + winui::layout_text(winui::dialog_font(), retries) + 5)));
  (void)winui::check_box(x + 229, y + 307, form.retries_on, retries, true, 1, retries_x);
  (void)winui::number_field(
      on_screen({retries_x, y + 300, retries_x + winui::number_field_width(9999, 48), y + 323}),
      form.retries_text, 1, 9999, form.retries_on);
  winui::etched_line(painter, x + 229, y + 330, 398);
  (void)winui::check_box(x + 228, y + 340, form.open_when_done_on,
                         i18n::tr("Open the following file when done:"), true);
  (void)winui::text_field(on_screen({x + 228, y + 358, x + 584, y + 381}), form.open_when_done_text,
                          form.open_when_done_on, false);
  // The click only raises a flag. show_scheduler turns it into a picker request after the window
  // has been drawn, and the chosen path comes back into the form's text from there.
  if (winui::button(on_screen({x + 592, y + 359, x + 613, y + 380}), "...",
                    form.open_when_done_on ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false)
          .clicked &&
      form.open_when_done_on)
    state.pick_open_file = true;
  (void)winui::check_box(x + 228, y + 388, form.hang_up, i18n::tr("Hang up modem when done"), true);
  (void)winui::check_box(x + 228, y + 406, form.exit_when_done,
                         i18n::tr("Exit Kestrun Download Manager when done"), true);
  // The order is the meaning of form.power_action: the picked index is stored as it is, and
  // write_into casts it to model::PowerAction. Translations may change the texts but not their
  // places.
  const std::array<std::string_view, 3> actions{i18n::tr("Shut down"), i18n::tr("Sleep"),
                                                i18n::tr("Hibernate")};
  float widest = 0;
  for (std::string_view action : actions)
    widest = std::max(widest, std::ceil(winui::layout_text(winui::dialog_font(), action)));
  // With the widest item measured, the box grows to the left while its right edge stays at 627.
  // The same value limits the label, so the two cannot overlap.
  const float turn_off_x = scheduler::turn_off_left(label_width("Turn off computer when done"), widest);
  (void)winui::check_box(x + 228, y + 424, form.power_action_on, i18n::tr("Turn off computer when done"),
                         true, 1, x + turn_off_x);
  if (auto picked = winui::combo_box(on_screen({x + turn_off_x, y + 423, x + 627, y + 444}), actions,
                                     form.power_action, form.power_action_on, "turn-off"))
    form.power_action = static_cast<std::uint8_t>(*picked);
  (void)winui::check_box(x + 246, y + 442, form.force_close, i18n::tr("Force processes to terminate"),
                         form.power_action_on);
}

// Draws the Files page: the number of files at once, the table of the queue's downloads and the
// buttons that reorder or remove them. The number goes into the form as text, while moves and
// removals change queue.items in the window's copy of the queue at once.
void files_page(ImDrawList& painter, SchedulerState& state, const SchedulerView& view, float x, float y) {
  model::Queue& queue = state.queues[state.selected_row];
  scheduler::QueueForm& form = state.forms[state.selected_row];
  const theme::Color text = winui::colour(theme::Role::text);
  const std::string_view sentence = i18n::tr("Download {files} files at the same time");
  // The translator may put {files} anywhere in the sentence; the box takes its place, with the
  // text before and after it drawn separately. Without the placeholder the whole sentence goes
  // before the box and nothing follows it.
  const std::size_t at = sentence.find("{files}");
  const std::string_view before = at == std::string_view::npos ? sentence : sentence.substr(0, at);
  // 7 is the length of "{files}".
  const std::string_view after = at == std::string_view::npos ? std::string_view() : sentence.substr(at + 7);
  const winui::Rect first = winui::caption(painter, x + 242, y + 66, before, text);
  // The box stands at its designed place until the text before it ends beyond 294, then follows
  // that text at a distance of 3.
  const float box = std::max(x + 297, first.right + 3);
  // Wide enough for its largest value: the text after it follows.
  const float box_width = winui::spin_box_width(99, 39);
  (void)winui::spin_box(on_screen({box, y + 53, box + box_width, y + 76}), form.files_at_once_text, 1, 99,
                        true, "files-at-once");
  (void)winui::label_fit_tip(painter, box + box_width + 5, y + 66, after, text, x + 645, "sched-files-after");

  // Each entry is a position in queue.items, so a drawn row reaches its download through
  // queue.items[rows[row]]. The two numberings differ as soon as an id is not shown, and a row
  // number must not be used on queue.items directly.
  const std::vector<std::size_t> rows = scheduler::shown_rows(queue.items, view.items);
  const winui::Rect list = on_screen({x + 229, y + 82, x + 625, y + 416});
  winui::fill_rect(painter, list, winui::colour(theme::Role::field));
  painter.AddRect({list.left, list.top}, {list.right, list.bottom},
                  winui::to_imgui(winui::colour(theme::Role::list_frame)));
  winui::fill_rect(painter, on_screen({x + 230, y + 83, x + 624, y + 106}),
                   winui::colour(theme::Role::header));
  struct Column {
    const char* title;
    float left, right;
  };
  // Looking downloads up by id spares a search through all of them for each cell. at() throws for
  // an unknown id, so the rows must name only downloads found in view.items.
  std::unordered_map<std::uint64_t, const model::Item*> by_id;
  for (const auto& item : view.items)
    by_id.emplace(item.id, &item);
  // The cells come in the order of the columns. The file name is wrapped in a first-strong isolate
  // so that a right-to-left name does not reorder the text around it; an unknown size gives an
  // empty cell.
  const auto cells_of = [&](std::size_t row) {
    const model::Item& item = *by_id.at(queue.items[rows[row]]);
    return std::array<std::string, 4>{i18n::isolate_bidi(i18n::first_strong_isolate, item.file_name),
                                      item.size ? model::format_size(*item.size) : std::string(),
                                      model::status_cell_text(item), model::time_left(item)};
  };
  // The columns as designed; Size, Status and Time left grow to their
  // widest text (a cell, 6 points in and 3 before the line, or the title),
  // and the file name's column gives the room, down to 100 points.
  std::array<Column, 4> columns{
      Column{"File Name", 230, 421}, {"Size", 421, 488}, {"Status", 488, 540}, {"Time left", 540, 607}};
  {
    const winui::Font font = winui::dialog_font();
    // need[0] stays 0: the file name's column has no wish of its own and takes what the others
    // leave.
    std::array<float, 4> need{};
    for (std::size_t c = 1; c < 4; ++c)
      need[c] = winui::layout_text(font, i18n::tr(columns[c].title)) + 12;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      const auto cells = cells_of(row);
      for (std::size_t c = 1; c < 4; ++c)
        need[c] = std::max(need[c], winui::layout_text(font, cells[c]) + 9);
    }
    // The columns are laid from the fixed right edge, 607, towards the left. If only Status needs
    // more, 80 points in place of 52, Time left stays at 540 to 607, Status becomes 460 to 540,
    // Size 393 to 460, and the file name keeps 230 to 393.
    float right = columns[3].right;
    for (std::size_t c = 3; c >= 1; --c) {
      const float width = std::max(columns[c].right - columns[c].left, need[c]);
      columns[c].right = right;
      // No column begins left of 330, which is what keeps 100 points for the file name.
      columns[c].left = std::max(right - width, columns[0].left + 100);
      right = columns[c].left;
    }
    columns[0].right = columns[1].left;
  }
  for (const auto& column : columns) {
    winui::caption(painter, x + column.left + 6, y + 99, i18n::tr(column.title), text);
    winui::pixel_line(painter, x + column.right, y + 83, x + column.right, y + 106,
                      winui::colour(theme::Role::header_line));
  }
  // A selection left past the rows by downloads that vanished is none.
  winui::RowListState& files = state.files;
  files.selected = winui::selected_row(files, rows.size());
  // The row height of 17 belongs to the drawing below: 16 points of content and the grid line at
  // top + 16. Change them together.
  const winui::RowListEvents events = winui::row_list(
      {x + 229, y + 107, x + 625, y + 414}, rows.size(), 17, files, "sched-files",
      i18n::tr("Files in the queue"),
      [&](const winui::RowPaint& row) {
        const model::Item& item = *by_id.at(queue.items[rows[row.row]]);
        const float top = row.rect.top;
        const theme::Color grid = winui::colour(theme::Role::grid);
        winui::pixel_line(painter, row.rect.left, top + 16, row.rect.right, top + 16, grid);
        winui::icon(painter, winui::file_type_of(item.file_name), x + columns[0].left + 4, top);
        const auto cells = cells_of(row.row);
        // The tooltip key row * 4 + c is different for each cell: Status in row 2 gets 10. With
        // another number of columns the factor 4 must change too, or cells of neighbouring rows
        // would share a key.
        for (std::size_t c = 0; c < cells.size(); ++c) {
          const float right = std::min(x + columns[c].right, row.rect.right);
          winui::pixel_line(painter, right, top, right, top + 16, grid);
          (void)winui::label_fit_tip_hashed(painter, x + columns[c].left + (c == 0 ? 24 : 6), top + 12,
                                            cells[c], row.ink, right - 3,
                                            {"sched-file-cell", row.row * 4 + c});
        }
      },
      // Read and typed: the file name as it is, then the other cells.
      [&](std::size_t row) {
        auto cells = cells_of(row);
        // The painted name carries invisible isolate characters, which would stand in the way of
        // typed lookup and be passed on when read; the plain name replaces it.
        cells[0] = by_id.at(queue.items[rows[row]])->file_name;
        // Empty cells are left out, so an unknown size leaves no stray comma between the name and
        // the status.
        std::string label;
        for (const std::string& cell : cells)
          if (!cell.empty())
            label += (label.empty() ? "" : ", ") + cell;
        return label;
      });
  // The Delete key takes the same path as the remove button, so both treat the selection alike.
  if (events.delete_pressed && files.selected)
    scheduler::files_action(FilesAction::remove, queue.items, rows, files.selected);
  struct Button {
    FilesAction action;
    std::string_view name; // the icon button's toolkit name
    std::string_view label;
    std::string_view icon;
    float left;
  };
  // The numbers are left edges inside the page; each button is 19 wide.
  static constexpr std::array<Button, 3> k_buttons{
      Button{FilesAction::move_down, "arrow_down", "Move down", "misc-down", 233},
      {FilesAction::move_up, "arrow_up", "Move up", "misc-up", 263},
      {FilesAction::remove, "cross", "Remove from the queue", "misc-remove", 290}};
  for (const auto& button : k_buttons) {
    // Asked anew for each button, so it takes account of a selection the list or an earlier button
    // changed in this frame.
    const bool enabled = scheduler::files_action_enabled(button.action, state.files.selected, rows.size());
    if (winui::icon_button({x + button.left, y + 427, x + button.left + 19, y + 448},
                           winui::Themed{std::string(button.icon), std::string(button.name)}, button.name,
                           button.label, enabled)
            .clicked &&
        enabled)
      scheduler::files_action(button.action, queue.items, rows, state.files.selected);
  }
}

// Draws the download limits, which belong to no queue: the values live in the state itself, not in
// a form. Both lines of the sentence go through one loop, with the placeholder, the text and the
// largest value chosen by the line's index.
void limits_page(ImDrawList& painter, SchedulerState& state, float x, float y) {
  (void)winui::check_box(x + 239, y + 33, state.limits_on, i18n::tr("Download limits"), true);
  const std::array<std::string, 2> lines =
      scheduler::limit_lines(i18n::tr("Download no more than {mb} MBytes\nevery {hours} hours"));
  const std::array<std::string_view, 2> names{"{mb}", "{hours}"};
  std::array<std::string*, 2> texts{&state.limit_mb_text, &state.limit_hours_text};
  const std::array<std::uint64_t, 2> most{999999, 999};
  for (std::size_t line = 0; line < lines.size(); ++line) {
    const float top = line == 0 ? 64 : 95;
    const std::string_view whole = lines[line];
    // Each line is split around its own placeholder, {mb} or {hours}. A line without it is drawn
    // whole before the field.
    const std::size_t at = whole.find(names[line]);
    const std::string_view before = at == std::string_view::npos ? whole : whole.substr(0, at);
    const std::string_view after =
        at == std::string_view::npos ? std::string_view() : whole.substr(at + names[line].size());
    // The text before the field is aligned to the right and ends at 381, 6 points before the
    // field. One wider than 375 starts at 6 and no further left.
    const float width = winui::layout_text(winui::dialog_font(), before);
    winui::caption(painter, std::max(x + 6, x + 381 - width), y + top + 13, before, ink(state.limits_on));
    // Wide enough for its largest value: the text after it follows.
    const float box_right = x + 387 + winui::number_field_width(most[line], 36);
    // Both fields come from the same call in a loop; the line number gives each its own ImGui id
    // scope, so that they do not share focus or editing state.
    ImGui::PushID(static_cast<int>(line));
    (void)winui::number_field(on_screen({x + 387, y + top, box_right, y + top + 20}), *texts[line], 1,
                              most[line], state.limits_on);
    ImGui::PopID();
    // What was typed or pasted is reduced to digits within the same frame: "1,000" becomes "1000".
    std::erase_if(*texts[line], [](char c) { return c < '0' || c > '9'; });
    // The lengths, 6 and 3 digits, match the largest values 999999 and 999. The min matters
    // because resize would otherwise fill a shorter text up with null characters.
    texts[line]->resize(std::min<std::size_t>(texts[line]->size(), line == 0 ? 6 : 3));
    (void)winui::label_fit_tip_hashed(painter, box_right + (line == 0 ? 8 : 11), y + top + 13, after,
                                      ink(state.limits_on), x + 645, {"sched-limits", line});
  }
  (void)winui::check_box(x + 239, y + 127, state.limits_warn,
                         i18n::tr("Show warning before stopping downloads"), state.limits_on);
}

// The calendar closes and no date or time field keeps the keyboard: they
// belonged to the queue shown before, or to a window that closes.
void close_pickers(SchedulerState& state) {
  scheduler::close_date_picker();
  state.picker_focus = {};
}

// The tree of queues with the "Download limits" row last.
void queue_tree(ImDrawList& painter, SchedulerState& state, float x, float y, bool blocked) {
  const bool design = theme::is_oressa();
  const float row_height = design ? 30 : 16;
  // The row just past the last queue is the limits row, so the row number is compared with the
  // queue count before it is used as an index.
  const auto label_of = [&state](std::size_t row) {
    return row < state.queues.size() ? std::string(i18n::tr(state.queues[row].name))
                                     : std::string(i18n::tr("Download limits"));
  };
  winui::RowListState& tree = state.tree;
  // state.selected_row decides the selection. It is copied into the list before each drawing, so a
  // queue chosen by a command shows at once, and is read back only when the list reports a move.
  tree.selected = state.selected_row;
  const winui::RowListEvents events = winui::row_list(
      {x + 11, y + 44, x + 184, y + 463}, state.queues.size() + 1, row_height, tree, "sched-tree",
      i18n::tr("Queues"),
      [&](const winui::RowPaint& row) {
        // The limits row must be tested first, as it has no entry in state.queues.
        const std::string_view image = row.row >= state.queues.size() ? "folder_delete"
                                       : state.queues[row.row].sync   ? "folder_link"
                                                                      : "folder";
        winui::icon(painter, winui::MenuImage{std::string(image)}, row.rect.left + (design ? 10 : 4),
                    row.rect.top + (row_height - 16) / 2);
        (void)winui::label_fit_tip_hashed(painter, row.rect.left + (design ? 32 : 24),
                                          row.rect.top + (design ? 19 : 12), label_of(row.row), row.ink,
                                          row.rect.right, {"sched-tree-full", row.row});
      },
      label_of);
  // A move also drops the file list's selection and scroll state, which described the rows of the
  // queue left behind.
  if (events.moved && tree.selected) {
    state.selected_row = *tree.selected;
    state.files = {};
    // Typing only looks a queue up: the calendar stays as it was.
    if (!events.typed)
      close_pickers(state);
  }
  // While a sub-window is open the key does nothing, so a second question cannot replace the one
  // being asked.
  if (events.delete_pressed && !blocked && scheduler::can_delete(state))
    scheduler::ask_delete(state);
}

// The toolbar's scheduler picture, 32 points at (11, 7).
void window_icon(ImDrawList& painter, float x, float y) {
  const auto& glyphs = themeicons::TOOLBAR_GLYPHS;
  // The picture is found by its id and then used by its position in the table. If the id is
  // missing the window is drawn without it.
  const auto at =
      std::ranges::find(glyphs, std::string_view("tb-scheduler"), &themeicons::ToolbarGlyph::icon_id);
  if (at == glyphs.end())
    return;
  const themeicons::IconImage image =
      themeicons::icon_image(static_cast<std::size_t>(at - glyphs.begin()), true);
  const winui::Rect square = on_screen({x + 11, y + 7, x + 43, y + 39});
  winui::DrawListPainter(painter).draw_image(
      image.source, {square.left, square.top, square.right, square.bottom}, image.tint);
}

// The bottom row as designed for English, laid out again for the labels
// of the current language.
struct BottomButton {
  std::string_view label;
  std::pair<float, float> place; // x, width
};
// The order of the buttons is relied on elsewhere: scheduler_ui draws and handles them by index,
// from 0 for "&New queue" to 6 for "&Close". The labels point to string literals, so they stay
// valid after the return.
std::array<BottomButton, 7> bottom_buttons() {
  static constexpr std::array<winui::RowEntry, 7> k_designed{winui::RowEntry{"&New queue", 21, 73},
                                                             {"&Delete", 102, 73},
                                                             {"&Start now", 216, 73},
                                                             {"S&top", 297, 73},
                                                             {"&Help", 390, 73},
                                                             {"&Apply", 484, 73},
                                                             {"&Close", 565, 73}};
  const winui::RowPlaces places = winui::layout_labels(k_designed, 8, 21, 200);
  std::array<BottomButton, 7> buttons{};
  for (std::size_t i = 0; i < buttons.size(); ++i)
    buttons[i] = {k_designed[i].text, places[i]};
  return buttons;
}

// Places one bottom button and tells whether it was pressed while enabled. The position comes in
// parts because top and height depend on the theme while left and width depend on the language.
bool bottom_button(float x, float y, float top, float height, float left, float width, std::string_view label,
                   bool enabled) {
  const winui::Response response =
      winui::button(on_screen({x + left, y + top, x + left + width, y + top + height}), label,
                    enabled ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false);
  return response.clicked && enabled;
}

} // namespace

// Handles the four commands that lead to this window and returns false for others, without
// touching any state. Edit goes to the Files page, schedule to the Schedule page, and a new queue
// opens the name prompt unless one is already there, so a name being typed is not replaced.
bool open_scheduler(app::App& app, Openers& openers, const app::UiCommand& command) {
  const auto* edit = command.get<app::command::EditQueue>();
  const auto* schedule = command.get<app::command::ScheduleQueue>();
  const bool new_queue = command.is<app::command::NewQueue>();
  if (!edit && !schedule && !new_queue && !command.is<app::command::Scheduler>())
    return false;
  SchedulerState& state =
      open_or_raise(openers, scheduler::k_scheduler_name,
                    SchedulerState::from_app(app.queues, app.settings, scheduler::local_today()));
  // Remembered before the command changes the selection, to tell below whether another queue is
  // now shown.
  const std::size_t shown = state.selected_row;
  if (edit)
    state.select_queue(edit->value, SchedulerTab::files);
  else if (schedule)
    state.select_queue(schedule->value, SchedulerTab::schedule);
  else if (new_queue && !state.new_queue_prompt)
    state.begin_new_queue();
  // An open calendar or a half-typed time belongs to the queue shown before.
  if (state.selected_row != shown) {
    // The calendar is not closed here: the flag asks scheduler_ui to do it at the start of its
    // next frame, before the calendar is drawn or sensed.
    state.close_pickers = true;
    state.picker_focus = {};
  }
  return true;
}

// Draws the whole window and collects what its buttons ask for in `actions`. The tree runs before
// the pages and the bottom row after them, so a new selection is shown in the same frame and the
// buttons judge the forms as just edited. It returns dismissed only for the Close button;
// otherwise it returns none.
DialogAnswer scheduler_ui(float width, SchedulerState& state, const SchedulerView& view,
                          std::vector<scheduler::SchedulerAction>& actions, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Escape with the calendar open closes only the calendar.
  if (std::exchange(state.close_pickers, false))
    scheduler::close_date_picker();
  // The window is set to close on Escape, so the key is claimed before anything else is drawn. The
  // requested closing above comes first, so a calendar that has just been closed does not claim
  // it.
  if (scheduler::date_picker_open() || view.sub_window_open)
    winui::claim_key(ImGui::GetIO().KeyMap[ImGuiKey_Escape]);
  // The returned value must stay in a named variable: it holds the mirroring for right-to-left
  // languages until the function returns. A temporary would end it on this line.
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const bool design = theme::is_oressa();
  const theme::Color text = winui::colour(theme::Role::text);
  const std::array<BottomButton, 7> buttons = bottom_buttons();
  if (design) {
    const theme::Color edge = winui::colour(theme::Role::list_frame);
    winui::fill_rect(painter, on_screen({x, y, x + 197, y + 467}), winui::colour(theme::Role::plane));
    winui::pixel_line(painter, x + 196, y, x + 196, y + 466, edge);
    winui::fill_rect(painter, on_screen({x, y + 467, x + 651, y + 520}), winui::colour(theme::Role::plane));
    winui::pixel_line(painter, x, y + 467, x + 650, y + 467, edge);
    winui::paint_text(painter, winui::Font{"tahoma-bold", 14}, x + 52, y + 29, i18n::tr("Queues"), text);
  } else {
    winui::caption(painter, x + 74, y + 34, i18n::tr("Queues"), text);
  }
  window_icon(painter, x, y);
  queue_tree(painter, state, x, y, view.sub_window_open);
  // The selection may equal the number of queues, which is the limits row, but not exceed it. The
  // pages below index by it.
  state.selected_row = std::min(state.selected_row, state.queues.size());
  if (!design) {
    // The etched line runs down beside the buttons unless translated labels
    // moved Delete or Start now up to it.
    const auto& [delete_x, delete_w] = buttons[1].place;
    // As designed, Delete ends at 175 and Start now begins at 216, leaving the line at 197 free,
    // so it runs down to 492 beside the buttons. When a label takes one of them too near, it stops
    // at 465, above the row that starts at 472.
    const float length = delete_x + delete_w > 193 || buttons[2].place.first < 201 ? 455 : 482;
    winui::pixel_line(painter, x + 197, y + 11, x + 197, y + 10 + length,
                      winui::colour(theme::Role::etch_shadow));
    winui::pixel_line(painter, x + 198, y + 11, x + 198, y + 10 + length,
                      winui::colour(theme::Role::etch_light));
  }
  if (state.queue_selected()) {
    const std::string name(i18n::tr(state.queues[state.selected_row].name));
    // The queue's name is centred on 412 but begins no further left than 203, where a long name
    // would run into the tree.
    const float name_width = winui::layout_text(winui::dialog_font(), name);
    (void)winui::label_fit_tip(painter, std::max(x + 203, std::round(x + 412 - name_width / 2)), y + 15, name,
                               text, x + 640, "sched-header");
    static constexpr std::array<winui::TabSpec, 2> k_tabs{
        winui::TabSpec{"Schedule", 213, 290, 215, 288},
        winui::TabSpec{"Files in the queue", 290, 410, 292, 408}};
    const auto current = static_cast<std::size_t>(state.tab);
    // The keys are read on each frame, but a click on the strip wins if both come together. The
    // page is chosen after this, so it changes in the same frame.
    const std::optional<std::size_t> keyed = winui::tab_switch_keys(k_tabs.size(), current);
    if (auto tab = winui::tab_strip(x, on_screen({x + 213, y + 23, x + 641, y + 466}), k_tabs, current))
      state.tab = static_cast<SchedulerTab>(*tab);
    else if (keyed)
      state.tab = static_cast<SchedulerTab>(*keyed);
    if (state.tab == SchedulerTab::schedule)
      schedule_page(painter, state, view, x, y);
    else
      files_page(painter, state, view, x, y);
  } else {
    limits_page(painter, state, x, y);
  }
  const float top = design ? 479 : 472, height = design ? 30 : 21;
  const bool blocked = view.sub_window_open;
  const bool queue = state.queue_selected();
  // The first test guards the index: the limits row has no queue to look up.
  const bool running = queue && is_running(view, state.queues[state.selected_row].name);
  // This draws the button as well as reading it. That is why the conditions below call it first
  // and test `blocked` afterwards: the other way round, the buttons would vanish while a
  // sub-window is open.
  const auto pressed = [&](std::size_t index, bool enabled) {
    const auto& [left, width] = buttons[index].place;
    return bottom_button(x, y, top, height, left, width, buttons[index].label, enabled);
  };
  if (pressed(0, true) && !blocked) {
    // The suggested number is one more than the queues listed: with three queues it is 4. The
    // prompt itself is shown by show_scheduler, and clearing the focus flag makes a new prompt
    // start without focus given.
    state.new_queue_prompt =
        scheduler::default_queue_name(static_cast<std::uint32_t>(state.queues.size() + 1));
    state.prompt_focus_given = false;
  }
  // This only raises the question; the queue goes when show_scheduler gets the answer.
  if (pressed(1, scheduler::can_delete(state)) && !blocked)
    scheduler::ask_delete(state);
  if (pressed(2, queue && !running) && !blocked) {
    // The changes go into the list before the start, because actions keep their order. The other
    // way round, the queue would be asked to start before its new settings were sent.
    scheduler::apply_changes(state, actions);
    actions.emplace_back(std::in_place_type<scheduler::StartAction>, state.queues[state.selected_row].name);
  }
  if (pressed(3, queue && running) && !blocked)
    actions.emplace_back(std::in_place_type<scheduler::StopAction>, state.queues[state.selected_row].name);
  // Help works while a sub-window is open too.
  if (pressed(4, true) && view.hooks)
    help::open_link(*view.hooks, help::help_page_address("queues-and-scheduler.md#the-scheduler-window",
                                                         i18n::current_language_code()));
  // Collected after the pages have run, so an edit made in this frame enables Apply at once. The
  // button follows the difference from the snapshot: putting an old value back disables it again.
  const bool changed = scheduler::collect_changes(state) != state.snapshot;
  if (pressed(5, changed) && !blocked)
    scheduler::apply_changes(state, actions);
  // Close does not discard edits: show_scheduler applies them when it sees dismissed.
  if (pressed(6, true) && !blocked) {
    close_pickers(state);
    return DialogAnswer::dismissed;
  }
  return DialogAnswer::none;
}

// Runs one frame of the window and its sub-windows, and does nothing while the window has no
// state. The window is drawn first; the prompt, the question and the picker then act on the flags
// it set. All changes to the application are pushed at the end, since this function reads the
// application as const.
void show_scheduler(HostView host, DialogWindows& windows, DialogStates& states) {
  const app::App& app = host.app;
  auto* state = states.find<SchedulerState>(scheduler::k_scheduler_name);
  if (!state)
    return;
  // This comes before the drawing, so that the tree, the pages and the selection work on a list
  // that already matches queues added or removed elsewhere.
  scheduler::follow_live_queues(*state, app.queues);
  // The sub-window flag is taken before the drawing. A prompt raised by a button in this frame
  // therefore blocks the window from the next frame on.
  SchedulerView view{app.items,
                     {},
                     app.scheduler.wake_plan.last_error,
                     state->new_queue_prompt.has_value() || state->delete_confirmation.has_value(),
                     &app.hooks};
  for (std::size_t index = 0; index < app.queues.size(); ++index)
    if (app.queue_running(index))
      view.running.push_back(app.queues[index].name);
  std::vector<scheduler::SchedulerAction> actions;
  const DialogWindowSpec spec{.name = scheduler::k_scheduler_name,
                              .title = "Scheduler",
                              .size = theme::is_oressa() ? k_design_size : k_classic_size,
                              .escape = EscapeKey::close};
  const DialogAnswer answer = show_dialog_window(windows, spec, [&](float width, float x, float y) {
    return scheduler_ui(width, *state, view, actions, x, y);
  });

  // The prompt's state is built anew each frame from what the scheduler's state remembers. The
  // names already taken come from the window's own list, so queues not yet applied count too.
  if (state->new_queue_prompt) {
    NewQueueState prompt{.name = *state->new_queue_prompt,
                         .taken = taken_queue_names(state->queues),
                         .focus_given = state->prompt_focus_given};
    const DialogWindowSpec prompt_spec{.name = k_scheduler_prompt_name,
                                       .title = "Enter queue name",
                                       .size = {279, 120},
                                       .escape = EscapeKey::close,
                                       .enter = EnterKey::default_button};
    const DialogAnswer said = show_dialog_window(windows, prompt_spec, [&](float width, float x, float y) {
      return new_queue_ui(width, prompt, x, y);
    });
    // The typed name is stored before the answer is looked at. Done after the reset, it would
    // bring a cancelled prompt back on the next frame.
    state->new_queue_prompt = prompt.name;
    state->prompt_focus_given = prompt.focus_given;
    if (said == DialogAnswer::dismissed)
      state->new_queue_prompt.reset();
    else if (said == DialogAnswer::done)
      (void)scheduler::confirm_new_queue(*state, prompt.name, scheduler::local_today());
  }
  if (state->delete_confirmation) {
    const std::string message = state->delete_confirmation->message;
    // Any answer other than done or dismissed leaves the question in the state, so it is shown
    // again on the next frame.
    const DialogAnswer said = show_confirmation(windows, k_scheduler_delete_name, "Delete queue", message);
    if (said == DialogAnswer::done)
      scheduler::confirm_delete(*state);
    else if (said == DialogAnswer::dismissed)
      state->delete_confirmation.reset();
  }
  // exchange clears the flag as it reads it, so one click gives one request. Left set, it would
  // push another on each frame.
  if (std::exchange(state->pick_open_file, false))
    states.answers().queue.push(app::StartPicker{
        std::string(k_open_file_picker),
        app::open_file_request(std::string(i18n::tr("Open the following file when done")), {})});
  // The path comes back under the id the request was sent with. A queue must be selected, because
  // the limits row has no form to receive it.
  if (auto file = app::take_picked_path(host.pickers, k_open_file_picker); file && state->queue_selected())
    state->forms[state->selected_row].open_when_done_text = file->string();
  const bool closing = answer == DialogAnswer::dismissed;
  // The last edits join the list before it is pushed below, so closing the window sends them in
  // the same answer as the other actions of this frame.
  if (closing)
    scheduler::apply_changes(*state, actions);
  // One answer carries all actions of the frame in the order they were gathered; a frame without
  // any pushes nothing.
  if (!actions.empty())
    states.answers().queue.push(scheduler::SchedulerAnswer{std::move(actions)});
  // This comes last because `state` points to what is closed here, and nothing may use it
  // afterwards.
  if (closing)
    states.close(scheduler::k_scheduler_name);
}

} // namespace tov::dialogs
