#include "app/dialogs/progress/progress.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include "app/core/actions/start.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/shared_ops.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/core/torrents/torrent_sharing.hpp"
#include "app/dialogs/progress/pages.hpp"
#include "app/host/frame_request.hpp"
#include "app/model/task.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/button.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/menu_popup.hpp"
#include "app/winui/meter.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/rows.hpp"
#include "app/winui/tab_strip.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {
namespace {

using progress::MainTab;
using progress::ProgressAction;
using progress::ProgressState;
using winui::on_screen;
using winui::Rect;

constexpr float k_width = 548;
constexpr float k_placed_height = 412;

std::string_view tab_label(MainTab tab) {
  switch (tab) {
  case MainTab::status:
    return "Download status";
  case MainTab::limit:
    return "Speed Limiter";
  case MainTab::done:
    return "Options on completion";
  }
  return {};
}

// The main tab strip over the page frame; a click selects a tab.
void main_tabs(ProgressState& state, float x, float y, bool design) {
  const std::vector<MainTab> tabs = progress::visible_tabs(state);
  std::vector<winui::TabSpec> specs;
  float at = 2;
  for (MainTab tab : tabs) {
    const float w = std::min(525.0F, winui::text_width(tab_label(tab), 0));
    specs.push_back({tab_label(tab), at - 2, at + w, at, at + w - 2});
    at += w;
  }
  const MainTab shown = progress::shown_tab(state);
  const auto current = static_cast<std::size_t>(std::ranges::find(tabs, shown) - tabs.begin());
  // Ctrl+Tab and Ctrl+Page Down, with Shift or Page Up the other way, from
  // wherever the focus is, as in every window with tab pages.
  const std::optional<std::size_t> keyed = winui::tab_switch_keys(tabs.size(), current);
  if (auto picked =
          winui::tab_strip(x + 18, {x + 18, y + 8, x + 532, y + (design ? 238 : 173)}, specs, current))
    state.main_tab = tabs[*picked];
  else if (keyed)
    state.main_tab = tabs[*keyed];
  else
    state.main_tab = shown;
}

// A right click on the tab strip's band opens the tab menu at the pointer;
// its one entry brings back every tab a "Hide tab" button hid.
void tab_menu(ProgressState& state, std::uint64_t id, float x, float y) {
  ImGuiStorage& memory = *ImGui::GetStateStorage();
  const std::string name = fmt::format("progress-tab-menu-{}", id);
  const ImGuiID key = ImHashStr(name.c_str());
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && ImGui::IsWindowHovered() &&
      on_screen({x + 18, y + 6, x + 532, y + 28}).contains(io.MousePos.x, io.MousePos.y)) {
    memory.SetBool(key, true);
    memory.SetFloat(ImHashStr("x", 0, key), io.MousePos.x);
    memory.SetFloat(ImHashStr("y", 0, key), io.MousePos.y);
  }
  if (!memory.GetBool(key))
    return;
  const chrome::MenuEntry entries[] = {
      chrome::MenuEntry::command("&Show hidden tabs", 1, !state.hidden_tabs.empty())};
  // The pointer's place is a screen point also in a right-to-left window.
  auto ltr = winui::push_mirror(false, 0, 0);
  const chrome::MenuOutcome outcome = chrome::menu_popup(name, memory.GetFloat(ImHashStr("x", 0, key)),
                                                         memory.GetFloat(ImHashStr("y", 0, key)), entries);
  if (outcome.kind == chrome::MenuOutcome::Kind::chosen) {
    state.hidden_tabs.clear();
    winui::request_frame_within(std::chrono::milliseconds(0));
  }
  if (outcome.kind == chrome::MenuOutcome::Kind::chosen ||
      outcome.kind == chrome::MenuOutcome::Kind::dismissed)
    memory.SetBool(key, false);
}

} // namespace

ImVec2 progress_size(const ProgressState& state, const model::Item& item) {
  float height = state.details_shown ? (item.torrent ? 418 : 412) : 241;
  if (theme::is_oressa_family())
    height += progress::k_design_extra;
  return {k_width, height};
}

