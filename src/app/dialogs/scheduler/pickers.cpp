/*
 * Draws the date field, its drop-down calendar and the time field with Dear ImGui, and turns
 * pointer and keys into changes of the caller's date or time through picker_rules. The calendar's
 * open flag, shown month and cursor are kept in the current window's state storage under ids
 * derived from the date field, so date_picker, date_popup and close_date_picker have to run inside
 * the same window. date_picker switches the flag, and date_popup draws and reads keys while it is
 * set. Keyboard ownership, by contrast, is in the PickerFocus that the caller passes to the date
 * and time fields alike.
 */
#include "app/dialogs/scheduler/pickers.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include "app/host/fonts.hpp"
#include "app/winui/button.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/field_frame.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/number_field.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::scheduler {
namespace {

using winui::on_screen;
using winui::Rect;

constexpr std::array<std::string_view, 7> k_weekdays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                     "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 7> k_short_weekdays{"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
constexpr std::array<std::string_view, 12> k_months{"January",   "February", "March",    "April",
                                                    "May",       "June",     "July",     "August",
                                                    "September", "October",  "November", "December"};
constexpr float k_popup_width = 208;
constexpr float k_popup_height = 184;

// Also the key of the calendar's open flag. date_picker_open_in rebuilds this id by hand from a
// window's own id, so the two have to change together.
ImGuiID date_field_id() {
  return winui::child_id("date-picker", k_date_field);
}
// Seeding the hash with the field's id keeps the remembered month and cursor apart from each other
// and from the open flag.
ImGuiID memory_key(std::string_view what) {
  return ImHashStr(what.data(), what.size(), date_field_id());
}

// Fits a date into one integer of the state storage: 9 March 2024 becomes 20240309. Month and day
// take two decimal places each, and unpacked reverses this for years from 0 on.
int packed(model::CalendarDate date) {
  return date.year * 10000 + int(date.month) * 100 + int(date.day);
}
model::CalendarDate unpacked(int value) {
  return {value / 10000, std::uint32_t(value / 100 % 100), std::uint32_t(value % 100)};
}
std::optional<model::CalendarDate> remembered(std::string_view what) {
  // 0 stands for nothing remembered. It is both the default for a missing entry and what
  // forget_popup writes, and no real date from year 0 on packs to it.
  const int value = ImGui::GetStateStorage()->GetInt(memory_key(what), 0);
  return value == 0 ? std::nullopt : std::optional(unpacked(value));
}
// Clears the month and cursor along with the open flag, so that the next opening starts from the
// field's date and not from where the last browsing ended.
void forget_popup() {
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  storage.SetInt(memory_key("month"), 0);
  storage.SetInt(memory_key("cursor"), 0);
  storage.SetBool(date_field_id(), false);
}

model::CalendarDate picker_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C library counts years from 1900 and months from 0. The popup asks on each frame it is
  // shown, so its mark for today moves on at midnight.
  return {local.tm_year + 1900, std::uint32_t(local.tm_mon + 1), std::uint32_t(local.tm_mday)};
}

float text_width(std::string_view text) {
  return std::ceil(winui::layout_text(winui::dialog_font(), text));
}

bool pressed_any() {
  for (int button = 0; button < 5; ++button)
    if (ImGui::IsMouseClicked(button))
      return true;
  return false;
}
bool held_any() {
  for (int button = 0; button < 5; ++button)
    if (ImGui::IsMouseDown(button))
      return true;
  return false;
}
// Compares the bare pointer position, whichever control is hovered or held, so the rectangle has
// to be in screen coordinates already.
bool pointer_in(Rect screen) {
  const ImVec2 at = ImGui::GetIO().MousePos;
  return screen.contains(at.x, at.y);
}

