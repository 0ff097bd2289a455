/*
 * Decides the size and place of each dialog's window, opens it, and keeps it in step with the
 * dialog from frame to frame. begin_dialog_frame works out the geometry and requests the window,
 * the content is drawn, and end_dialog_frame applies frame style, size and place and runs the
 * upkeep. A dialog keeps its window by requesting it in each pass; end_pass closes those that did
 * not. When a window cannot open, or embedding is switched on, the entry stays without one and the
 * dialog is drawn in the main window. Places are in points, and are multiplied by the zoom where a
 * window takes pixels.
 */
#include "app/dialogs/routine/frame/window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/chrome/title_bar.hpp"
#include "app/core/app/shared_ops.hpp"
#include "app/host/caption_frame.hpp"
#include "app/host/input_glue.hpp"
#include "app/host/window_notes.hpp"
#include "app/host/window_options.hpp"
#include "app/host/window_theme.hpp"
#include "app/host/x11_window.hpp"
#include "app/icons/window_icon.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/window_fit.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {
namespace {

// Points a side of a dialog keeps at least, however small the screen.
constexpr float k_least_side = 120;
// The native frame around the content, as the centring takes it.
constexpr float k_frame_across = 6;
constexpr float k_frame_down = 29;
// Points kept free at the work area's right and bottom edges, at zoom 1.
constexpr float k_keep_right = 16;
constexpr float k_keep_bottom = 40;
// How far each window of a cascade opens from the last one.
constexpr float k_cascade_step = 24;
// Added to the height so that a change of caption style alone alters the marker: 400 becomes
// 1,000,400. Whole heights stay exact in a float of this size.
constexpr float k_own_caption_marker = 1'000'000;
constexpr float k_frame_title_height = 32;

bool embed_switch() {
  const char* value = std::getenv("TOV_EMBED_DIALOGS");
  return value && std::string_view(value) == "1";
}

int to_int(float value) {
  return int(std::lround(value));
}

// The window's pixels per point; the main window's for an embedded dialog.
float scale_of(DialogWindows& windows, viewport::NativeWindow* window) {
  return viewport::caption_scale(window ? *window : windows.main());
}

} // namespace

// A body too tall needs room for a vertical bar, so the width grows, and the other way round.
// Wanting 500 x 900 in a room of 1000 x 700 gives 500 + k_scroll_room by 700. Both tests look at
// the wanted size, so the room added for one bar does not call for the other.
ImVec2 fit_size(ImVec2 wanted, std::optional<main_window::Size> room) {
  if (!room)
    return wanted;
  const float max_width = std::max(room->width, k_least_side);
  const float max_height = std::max(room->height, k_least_side);
  ImVec2 grown = wanted;
  if (wanted.y > max_height)
    grown.x += main_window::k_scroll_room;
  if (wanted.x > max_width)
    grown.y += main_window::k_scroll_room;
  return ImVec2(std::min(grown.x, max_width), std::min(grown.y, max_height));
}

// A remembered place is reused while the zoom is the same; otherwise the dialog is centred on the
// main window. A 400 x 300 dialog over a main window from (0, 0) to (1000, 800) goes to x = 500 -
// 203 = 297 and y = 400 - 164.5 = 235.5, rounded to 236. Without a main rectangle nothing is
// remembered, so the next frame tries again.
std::optional<ImVec2> centred_position(DialogMemory& memory, ImVec2 size, float zoom,
                                       std::optional<winui::Rect> main_rect,
                                       std::optional<winui::Rect> work_area) {
  // A zoom of zero, a negative one or a NaN counts as 1, which keeps the divisions below valid.
  const float z = zoom > 0 ? zoom : 1;
  if (memory.position && (*memory.position)[2] == z)
    return ImVec2((*memory.position)[0], (*memory.position)[1]);
  if (!main_rect)
    return std::nullopt;
  const float cx = (main_rect->left + main_rect->right) / 2;
  const float cy = (main_rect->top + main_rect->bottom) / 2;
  // std::round rounds half away from zero.
  float x = std::round(cx - (size.x + k_frame_across) / 2);
  float y = std::round(cy - (size.y + k_frame_down) / 2);
  if (work_area) {
    // The outer max lets the left and top edges win when the dialog is larger than the work area,
    // so its title bar stays reachable. The kept margin is divided by the zoom: 16 points at zoom
    // 1 are 8 at zoom 2.
    x = std::round(std::max(work_area->left, std::min(x, work_area->right - (k_keep_right / z + size.x))));
    y = std::round(std::max(work_area->top, std::min(y, work_area->bottom - (k_keep_bottom / z + size.y))));
  }
  memory.position = std::array<float, 3>{x, y, z};
  return ImVec2(x, y);
}