ProgressAction progress_ui(ProgressState& state, const model::Item& item, float width, float x, float y,
                           const progress::TorrentView* view) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const bool design = theme::is_oressa_family();
  const float low = design ? progress::k_design_extra : 0; // everything from the meter down

  main_tabs(state, x, y, design);
  tab_menu(state, item.id, x, y);
  const float page = y + (design ? 27 : 0);
  switch (state.main_tab) {
  case MainTab::status:
    progress::status_page(
        item,
        view ? progress::refused_trackers_status(*view, item).value_or(progress::status_text(item))
             : progress::status_text(item),
        x, y);
    break;
  case MainTab::limit:
    progress::limiter_tab(state, item, x, page);
    break;
  case MainTab::done:
    progress::completion_tab(state, item, x, page);
    break;
  }
  if (state.main_tab != MainTab::status && progress::hide_tab_button(x, page)) {
    progress::hide_current_tab(state);
    winui::request_frame_within(std::chrono::milliseconds(0));
  }
  if (!design)
    winui::meter(painter, on_screen({x + 17, y + 180, x + 530, y + 196}),
                 static_cast<float>(progress::fraction(item)));
  else if (state.main_tab != MainTab::status)
    progress::status_meter(item, x, y + 215);

  // The buttons, as designed for English and laid out again for the labels
  // of the current language.
  const float top = y + 206 + low;
  const float height = design ? 30 : 22;
  const std::string_view details_label = state.details_shown ? "<< Hide details" : "Show details >>";
  const std::array<winui::RowEntry, 3> designed{winui::RowEntry{details_label, 30, 138},
                                                {progress::pause_label(item.status), 311, 82},
                                                {"Cancel", 422, 73}};
  const winui::RowPlaces places = winui::layout_labels(designed, 8, 30, 200);
  const auto rect_of = [&](std::size_t i) {
    return on_screen({x + places[i].first, top, x + places[i].first + places[i].second, top + height});
  };
  const winui::Response details = winui::button(
      rect_of(0), details_label,
      state.main_tab != MainTab::status ? winui::ButtonKind::default_ : winui::ButtonKind::normal, false);
  const bool can_pause = progress::pause_enabled(item.status);
  const winui::Response pause = winui::button(rect_of(1), designed[1].text,
                                              !can_pause ? winui::ButtonKind::disabled
                                              : design   ? winui::ButtonKind::accent
                                                         : winui::ButtonKind::normal,
                                              false);
  const winui::Response cancel = winui::button(rect_of(2), "Cancel", winui::ButtonKind::normal, false);
  if (details.clicked)
    state.details_shown = !state.details_shown;

  if (state.details_shown && item.torrent)
    progress::torrent_tabs(state, view, item, x, y + (design ? 65 : 6));
  else if (state.details_shown)
    progress::connection_map(item, x, y + (design ? 59 : 0));

  if (pause.clicked && can_pause)
    return {.kind = item.status == model::DownloadStatus::downloading ? ProgressAction::Kind::pause
                                                                      : ProgressAction::Kind::resume};
  if (cancel.clicked)
    return {.kind = ProgressAction::Kind::cancel};
  return {};
}

ProgressState& open_progress_state(const app::App& app, DialogStates& states, std::uint64_t id) {
  return states.open(progress::window_name(id), progress::new_state(id, app.settings.show_complete));
}

void open_progress_window(const app::App& app, Openers& openers, const app::ProgressWindow& asked) {
  const std::string name = progress::window_name(asked.id);
  if (ProgressState* open = openers.states.find<ProgressState>(name)) {
    if (asked.show_again) {
      open->hidden = false;
      if (openers.raise)
        openers.raise(name);
    }
    return;
  }
  if (app.find(asked.id))
    (void)open_progress_state(app, openers.states, asked.id);
}