// The keys of this frame, read without taking them.
PickerKeys picker_keys(bool wheel_counts) {
  PickerKeys keys;
  const ImGuiIO& io = ImGui::GetIO();
  // Up and Down pressed in the same frame cancel out. IsKeyPressed also reports key repeats, so a
  // held arrow goes on stepping.
  keys.step = int(ImGui::IsKeyPressed(GLFW_KEY_UP)) - int(ImGui::IsKeyPressed(GLFW_KEY_DOWN));
  // The wheel adds one step per frame whatever distance it reports, and only when the caller says
  // that it counts for this field.
  if (wheel_counts && io.MouseWheel != 0)
    keys.step += io.MouseWheel > 0 ? 1 : -1;
  keys.move = int(ImGui::IsKeyPressed(GLFW_KEY_RIGHT)) - int(ImGui::IsKeyPressed(GLFW_KEY_LEFT));
  // Takes the first letter or digit of the frame and passes over other characters. Further ones in
  // the same frame are not used, since PickerKeys has room for one.
  for (ImWchar c : io.InputQueueCharacters)
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      keys.typed = static_cast<char>(c);
      break;
    }
  return keys;
}

// While the field has the keyboard its arrows stay with it, and it owns
// the segments' keys; it lets go when the focus went elsewhere, unless a
// button is held (a press on its own calendar).
void claim_picker_focus(const winui::Response& response, std::string_view id, PickerFocus& focus) {
  if (response.focused) {
    winui::keep_keys(*ImGui::GetCurrentContext(), response, true, true, false);
    // The segment and digits are reset only when the owner changes. Doing it on every focused
    // frame would throw away the selection and a half-typed number.
    if (focus.owner != id) {
      focus.owner = std::string(id);
      focus.segment = 0;
      focus.typed.clear();
    }
  } else if (focus.owner == id && !held_any()) {
    // Reached only by the field that is the recorded owner, so a claim made by another field in
    // the meantime is left alone.
    focus.owner.reset();
  }
}

// Escape while the field owns the keyboard ends the typing only: the field
// lets go of the keyboard, and the window does not see the key. True when
// it did.
bool escape_ends_typing(ImGuiID field, PickerFocus& focus) {
  winui::claim_key(GLFW_KEY_ESCAPE);
  if (!winui::take_key_press(GLFW_KEY_ESCAPE))
    return false;
  focus.owner.reset();
  focus.typed.clear();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // The focus of Dear ImGui is given up as well. Otherwise the field's response could still report
  // it on the next frame, and claim_picker_focus would take the keyboard back.
  if (g.NavId == field)
    g.NavId = 0;
  return true;
}

// A segment's text with its baseline at y, at logical x; its rectangle.
Rect draw_segment(ImDrawList& painter, float x, float y, std::string_view text, bool selected, bool enabled) {
  const winui::Font font = winui::dialog_font();
  const float width = winui::layout_text(font, text);
  // One unit wider than the text on each side, from 11 above the baseline to 3 below. The returned
  // rectangle is both the highlight and the area that a click selects.
  const Rect rect = on_screen({x - 1, y - 11, x + width + 1, y + 3});
  theme::Role ink = enabled ? theme::Role::text : theme::Role::text_disabled;
  if (selected && enabled) {
    winui::fill_rect(painter, rect, winui::colour(theme::Role::selection));
    ink = theme::Role::selection_text;
  } else if (selected) {
    ink = theme::Role::text_disabled;
  }
  winui::paint_text(painter, font, x, y, text, winui::colour(ink));
  return rect;
}

// The arrays run in parallel by place from left to right in the regional order, so the segment at
// a place has to be read from segments. The positions are logical, before any mirroring.
struct DateLayout {
  std::array<DateSegment, 4> segments{};
  std::array<std::string, 4> texts;
  std::array<float, 4> x{};
  float right = 0;
};