// After a window at (300, 200) the next goes to (324, 224). With a work area ending at x = 1000
// and a width of 400 at zoom 1, an x beyond 584 starts the cascade again from the centred place.
ImVec2 cascaded_position(ImVec2 last, ImVec2 centred, ImVec2 size, float zoom,
                         std::optional<winui::Rect> work_area) {
  const float z = zoom > 0 ? zoom : 1;
  const ImVec2 next(last.x + k_cascade_step, last.y + k_cascade_step);
  if (work_area && (next.x > work_area->right - (k_keep_right / z + size.x) ||
                    next.y > work_area->bottom - (k_keep_bottom / z + size.y)))
    return centred;
  return next;
}

std::pair<float, float> frame_marker(ImVec2 fitted, bool own_caption) {
  return {fitted.x, own_caption ? fitted.y + k_own_caption_marker : fitted.y};
}

bool frame_needs_preparing(const DialogMemory& memory, std::pair<float, float> marker, bool changed) {
  return changed || !memory.framed || *memory.framed != marker;
}

// Passes 7 and 8, or 7 twice, are no gap; 7 and then 9 are one, and so is a first call. A stored
// pass later than `now` counts as no distance, because the unsigned difference would wrap to a
// huge one. Each call stores `now`, so a second call in the same pass finds no gap.
bool first_pass_after_gap(std::optional<std::uint64_t>& stored, std::uint64_t now) {
  const bool gap = !stored || (*stored > now ? 0 : now - *stored) > 1;
  stored = now;
  return gap;
}

// The first call has nothing to compare with: it records the scale and reports no change.
bool scale_changed(DialogMemory& memory, float current) {
  const std::optional<float> previous = std::exchange(memory.scale_seen, current);
  // NOTE: a NaN differs from everything, itself included.
  return previous && !(*previous == current);
}

// Makes the next frame place and prepare the window as for a new opening. The theme and shown
// marks are not touched here; present_window clears those.
void reset_window_state(std::string_view name) {
  raise_dialog_opening(name);
  DialogMemory& m = dialog_memory(name);
  m.focus_sent = false;
  m.position.reset();
  m.framed.reset();
  m.native_ready = false;
}

DialogWindows::DialogWindows(viewport::Viewport& viewport, viewport::NativeWindow& main)
    : viewport_(viewport), main_(main), embed_all_(embed_switch()) {
  // What the dialogs remember counts the passes of one main window: a new
  // one counts from 0 again, and a remembered later pass would hide the gap
  // that makes a dialog's window start afresh.
  forget_all_dialog_memory();
}

DialogWindows::~DialogWindows() {
  close_all();
}

void DialogWindows::close_all() {
  for (auto& [name, open] : open_)
    viewport_.close(open.window);
  open_.clear();
}

viewport::NativeWindow* DialogWindows::window(std::string_view name) const {
  auto at = open_.find(name);
  return at == open_.end() ? nullptr : at->second.window;
}

// `kind` is a prefix of dialog names, and the entry with the highest number in placed_ wins. The
// dialog being placed is left out, so it never cascades from itself.
std::optional<ImVec2> DialogWindows::last_placed_of_kind(std::string_view kind, std::string_view name) const {
  std::optional<ImVec2> last;
  std::uint64_t latest = 0;
  for (const auto& [other, open] : open_) {
    if (other == name || !other.starts_with(kind))
      continue;
    const auto placed = placed_.find(other);
    const DialogMemory& memory = dialog_memory(other);
    if (placed == placed_.end() || placed->second <= latest || !memory.position)
      continue;
    latest = placed->second;
    last = ImVec2((*memory.position)[0], (*memory.position)[1]);
  }
  return last;
}