bool end_progress_window(DialogStates& states, std::uint64_t id) {
  const std::string name = progress::window_name(id);
  const ProgressState* state = states.find<ProgressState>(name);
  if (!state)
    return false;
  const bool answered = !state->show_complete_dialog;
  if (answered)
    states.answers().queue.push(app::WhenDoneAnswer{progress::when_done_record(*state)});
  states.close(name);
  return answered;
}

void show_progress_tab(app::App& app, DialogStates& states, std::string_view detail) {
  if (app.items.empty())
    return;
  const std::uint64_t id = app.items.back().id;
  progress::show_tab_by_name(open_progress_state(app, states, id), detail);
}

namespace {

void stop_task(app::App& app, std::uint64_t id) {
  if (model::Item* item = app.find(id); item && item->runtime.task)
    model::task_stop(*item->runtime.task);
}

// What the session last saw of a torrent download; an empty view for a
// running torrent the session cannot describe, none before it is known.
std::optional<progress::TorrentView> torrent_view(app::App& app, const model::Item& item) {
  if (!item.torrent)
    return std::nullopt;
  const bool running = item.runtime.task && item.runtime.task->kind() == model::TaskKind::torrent;
  torrents::TorrentContext* context = app::torrent_context(app);
  const std::shared_ptr<torrent::TorrentSession> session =
      context ? torrents::live_handle(*context) : nullptr;
  const std::string& key = item.torrent->hash;
  auto state =
      session ? session->torrent_state(key) : std::unexpected(torrent::TorrentErrorKind::not_in_list);
  if (!state)
    return running ? std::optional(progress::TorrentView{.empty = true}) : std::nullopt;
  auto detail = session->torrent_detail(key);
  auto files = session->file_progress(key);
  return progress::make_view(*state, detail ? std::move(*detail) : torrent::TorrentDetail{},
                             files ? *files : std::vector<std::uint64_t>{});
}

// The same change as the torrent's files window makes: stored, logged and
// handed to the session, a download that is not running put back to rest
// only when the choice gains a file (a finished torrent that is shared on
// stays shared when a file is unticked).
void choose_files(app::App& app, std::uint64_t id, const progress::FilesChoice& choice) {
  app::set_torrent_files(app, id, choice.files, choice.all, choice.total_size);
}

void carry_out(app::App& app, DialogStates& states, std::uint64_t id, const ProgressAction& action) {
  model::Item* item = app.find(id);
  const std::string name = progress::window_name(id);
  switch (action.kind) {
  case ProgressAction::Kind::none:
    break;
  case ProgressAction::Kind::pause:
    app::run_command(app, app::command::Stop{}, true, id);
    break;
  case ProgressAction::Kind::resume:
    app::start_download(app, id, app::OpenStatus::yes);
    break;
  case ProgressAction::Kind::cancel:
    stop_task(app, id);
    states.close(name);
    break;
  case ProgressAction::Kind::set_limit:
    if (!item)
      break;
    if (item->runtime.task)
      model::task_set_limit(*item->runtime.task, action.limit.enabled
                                                     ? model::SpeedLimit(action.limit.bytes_per_sec)
                                                     : std::nullopt);
    item->own_limit = action.limit.remember && action.limit.enabled
                          ? std::optional(action.limit.bytes_per_sec)
                          : std::nullopt;
    app.list_dirty = true;
    break;
  case ProgressAction::Kind::set_upload:
    if (!item || !item->torrent)
      break;
    item->torrent->upload_limit =
        action.upload.enabled ? std::optional(action.upload.bytes_per_sec) : std::nullopt;
    // A running torrent takes the new limit at once.
    if (item->runtime.task)
      model::task_set_upload_limit(*item->runtime.task, item->torrent->upload_limit);
    app.list_dirty = true;
    break;
  case ProgressAction::Kind::choose_files:
    choose_files(app, id, action.files);
    break;
  case ProgressAction::Kind::close:
    states.close(name);
    break;
  case ProgressAction::Kind::hide:
    if (ProgressState* state = states.find<ProgressState>(name))
      state->hidden = true;
    break;
  }
}

} // namespace