DateLayout date_layout(Rect field, model::CalendarDate date) {
  const regional::DateOrder order = regional::current_format().order;
  DateLayout layout;
  layout.segments = date_segments(order);
  float running = 5;
  for (std::size_t place = 0; place < 4; ++place) {
    std::string shown;
    float width = 0, gap = 4;
    switch (layout.segments[place]) {
    case DateSegment::weekday:
      // The weekday is computed from the date, so the date has to be a real one here.
      shown = std::string(i18n::tr(k_weekdays[weekday_of(date)])) + std::string(weekday_separator(order));
      width = text_width(shown);
      gap = 5;
      break;
    case DateSegment::month:
      shown = std::string(i18n::tr(k_months[std::clamp<std::uint32_t>(date.month, 1, 12) - 1]));
      width = text_width(shown);
      gap = 5;
      break;
    case DateSegment::day:
      shown = std::to_string(date.day) + std::string(day_separator(order));
      // Reserves room for two digits whatever the day, so that stepping from 9 to 10 does not
      // shift the segments after it. The year does the same with four.
      width = text_width("00" + std::string(day_separator(order)));
      break;
    case DateSegment::year:
      shown = std::to_string(date.year);
      width = text_width("0000");
      break;
    }
    layout.texts[place] = std::move(shown);
    layout.x[place] = field.left + running;
    running += width + gap;
  }
  // The last 20 units are the drop zone of date_picker. Long month or weekday names push the right
  // edge out, but the field does not get narrower than it was given.
  layout.right = std::max(field.right, field.left + running + 20);
  return layout;
}

} // namespace

// Gives the widened rectangle without drawing, for layout around the field. It comes from the same
// date_layout as in date_picker, so both agree for the same date.
Rect date_field_rect(Rect field, model::CalendarDate date) {
  field.right = date_layout(field, date).right;
  return field;
}

bool date_picker_open() {
  return ImGui::GetStateStorage()->GetBool(date_field_id(), false);
}

bool date_picker_open_in(ImGuiContext& context) {
  for (ImGuiWindow* window : context.Windows) {
    // A length of 0 makes ImHashStr read up to the terminating null. The storage is read directly
    // because the window asked about need not be the current one.
    const ImGuiID seed = ImHashStr("date-picker", 0, window->ID);
    if (window->StateStorage.GetBool(ImHashStr(k_date_field.data(), k_date_field.size(), seed), false))
      return true;
  }
  return false;
}

void close_date_picker() {
  forget_popup();
}