// An entry without a window means embedded; no entry at all means the dialog is not open.
bool DialogWindows::embedded(std::string_view name) const {
  auto at = open_.find(name);
  return at != open_.end() && !at->second.window;
}

std::vector<ImGuiContext*> DialogWindows::contexts() const {
  std::vector<ImGuiContext*> contexts;
  for (const auto& [name, open] : open_)
    if (open.window)
      contexts.push_back(open.window->context());
  return contexts;
}

// request sets `asked`, and this clears it for the next pass, so it must run after all the dialogs
// of a pass have made their requests.
void DialogWindows::end_pass() {
  for (auto at = open_.begin(); at != open_.end();) {
    if (!at->second.asked) {
      viewport_.close(at->second.window);
      // Comes before the erase from open_, which destroys the key that at->first refers to.
      placed_.erase(at->first);
      at = open_.erase(at);
    } else {
      at->second.asked = false;
      ++at;
    }
  }
}

std::optional<winui::Rect> DialogWindows::main_rect() const {
  if (main_rect_pass_ == pass())
    return main_rect_;
  // Stored before the query, so that a failed one is remembered too and not repeated within the
  // pass.
  main_rect_pass_ = pass();
  main_rect_.reset();
  if (const auto rect = viewport_.screen_rect(main_)) {
    const float z = viewport_.zoom();
    main_rect_ = winui::Rect{float((*rect)[0]) / z, float((*rect)[1]) / z, float((*rect)[2]) / z,
                             float((*rect)[3]) / z};
  }
  return main_rect_;
}

// The monitor lookup works in pixels: at zoom 1.5 the point 1000 is looked up at 1500, and the
// edges found are divided by 1.5 again.
std::optional<winui::Rect> DialogWindows::work_area_at(float x, float y) const {
  const float z = viewport_.zoom();
  const auto area = main_window::monitor_work_area_points(x * z, y * z);
  if (!area)
    return std::nullopt;
  return winui::Rect{area->left / z, area->top / z, area->right / z, area->bottom / z};
}

std::optional<main_window::Size> DialogWindows::room_at(float x, float y) const {
  const float z = viewport_.zoom();
  return main_window::usable_monitor_size(x * z, y * z, {.density = 1, .zoom = z});
}

// For a dialog already open, `size` and `position` are ignored here; end_dialog_frame applies
// later changes. An entry is also made when no window opened, so the following frames draw
// embedded without trying, and warning, again.
viewport::NativeWindow* DialogWindows::request(const DialogWindowSpec& spec, std::string_view title,
                                               ImVec2 size, std::optional<ImVec2> position) {
  if (auto at = open_.find(spec.name); at != open_.end()) {
    at->second.asked = true;
    // The title follows the dialog's state ("16% big.bin", then "17% ...").
    if (at->second.window)
      viewport_.set_title(*at->second.window, title);
    return at->second.window;
  }
  Open open{.asked = true};
  if (!embed_all_) {
    const bool own = chrome::own_title_bar() || spec.own_caption_always;
    viewport::WindowSpec native;
    native.title = std::string(title);
    native.width = to_int(size.x);
    native.height = to_int(size.y);
    native.role = viewport::WindowRole::dialog;
    viewport::NativeWindow* const asker = spec.owner.empty() ? nullptr : window(spec.owner);
    // An owner that is not open, or is itself embedded, has no window to offer, so the main window
    // takes its place.
    native.owner = asker ? asker : &main_;
    native.decorated = !own;
    native.resizable = own || spec.resizable;
    // Shown by the upkeep once its first frame is drawn.
    native.visible = false;
    native.icon = app::window_icon();
    native = main_window::clone_window_options(native);
    native.on_top = spec.on_top;
    const float z = viewport_.zoom();
    if (position)
      native.position = std::pair{to_int(position->x * z), to_int(position->y * z)};
    if (auto opened = viewport_.open(std::move(native))) {
      theme::setup_context(*(*opened)->context());
      open.window = *opened;
      // The window was created at this place, so give_position sees no change and does not move it
      // again.
      open.given = position;
    } else {
      log::logger("tolvane::viewport")
          ->warn("the window \"{}\" could not open ({}): drawn in the main window", spec.name,
                 viewport::error_text(opened.error()));
    }
  }
  open_.emplace(std::string(spec.name), open);
  return open.window;
}