void show_progress(app::App& app, DialogWindows& windows, DialogStates& states) {
  // A window whose download went (removed) closes.
  std::vector<std::uint64_t> ids;
  for (const std::string& name : states.names())
    if (const ProgressState* state = states.find<ProgressState>(name)) {
      if (app.find(state->download_id))
        ids.push_back(state->download_id);
      else
        states.close(name);
    }

  std::vector<std::pair<std::uint64_t, ProgressAction>> actions;
  for (std::uint64_t id : ids) {
    const model::Item* found = app.find(id);
    ProgressState& state = open_progress_state(app, states, id);
    state.keep_sharing = app.settings.torrent_keep_sharing;
    // Hidden only while the notification-area icon is shown; off-screen runs
    // without an icon hide as if they had one.
    state.may_hide = app.tray_watch.has_icon && app.tray_watch.has_icon()
                         ? app::tray_icon_visible(app.tray_watch)
                         : app::offscreen_on();
    state.minimize_to_tray = app.settings.minimize_to_tray;
    // A window may stay hidden only while the program may hide windows;
    // a hidden one is not drawn, and its native window goes at the end of
    // the pass.
    state.hidden = state.hidden && state.may_hide;
    if (state.hidden)
      continue;
    const model::Item item = *found; // the answers below may change the list
    const std::string name = progress::window_name(id);
    // Minimised while hiding is allowed, it hides instead (until the
    // download is opened from the list again).
    // A hidden window keeps its place for when it comes back; Close and
    // Cancel forget it.
    const auto place = dialog_memory(name).position;
    const auto keep_place = [&] {
      if (place)
        state.hidden_at = std::pair{(*place)[0], (*place)[1]};
    };
    if (state.may_hide && state.minimize_to_tray && windows.window(name) &&
        glfwGetWindowAttrib(windows.window(name)->glfw(), GLFW_ICONIFIED) == GLFW_TRUE) {
      keep_place();
      actions.emplace_back(id, ProgressAction{.kind = ProgressAction::Kind::hide});
      continue;
    }
    const std::string title = progress::window_title(item);
    // Its own title bar in every look, resizable; Maximize shown off; with a
    // notification area, "Hide to the notification area" too, and Minimize
    // hides there when the setting says so.
    const DialogWindowSpec spec{
        .name = name,
        .title = title,
        .size = progress_size(state, item),
        .minimize = true,
        .maximize = false,
        .to_tray = state.may_hide,
        .minimize_hides = state.may_hide && state.minimize_to_tray,
        .resizable = true,
        .own_caption_always = true,
        .cascade = "progress-",
        // Every download's window is placed as one
        // with its connection map would be, so that
        // hiding the details keeps it where it is.
        .placed_as = ImVec2{k_width, k_placed_height},
        .reopen_at = state.hidden_at ? std::optional(ImVec2{state.hidden_at->first, state.hidden_at->second})
                                     : std::nullopt,
        .escape = EscapeKey::close};
    // A torrent's status line reads the view too: whether any tracker is
    // called.
    const std::optional<progress::TorrentView> view =
        state.details_shown || item.torrent ? torrent_view(app, item) : std::nullopt;
    // Pause, Resume and the limits leave the window open: the frame sees
    // only the answers that close it, so that the rest keep its place and
    // its focus.
    ProgressAction raised;
    const ProgressAction closing = show_dialog_window(windows, spec, [&](float width, float x, float y) {
      raised = progress_ui(state, item, width, x, y, view ? &*view : nullptr);
      return progress::closes_window(raised) ? raised : ProgressAction{};
    });
    const ProgressAction body = closing.is_none() ? raised : closing;
    state.hidden_at.reset(); // back where it was
    if (body.kind == ProgressAction::Kind::hide)
      keep_place();
    actions.emplace_back(id, progress::take_action(state, body));
  }
  for (const auto& [id, action] : actions)
    carry_out(app, states, id, action);
}

} // namespace tov::dialogs