void date_popup(Rect field, model::CalendarDate& date, bool enabled) {
  if (!date_picker_open())
    return;
  // A field disabled while its calendar is open closes it, and the remembered month and cursor go
  // too.
  if (!enabled) {
    forget_popup();
    return;
  }
  // Repeats the widening of date_picker, so that the test for a press outside covers the field as
  // it is drawn.
  field.right = date_layout(field, date).right;
  const bool rtl = winui::mirror_axis().has_value();
  // On the first frame after opening nothing is remembered, and both the cursor and the month
  // start from the field's date.
  model::CalendarDate cursor = remembered("cursor").value_or(date);
  model::CalendarDate month = remembered("month").value_or(model::CalendarDate{date.year, date.month, 1});
  const model::CalendarDate today = picker_today();
  const model::CalendarDate selected = date;
  std::optional<model::CalendarDate> picked;

  const model::CalendarDate cursor_before = cursor;
  // In a mirrored layout the next day lies to the left, so Left and Right swap their sign. Up and
  // Down move by a week either way.
  if (winui::take_key_press(GLFW_KEY_LEFT))
    cursor = add_days(cursor, rtl ? 1 : -1);
  if (winui::take_key_press(GLFW_KEY_RIGHT))
    cursor = add_days(cursor, rtl ? -1 : 1);
  if (winui::take_key_press(GLFW_KEY_UP))
    cursor = add_days(cursor, -7);
  if (winui::take_key_press(GLFW_KEY_DOWN))
    cursor = add_days(cursor, 7);
  if (winui::take_key_press(GLFW_KEY_PAGE_UP))
    cursor = shift_months(cursor, -1);
  if (winui::take_key_press(GLFW_KEY_PAGE_DOWN))
    cursor = shift_months(cursor, 1);
  const bool enter = winui::take_key_press(GLFW_KEY_ENTER) || winui::take_key_press(GLFW_KEY_KP_ENTER);
  // The month follows the cursor only when a key moved it. Following on every frame would undo the
  // browsing done with the arrow buttons, which leave the cursor where it is.
  if (cursor != cursor_before)
    month = {cursor.year, cursor.month, 1};
  const bool escape = winui::take_key_press(GLFW_KEY_ESCAPE);

  ImDrawList& painter = *ImGui::GetForegroundDrawList();
  const float left = field.left, top = field.bottom + 1;
  const Rect popup = on_screen({left, top, left + k_popup_width, top + k_popup_height});
  winui::draw_menu_frame(painter, popup);
  const winui::Font font = winui::dialog_font();
  const theme::Color text = winui::colour(theme::Role::text);
  const float part = std::round(winui::size(theme::Size::radius_part));
  const float radius = std::round(winui::size(theme::Size::radius));

  // The year is isolated as left-to-right text so that its digits keep their place inside a
  // right-to-left title.
  const std::string title = i18n::format_named(
      i18n::tr("{month} {year}"),
      {{"month", i18n::tr(k_months[month.month - 1])},
       {"year", i18n::isolate_bidi(i18n::left_to_right_isolate, std::to_string(month.year))}});
  winui::paint_text(painter, font, std::floor(left + (k_popup_width - winui::layout_text(font, title)) / 2),
                    top + 17, title, text);
  for (int side = 0; side < 2; ++side) {
    // Both buttons are 14 wide and sit 8 from their edge: 186 + 14 is 200, and the popup is 208
    // wide.
    const float x0 = side == 0 ? 8 : 186;
    const Rect button = on_screen({left + x0, top + 5, left + x0 + 14, top + 21});
    const winui::Response hit = winui::interact(
        button, winui::child_id("cal-month", side == 0 ? "prev" : "next"), true, winui::TabStop::no);
    if (hit.held || hit.hovered)
      painter.AddRectFilled({button.left, button.top}, {button.right, button.bottom},
                            winui::to_imgui(winui::colour(hit.held ? theme::Role::highlight_pressed
                                                                   : theme::Role::highlight_hot)),
                            part);
    winui::paint_text(painter, font, left + x0 + 4, top + 17, side == 0 ? "<" : ">", text);
    // The day cells below use the new month in this same frame, while the title, already drawn,
    // follows on the next one.
    if (hit.clicked)
      month = shift_months(month, side == 0 ? -1 : 1);
  }
  const std::uint32_t week_start = regional::current_format().week_start;
  for (std::uint32_t c = 0; c < 7; ++c) {
    // Turns the Sunday-first table to the region's first weekday: with 1 the columns start at
    // Monday, and the last one, (6 + 1) % 7, is Sunday.
    const std::string_view name = i18n::tr(k_short_weekdays[(c + week_start) % 7]);
    const float x = left + 6 + 28.0F * float(c);
    winui::paint_text(painter, font, std::floor(x + (28 - winui::layout_text(font, name)) / 2), top + 38,
                      name, winui::colour(theme::Role::text_disabled));
  }
  const auto days = calendar_days(month, week_start);
  std::optional<model::CalendarDate> cell_pick;
  for (std::size_t n = 0; n < days.size(); ++n) {
    const model::CalendarDate day = days[n];
    // Cell 17 is column 3 of row 2, at left + 90 and top + 82. Seven columns of 28 with 6 at each
    // side fill the 208, and six rows of 19 end at 158, above the link for today.
    const float x = left + 6 + 28.0F * float(n % 7), y = top + 44 + 19.0F * float(n / 7);
    const Rect cell = on_screen({x, y, x + 28, y + 19});
    const winui::Response hit =
        winui::interact(cell, winui::child_id("cal-day", std::to_string(n)), true, winui::TabStop::no);
    const Rect inset = cell.grown(-1);
    theme::Role ink = day.month == month.month ? theme::Role::text : theme::Role::text_disabled;
    // The chosen day shows the selection alone. The hover fill, the frame for today and the
    // cursor's ring are for the other cells.
    if (day == selected) {
      painter.AddRectFilled({inset.left, inset.top}, {inset.right, inset.bottom},
                            winui::to_imgui(winui::colour(theme::Role::selection)), radius);
      ink = theme::Role::selection_text;
    } else {
      if (hit.held || hit.hovered)
        painter.AddRectFilled({inset.left, inset.top}, {inset.right, inset.bottom},
                              winui::to_imgui(winui::colour(hit.held ? theme::Role::highlight_pressed
                                                                     : theme::Role::highlight_hot)),
                              radius);
      if (day == today)
        painter.AddRect({cell.left + 0.5F, cell.top + 0.5F}, {cell.right - 0.5F, cell.bottom - 0.5F},
                        winui::to_imgui(winui::colour(theme::Role::selection)), 3);
      if (day == cursor)
        winui::focus_ring(painter, cell, radius);
    }
    const std::string number = std::to_string(day.day);
    winui::paint_text(painter, font, std::floor(x + (28 - winui::layout_text(font, number)) / 2), y + 13,
                      number, winui::colour(ink));
    // Keeps the whole date, so a grey cell of a neighbouring month picks the day in that month.
    if (hit.clicked)
      cell_pick = day;
  }
  const regional::Regional format = regional::current_format();
  const std::string today_text = i18n::format_named(
      i18n::tr("Today: {date}"),
      {{"date", i18n::isolate_bidi(i18n::left_to_right_isolate,
                                   regional::format_date(format, {today.year, today.month, today.day}))}});
  const float link_width = winui::layout_text(font, today_text);
  const float link_x = std::floor(left + (k_popup_width - link_width) / 2);
  const Rect link = on_screen({link_x, top + 162, link_x + link_width, top + 177});
  const winui::Response today_hit =
      winui::interact(link, winui::child_id("cal-today", k_date_field), true, winui::TabStop::no);
  winui::paint_text(painter, font, link_x, top + 174, today_text, winui::colour(theme::Role::link));
  if (today_hit.hovered)
    winui::fill_rect(painter, {link.left, top + 176, link.right, top + 177},
                     winui::colour(theme::Role::link));
  // The popup's own area takes the pointer from the controls under it.
  (void)winui::interact(popup, winui::child_id("calendar", k_date_field), true, winui::TabStop::no);

  // One choice is taken per frame, the link for today before a clicked cell and that before Enter.
  // The date is written only below, so browsing alone leaves it unchanged.
  if (today_hit.clicked)
    picked = today;
  else if (cell_pick)
    picked = cell_pick;
  else if (enter)
    picked = cursor;
  if (picked) {
    date = *picked;
    forget_popup();
    return;
  }
  // A press on the field is left to its drop zone, which closes an open calendar. If the press
  // closed it here first, the click would find it closed and open it again.
  if (escape || (pressed_any() && !pointer_in(popup) && !pointer_in(on_screen(field)))) {
    forget_popup();
    return;
  }
  // Reached only while the calendar stays open. The returns above have cleared these entries, and
  // storing them there would bring the old month back at the next opening.
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  storage.SetInt(memory_key("month"), packed(month));
  storage.SetInt(memory_key("cursor"), packed(cursor));
}