// Compares with the place last given, not with where the window is now, so a window the user has
// dragged is not pulled back each frame. True means a new place was given, which embedded_panel
// uses to move its panel just once.
bool DialogWindows::give_position(std::string_view name, std::optional<ImVec2> position) {
  auto at = open_.find(name);
  if (at == open_.end() || !position)
    return false;
  const auto& given = at->second.given;
  if (given && given->x == position->x && given->y == position->y)
    return false;
  at->second.given = position;
  if (at->second.window) {
    const float z = viewport_.zoom();
    viewport_.move(*at->second.window, to_int(position->x * z), to_int(position->y * z));
  }
  return true;
}

void begin_dialog_frame(DialogWindows& windows, const DialogWindowSpec& spec, DialogFrame& frame) {
  const theme::Palette& palette = theme::palette_in_effect();
  frame.fill = winui::to_imgui(palette[theme::Role::window]);
  frame.dark = palette.dark;
  frame.name = std::string(spec.name);
  frame.title = std::string(i18n::tr(spec.title));
  frame.own_caption = chrome::own_title_bar() || spec.own_caption_always;
  frame.title_bar_height = frame.own_caption ? k_frame_title_height : 0;
  frame.body_size = spec.size;
  frame.minimize = spec.minimize;
  frame.maximize = spec.maximize;
  frame.to_tray = spec.to_tray;
  frame.minimize_hides = spec.minimize_hides;
  frame.resizable = frame.own_caption || spec.resizable;
  frame.on_top = spec.on_top;
  frame.by_itself = spec.by_itself;
  frame.escape = spec.escape;
  frame.enter = spec.enter;
  const auto main_rect = windows.main_rect();
  const float cx = main_rect ? (main_rect->left + main_rect->right) / 2 : 0;
  const float cy = main_rect ? (main_rect->top + main_rect->bottom) / 2 : 0;
  const auto room = windows.room_at(cx, cy);
  frame.fitted = fit_size(ImVec2(spec.size.x, spec.size.y + frame.title_bar_height), room);
  // Affects the place alone: the dialog is centred as if it had this size, while the window gets
  // `fitted`.
  const ImVec2 placed_as = spec.placed_as ? fit_size(*spec.placed_as, room) : frame.fitted;
  DialogMemory& m = dialog_memory(spec.name);
  // Has to run before the place is read, or a dialog opened again after a pause would take up the
  // place of its last opening.
  if (first_pass_after_gap(m.window_pass, windows.pass()))
    reset_window_state(spec.name);
  const float zoom = windows.viewport().zoom();
  // Follows the reset, which would erase it. Stored with the current zoom, it is then returned
  // unchanged by centred_position.
  if (spec.reopen_at && !m.position)
    m.position = std::array<float, 3>{spec.reopen_at->x, spec.reopen_at->y, zoom > 0 ? zoom : 1};
  // Must be read before centred_position, which fills in m.position and would make each dialog
  // look placed already.
  const bool placed_before = m.position && (*m.position)[2] == (zoom > 0 ? zoom : 1);
  const auto work_area = main_rect ? windows.work_area_at(cx, cy) : std::nullopt;
  frame.position = centred_position(m, placed_as, zoom, main_rect, work_area);
  if (!spec.cascade.empty() && frame.position && !placed_before) {
    if (auto last = windows.last_placed_of_kind(spec.cascade, spec.name)) {
      frame.position = cascaded_position(*last, *frame.position, placed_as, zoom, work_area);
      // Replaces the centred place just remembered; otherwise the next frame would move the window
      // back to the centre.
      m.position = std::array<float, 3>{frame.position->x, frame.position->y, zoom > 0 ? zoom : 1};
    }
    // Also done for the first of its kind, so that the second one has a place to cascade from.
    windows.note_placed(spec.name);
  }
  frame.window = windows.request(spec, frame.title, frame.fitted, frame.position);
  // A dialog opened again at once goes on in the window of the one before,
  // which may still hold the key that closed it (its release went to
  // another window, or comes later): each opening starts with no key down,
  // and a key still held (a stuck Escape) is no press in it: a window
  // answers keys pressed while it has the focus.
  if (frame.window && m.keys_cleared_opening != dialog_opening(spec.name)) {
    viewport::clear_keys(*frame.window);
    viewport::ignore_held_keys(*frame.window);
    m.keys_cleared_opening = dialog_opening(spec.name);
  }
  app::window_notes::note_window_shown(spec.name);
}