Rect date_picker(Rect field, model::CalendarDate& date, bool enabled, PickerFocus& focus) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const DateLayout layout = date_layout(field, date);
  field.right = layout.right;
  const Rect box = on_screen(field);
  const ImGuiID id = date_field_id();
  // Read before the drop zone can switch the flag, so the frame that closes the calendar still
  // counts as open and its keys do not reach the field.
  const bool open_before = date_picker_open();
  // Ownership at the start of the frame. The keys below need it both here and after the claim, so
  // a field that has only just gained the keyboard waits one frame.
  const bool owns = enabled && focus.owner == k_date_field;
  // The segments and the drop zone take the pointer before the field they
  // lie on; the field's face goes under them.
  painter.ChannelsSplit(2);
  painter.ChannelsSetCurrent(1);
  const float baseline = field.top + 7 + std::floor((field.height() - 8) / 2);
  bool clicked_segment = false;
  for (std::size_t place = 0; place < 4; ++place) {
    const auto segment = static_cast<std::uint32_t>(layout.segments[place]);
    const Rect at = draw_segment(painter, layout.x[place], baseline, layout.texts[place],
                                 owns && focus.segment == segment, enabled);
    if (!enabled)
      continue;
    // The id is built from the segment's number, not its place, so it stays the same when the
    // regional order changes.
    const winui::Response hit = winui::interact(
        at, winui::child_id("field", fmt::format("once-at-{}", segment)), true, winui::TabStop::no);
    if (hit.clicked) {
      focus.owner = std::string(k_date_field);
      focus.segment = segment;
      focus.typed.clear();
      // Skips the claim and the release further down for this frame. They could drop or reset the
      // segment just chosen, before the field's own response reports the focus requested here.
      clicked_segment = true;
      ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
    }
  }
  // The drop zone at the right end (the left end right to left).
  const Rect zone = on_screen({field.right - 20, field.top, field.right, field.bottom});
  // Maps a rectangle 7 wide and takes its left edge, because mirroring a single position would
  // give the chevron's right edge.
  const float chevron_x = on_screen({field.right - 13, 0, field.right - 6, 1}).left;
  if (enabled) {
    const winui::Response drop =
        winui::interact(zone, winui::child_id("date-picker-drop", k_date_field), true, winui::TabStop::no);
    if (drop.held || open_before || drop.hovered) {
      const Rect inset = zone.grown(-1);
      painter.AddRectFilled(
          {inset.left, inset.top}, {inset.right, inset.bottom},
          winui::to_imgui(winui::colour(drop.held || open_before ? theme::Role::subtle_pressed
                                                                 : theme::Role::subtle_hot)),
          std::round(winui::size(theme::Size::radius_part)));
    }
    if (drop.clicked) {
      if (date_picker_open())
        forget_popup();
      else
        ImGui::GetStateStorage()->SetBool(id, true);
    }
  }
  winui::combo_chevron(painter, chevron_x, box.top + 10, enabled);
  const winui::Response response = winui::interact(box, id, enabled);
  if (enabled && !clicked_segment)
    claim_picker_focus(response, k_date_field, focus);
  painter.ChannelsSetCurrent(0);
  const winui::ButtonState face = !enabled           ? winui::ButtonState::disabled
                                  : response.held    ? winui::ButtonState::pressed
                                  : open_before      ? winui::ButtonState::open
                                  : response.hovered ? winui::ButtonState::hot
                                                     : winui::ButtonState::normal;
  (void)winui::draw_button_face(painter, box, face);
  // The split has to be merged on every path, which is why nothing returns between the two.
  painter.ChannelsMerge();
  const bool owns_now = enabled && focus.owner == k_date_field;
  // claim_picker_focus keeps the owner while a button is held, so a press outside the box has to
  // release it here.
  if (pressed_any() && owns_now && !pointer_in(box) && !clicked_segment)
    focus.owner.reset();
  // While the calendar is open the keys are left to date_popup. Escape is looked at first, and
  // when it ends the typing, the frame's other keys are not applied to the date.
  if (!open_before && owns && owns_now && !escape_ends_typing(id, focus))
    date_keys(date, focus, picker_keys(response.hovered), regional::current_format().order);
  return field;
}

Rect time_picker(Rect field, model::TimeOfDay& time, bool enabled, std::string_view id, PickerFocus& focus) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const bool clock24 = regional::current_format().clock24;
  const winui::Font font = winui::dialog_font();
  const float w00 = winui::layout_text(font, "00"), colon = winui::layout_text(font, ":"),
              space = winui::layout_text(font, " ");
  const bool rtl = winui::mirror_axis().has_value();
  // Room for three pairs of digits and two colons. With digits 14 and colons 4 wide this is 54,
  // and the 21 added below for the arrows makes 75 the least width on a 24-hour clock.
  float segments_end = (rtl ? 17 : 0) + 4 + 3 * w00 + 2 * colon; // from the field's left edge
  if (!clock24) {
    const std::string_view half = i18n::tr(time.hour < 12 ? "AM" : "PM");
    // Only what a translated AM or PM needs beyond the English texts is added, so a shorter one
    // leaves the width as it was.
    const float wider = std::ceil(winui::layout_text(font, half) -
                                  std::max(winui::layout_text(font, "AM"), winui::layout_text(font, "PM")));
    if (wider > 0)
      field.right += wider;
    segments_end += space + winui::layout_text(font, half);
  }
  // NOTE: a typeface wider than the one the field was drawn for would put
  // the AM/PM text under the arrows: the field grows to keep it clear.
  field.right = std::max(field.right, std::ceil(field.left + segments_end + (rtl ? 3 : 21)));
  const Rect box = on_screen(field);
  const ImGuiID field_id = winui::child_id("time-picker", id);
  const bool owned = enabled && focus.owner == id;
  // The arrows and the segments take the pointer before the field they lie
  // on; the field's frame goes under them.
  painter.ChannelsSplit(2);
  painter.ChannelsSetCurrent(1);
  // The box is in screen coordinates already, so the side of the arrows is chosen by hand and not
  // by mirroring.
  const Rect arrows = rtl ? Rect{box.left + 1, box.top + 1, box.left + 19, box.bottom - 1}
                          : Rect{box.right - 19, box.top + 1, box.right - 1, box.bottom - 1};
  const int arrow_step = winui::spin_arrows(arrows, enabled, id);

  bool clicked_segment = false;
  {
    // Hours, minutes and seconds read left to right in every language.
    const auto ltr = winui::push_mirror(false, box.left, box.right);
    // Right to left, the arrows are at the left end and the digits start 17 further in.
    const float start = box.left + (rtl ? 17 : 0);
    // The first colon's position. The hour is set against it from the right, so a single 9 ends
    // where 12 would.
    const float v = start + 4 + w00;
    const float baseline = box.top + 7 + std::floor((box.height() - 8) / 2);
    const theme::Color ink = winui::colour(enabled ? theme::Role::text : theme::Role::text_disabled);
    const std::string hour = hour_text(time.hour, clock24);
    // The index in this list is the segment number that step_time and time_keys work with, so the
    // order has to stay hour, minute, second, AM/PM.
    std::vector<std::pair<float, std::string>> segments{
        {v - winui::layout_text(font, hour), hour},
        {v + colon, fmt::format("{:02}", time.minute)},
        {v + 2 * colon + w00, fmt::format("{:02}", time.second)}};
    if (!clock24)
      segments.emplace_back(v + 2 * colon + 2 * w00 + space,
                            std::string(i18n::tr(time.hour < 12 ? "AM" : "PM")));
    winui::paint_text(painter, font, v, baseline, ":", ink);
    winui::paint_text(painter, font, v + colon + w00, baseline, ":", ink);
    for (std::uint32_t s = 0; s < segments.size(); ++s) {
      const Rect at = draw_segment(painter, segments[s].first, baseline, segments[s].second,
                                   owned && focus.segment == s, enabled);
      if (!enabled)
        continue;
      // The field's own id is part of the name, which keeps the segments of several time fields in
      // one window apart.
      const winui::Response hit = winui::interact(
          at, winui::child_id("time-field", fmt::format("{}-{}", id, s)), true, winui::TabStop::no);
      if (hit.clicked) {
        focus.owner = std::string(id);
        focus.segment = s;
        focus.typed.clear();
        clicked_segment = true;
        ImGui::SetFocusID(field_id, ImGui::GetCurrentWindow());
      }
    }
  }
  const winui::Response response = winui::interact(box, field_id, enabled);
  if (enabled && !clicked_segment)
    claim_picker_focus(response, id, focus);
  if (response.focused)
    winui::draw_focus_line(painter, box);
  painter.ChannelsSetCurrent(0);
  winui::draw_field_frame(painter, box, enabled ? winui::FieldLook::normal : winui::FieldLook::disabled);
  painter.ChannelsMerge();
  if (pressed_any() && owned && !pointer_in(box) && !clicked_segment)
    focus.owner.reset();
  if (!enabled)
    return field;
  if (!owned) {
    // An arrow pressed on a field without the keyboard takes it over and steps the hour at once.
    // Typed keys count from the next frame.
    if (arrow_step != 0) {
      focus.owner = std::string(id);
      focus.segment = 0;
      focus.typed.clear();
      ImGui::SetFocusID(field_id, ImGui::GetCurrentWindow());
      step_time(time, 0, arrow_step);
    }
    return field;
  }
  if (focus.owner == id && escape_ends_typing(field_id, focus))
    return field;
  PickerKeys keys = picker_keys(response.hovered);
  // The arrows' step joins that of the keys and the wheel, so they all act on the selected segment
  // through the one call to time_keys.
  keys.step += arrow_step;
  // Puts the focus back on the field after a press on its arrows, so that it remains the owner and
  // the selected segment is kept.
  if (arrow_step != 0)
    ImGui::SetFocusID(field_id, ImGui::GetCurrentWindow());
  time_keys(time, focus, keys, clock24);
  return field;
}

} // namespace tov::scheduler