DialogPanel embedded_panel(DialogWindows& windows, const DialogFrame& frame) {
  DialogPanel panel{.fill = frame.fill, .floating = true, .size = frame.fitted};
  // The toolkit takes the identity from the part after ###, so a title that changes with the
  // dialog's state does not make a new panel.
  panel.label = frame.title + "###dialog-" + frame.name;
  panel.toolkit_title_bar = !frame.own_caption;
  // The place is on the screen; the panel's is in the main window.
  if (frame.position && windows.give_position(frame.name, frame.position)) {
    // A place at x = 500 on the screen, with the main window's left edge at 200, becomes 300 in
    // the panel's coordinates.
    const auto main = windows.main_rect();
    panel.move = true;
    panel.position =
        ImVec2(frame.position->x - (main ? main->left : 0), frame.position->y - (main ? main->top : 0));
  }
  return panel;
}

// Runs after the content is drawn, so that the window present_window shows already has a picture.
// `answered` ends the opening: its bookkeeping is forgotten and nothing more is done to the window
// here.
void end_dialog_frame(DialogWindows& windows, DialogFrame& frame, bool answered) {
  DialogMemory& m = dialog_memory(frame.name);
  viewport::NativeWindow* const window = frame.window;
  if (window)
    (void)windows.give_position(frame.name, frame.position);
  const float scale = scale_of(windows, window);
  const bool changed = scale_changed(m, scale);
  const auto marker = frame_marker(frame.fitted, frame.own_caption);
  // True on an opening's first frame, since the reset emptied `framed`, and later when the size,
  // the caption style or the pixel scale changes. Other frames leave the native frame alone.
  if (window && frame_needs_preparing(m, marker, changed)) {
    // The window's frame for the caption style: the window manager's (with
    // the theme's light or dark variant), or none under the drawn caption.
    viewport::use_own_frame(*window, frame.own_caption);
    windows.viewport().set_resizable(*window, frame.resizable);
    windows.viewport().set_dialog_size(*window, to_int(frame.fitted.x), to_int(frame.fitted.y));
    if (!frame.own_caption)
      viewport::set_dark_title_bar(window->glfw(), frame.dark);
    m.framed = marker;
    // From now on the drawn caption's hit areas may be handed to the window; with the window
    // manager's own frame there are none to hand over.
    m.native_ready = frame.own_caption;
  }
  present_window(windows, frame.name, frame.title, frame.dark, !answered, frame.by_itself);
  if (answered) {
    // Raises the opening count as well, so a dialog opened again at once gets fresh widget
    // identities and a newly worked out place.
    reset_window_state(frame.name);
    return;
  }
  // Sent once per opening, and after present_window because that is what sets `shown`. A window
  // that opens by itself asks for the focus just when no other window of the program has it.
  if (frame.on_top && !app::offscreen_on() && m.shown.value_or(false) && !m.focus_sent) {
    if (window)
      windows.viewport().bring_forward(*window,
                                       !frame.by_itself || !windows.viewport().other_has_focus(*window));
    m.focus_sent = true;
  }
  if (frame.name == "file-info" || frame.name == "duplicate")
    unhide_stuck_window(windows, frame.name, frame.title);
}

} // namespace tov::dialogs
