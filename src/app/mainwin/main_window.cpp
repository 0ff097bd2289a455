#include "app/mainwin/main_window.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include <GLFW/glfw3.h>
#include <fmt/ranges.h>
#include <imgui.h>

#include "app/chrome/menu_bar.hpp"
#include "app/chrome/window_caption.hpp"
#include "app/core/actions/remove.hpp"
#include "app/core/actions/selection.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/shared_ops.hpp"
#include "app/core/app/zoom.hpp"
#include "app/host/caption_frame.hpp"
#include "app/host/input_glue.hpp"
#include "app/host/viewport.hpp"
#include "app/mainwin/main_menu.hpp"
#include "app/mainwin/shell_header.hpp"
#include "app/mainwin/toolbar.hpp"
#include "app/model/category_lookup.hpp"
#include "app/settings/display_order.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/window_fit.hpp"
#include "app/winui/zoom_keys.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"

namespace tov::main_window {
namespace {

using model::DownloadStatus;
using settings::DownloadsView;
namespace command = app::command;

// Close, Maximize and Minimize from the outer end.
constexpr chrome::CaptionButtonSpec k_main_buttons[] = {{chrome::CaptionButton::close, true},
                                                        {chrome::CaptionButton::maximize, true},
                                                        {chrome::CaptionButton::minimize, true}};

bool held(int key) {
  const ImGuiIO& io = ImGui::GetIO();
  return io.KeysDown[key];
}
bool ctrl_held() {
  return ImGui::GetIO().KeyCtrl || held(GLFW_KEY_LEFT_CONTROL) || held(GLFW_KEY_RIGHT_CONTROL);
}
bool shift_held() {
  return ImGui::GetIO().KeyShift || held(GLFW_KEY_LEFT_SHIFT) || held(GLFW_KEY_RIGHT_SHIFT);
}
bool alt_held() {
  return held(GLFW_KEY_LEFT_ALT) || held(GLFW_KEY_RIGHT_ALT);
}
bool no_modifier() {
  return !ctrl_held() && !shift_held() && !alt_held() && !ImGui::GetIO().KeySuper;
}

// Frame step 17: the first of Ctrl+F, F3, Ctrl+N, Ctrl+M or F2 (taken from
// the input, also from a focused text field); then, with no widget focused,
// Delete and Shift+Delete (left for the widgets).
std::optional<app::UiCommand> global_shortcut() {
  const bool ctrl = ctrl_held();
  if (ctrl && winui::take_key_press(GLFW_KEY_F))
    return command::Find{};
  if (no_modifier() && winui::take_key_press(GLFW_KEY_F3))
    return command::FindNext{};
  if (ctrl && winui::take_key_press(GLFW_KEY_N))
    return command::AddUrl{};
  if ((ctrl && winui::take_key_press(GLFW_KEY_M)) || (no_modifier() && winui::take_key_press(GLFW_KEY_F2)))
    return command::MoveRename{};
  const bool focused = ImGui::GetIO().WantTextInput || ImGui::IsAnyItemActive();
  if (!focused && ImGui::IsKeyPressed(GLFW_KEY_DELETE, false)) {
    if (shift_held() && !ctrl)
      return command::RemoveWithFiles{};
    if (!shift_held())
      return command::Remove{};
  }
  return std::nullopt;
}

float titles_width() {
  const auto bar = menu_titles(true);
  return bar.empty() ? 0 : bar.back().x + bar.back().width;
}

} // namespace

void MainWindow::request_menu(const main_window::ContextMenuRequest& request) {
  main_window::file_menu(popups, request);
}

std::optional<app::UiCommand> shell_action_command(const ShellAction& action) {
  switch (action.kind) {
  case 0:
    return command::AddUrl{};
  case 1:
    return command::OpenTorrentFile{};
  case 2:
    return command::AddMagnet{};
  case 3:
    return command::StartQueue{0};
  case 4:
    return command::StopQueue{0};
  case 5:
    return command::StopAll{};
  case 6:
    return command::DeleteCompleted{};
  case 7:
    return command::Scheduler{};
  case 8:
    return command::Options{};
  case 9:
    return command::ToggleAlwaysDark{};
  case 11:
    return command::Stop{};
  case 12:
    return command::Resume{};
  case 13:
    return command::Open{};
  case 14:
    return command::OpenFolder{};
  case 15:
    return command::Properties{};
  default:
    return std::nullopt;
  }
}

void connect_list(app::App& app, MainWindow& state) {
  app.hooks.ids_in_view = [&app, &state] {
    const auto ids = main_window::shown_ids(app, state.list_view);
    return std::vector<std::uint64_t>(ids.begin(), ids.end());
  };
}

void disconnect_list(app::App& app) {
  app.hooks.ids_in_view = {};
}

void apply_workspace(app::App& app, MainWindow& state) {
  const bool wanted = main_window::workspace_in_effect(app);
  app.workspace = wanted;
  if (wanted == state.workspace)
    return;
  std::swap(state.list_view, state.other_list_view);
  state.workspace = wanted;
  state.reset_list_scroll = true;
  state.selection_refresh = true;
}

std::array<std::uint64_t, 4> status_counts(const app::App& app, const DownloadsView& view) {
  std::array<std::uint64_t, 4> counts{};
  for (const auto& item : app.items) {
    if (!model::item_in_view(item, view, app.queues))
      continue;
    ++counts[0];
    if (item.status == DownloadStatus::downloading)
      ++counts[1];
    else if (item.status == DownloadStatus::queued || item.status == DownloadStatus::stopped)
      ++counts[2];
    else if (item.status == DownloadStatus::complete)
      ++counts[3];
  }
  return counts;
}

std::optional<std::string> view_title(const app::App& app, const DownloadsView& view) {
  switch (view.kind) {
  case DownloadsView::Kind::all:
    return std::nullopt;
  case DownloadsView::Kind::cat:
    return view.category ? model::category_name(*view.category) : std::string("General");
  case DownloadsView::Kind::unfinished:
    return view.category ? model::category_name(*view.category) : std::string("Unfinished");
  case DownloadsView::Kind::finished:
    return view.category ? model::category_name(*view.category) : std::string("Finished");
  case DownloadsView::Kind::queue:
    if (view.queue < app.queues.size())
      return app.queues[view.queue].name;
    return std::nullopt;
  }
  return std::nullopt;
}

void before_main_frame(app::App& app, MainWindow& state, viewport::Viewport& viewport,
                       viewport::NativeWindow& window) {
  auto& s = app.settings;
  if (!state.started) {
    // The size saved in the settings, unless the run has a fixed one.
    app.interface_zoom = main_window::interface_scale(s.interface_size);
    apply_workspace(app, state);
  }
  // A dialog's zoom keys, carried out before this frame's size is set.
  if (const auto asked = winui::take_asked_zoom())
    app::run_command(app, command::InterfaceSize{main_window::snap_zoom_percent(*asked)});
  // The panel and its branches as they were left, and what the window
  // changed of them back into the settings (and so to the list file).
  main_window::sync_side_panel_settings(app, state.side_panel);
  if (viewport.zoom() != app.interface_zoom) {
    // A scale fixed by TOV_ZOOM is the run's, not the user's: it is never
    // written into the settings.
    if (state.started && !main_window::zoom_override()) {
      const std::uint16_t percent = main_window::snap_zoom_percent(app.interface_zoom);
      if (app.settings.interface_size != percent) {
        app.settings.interface_size = percent;
        app.list_dirty = true;
      }
    }
    viewport.set_zoom(app.interface_zoom);
    log::logger("tolvane::app")
        ->info("interface size {}%", main_window::snap_zoom_percent(app.interface_zoom));
    if (state.started) {
      // The smallest window is 600 x 300 points at every scale, and the
      // window is fitted to its monitor again at the new one.
      glfwSetWindowSizeLimits(window.glfw(), int(std::lround(600 * app.interface_zoom)),
                              int(std::lround(300 * app.interface_zoom)), GLFW_DONT_CARE, GLFW_DONT_CARE);
      state.fitted = false;
    }
  }
  // Once the window's place is known (after its first frame): at least
  // 600 x 300 points where the monitor has the room, within its work area.
  if (!state.fitted && window.frames >= 1) {
    state.fitted = true;
    (void)main_window::fit_window_to_monitor(window, {600, 300}, std::nullopt);
  }
}

void draw_main_window(app::App& app, MainWindow& state, viewport::NativeWindow& window) {
  const ImGuiIO& io = ImGui::GetIO();
  const winui::Rect panel{0, 0, io.DisplaySize.x, io.DisplaySize.y};
  const float L = panel.left, R = panel.right, B = panel.bottom;
  state.started = true;
  state.reset_list_scroll = false;
  state.shell_actions.clear();
  auto mirror = winui::push_mirror(i18n::is_rtl(), L, R);

  // Steps 2 and 3: the native frame and the program's own title bar.
  const float top = viewport::window_title_bar(window, k_main_title, k_main_buttons);

  apply_workspace(app, state);
  state.look = look_of(state.workspace, theme::is_oressa());
  const bool classic = state.look == MainWindowLook::classic;
  const std::optional<float> panel_width = classic && app.categories_panel_shown
                                               ? std::optional<float>(float(app.settings.categories_width))
                                               : std::nullopt;
  // The shell's list shows its header and two rows at the least (the
  // frame's 2 points each side included).
  const float shell_least_list =
      4 + winui::size(theme::Size::list_header) + 2 * winui::size(theme::Size::list_row);
  FrameLayout layout = frame_layout(state.look, panel, top > 0, panel_width, shell_least_list);
  const float CT = layout.content_top;
  CommandSlot slot;

  // Step 4: Alt, F10 and the access keys. A window on its way off the
  // screen (asked to close, hidden in the notification area, minimized) closes its
  // menus, and an Alt going up there opens none: the window manager keeps
  // the F4 of Alt+F4 to itself, and the Alt let go after it is no lone Alt.
  // Whether it is mapped is a round trip to the X server: asked again only
  // after input or a change of the window's state, so that an idle frame
  // asks nothing; minimized is what the display last told.
  const MainWindow::ShownSeen now{true, viewport::input_events(), window.input.geometry_changes};
  if (!state.shown_seen || state.shown_seen->events != now.events || state.shown_seen->changes != now.changes)
    state.shown_seen = MainWindow::ShownSeen{glfwGetWindowAttrib(window.glfw(), GLFW_VISIBLE) == GLFW_TRUE,
                                             now.events, now.changes};
  const bool leaving = window.close_requested() || !state.shown_seen->shown || window.input.iconified;
  if (leaving) {
    state.menu.keyboard_menu.reset();
    state.menu.open_submenu.reset();
    state.popups.request.kind = main_window::MenuKind::none;
  }
  menu_keyboard_access(state.menu, state.menu_open() || io.WantTextInput || leaving);
  // Alt going down closes the popups still open: the menus block the
  // keys above, a column's choice filter does not.
  if (state.menu.alt_went_down)
    state.list_view.popup.reset();

  // Step 5: the shell's header, then its hero card, list card and side
  // column (the upper regions of step 8, drawn here under the header's
  // search box and before the menu row's popups).
  MenuRow row{layout.menu_row, layout.popup_offset, theme::is_oressa()};
  const DownloadsView view = app.settings.view.value_or(DownloadsView::all());
  if (state.look == MainWindowLook::shell) {
    row.row = shell_menu_row(layout, L, R, main_window::shell_wordmark_width(), titles_width());
    layout.menu_row = row.row;
    const main_window::ShellHeaderResult header =
        main_window::draw_shell_header(state.search_text, {L, CT, R, B}, row.row);
    for (const auto& action : header.actions)
      state.shell_actions.push_back({action.kind, action.x, action.y, action.id});
    main_window::ShellCardsState& cards = state.shell_cards;
    cards.hero = layout.hero_card.has_value();
    cards.status_filter = state.status_filter;
    cards.counts = status_counts(app, view);
    cards.view_title = view_title(app, view);
    const main_window::ShellCardsResult drawn = main_window::draw_shell_cards(app, cards, {L, CT, R, B});
    state.status_filter = cards.status_filter;
    for (const auto& action : drawn.actions)
      state.shell_actions.push_back({action.kind, action.x, action.y, action.id});
    if (drawn.reset_scroll || header.search_changed) {
      state.reset_list_scroll = true;
      state.selection_refresh = true;
    }
    layout.list = drawn.list;
  }

  // Step 6: the menu bar.
  if (auto chosen = menu_row(app, state.menu, row))
    slot.put(*chosen);

  // Step 7: the counters and the title of the view (taken above).

  // Step 8: the upper regions.
  if (classic) {
    const ToolbarOutput bar = draw_toolbar(app, CT, L, R);
    if (bar.command)
      slot.put(*bar.command);
    if (bar.menu_kind)
      state.request_menu({.kind = *bar.menu_kind,
                          .start = bar.start,
                          .row = main_window::OverflowRow::toolbar,
                          .first_hidden = bar.first_hidden,
                          .x = bar.x,
                          .y = bar.y});
    if (layout.side_panel) {
      const main_window::SidePanelResult side =
          main_window::draw_side_panel(app, state.side_panel, *layout.side_panel);
      // The panel holds its own width to the window's: the list starts where it says.
      layout.list.left = side.list_left;
      if (side.command)
        slot.put(*side.command);
      if (side.menu)
        main_window::file_tree_menu(state.popups, *side.menu);
      if (side.close_popups)
        state.popups.request.kind = main_window::MenuKind::none;
      if (side.list_takes_focus)
        state.list_view.active = true;
      else if (state.side_panel.focused)
        state.list_view.active = false; // the panel has the keys (a press in it, Tab)
    }
  } else if (state.look == MainWindowLook::workspace) {
    WorkspaceHeaderState& header = state.workspace_header;
    header.search_text = state.search_text;
    header.status_filter = state.status_filter;
    header.counts = status_counts(app, view);
    header.view_title = view_title(app, view);
    header.content_top = CT;
    const WorkspaceHeaderOutput out = draw_workspace_header(app, header, {L, CT, R, CT + 90});
    state.search_text = header.search_text;
    state.status_filter = header.status_filter;
    if (out.command)
      slot.put_if_empty(*out.command);
    if (out.view_menu)
      state.request_menu({.kind = main_window::MenuKind::view, .x = out.x, .y = out.y});
    if (out.reset_scroll) {
      state.reset_list_scroll = true;
      state.selection_refresh = true;
    }
  }

  // A panel no longer shown (its close button, the View menu, a look
  // without it) holds no keys: they go back to the list.
  if (!layout.side_panel && state.side_panel.focused) {
    state.side_panel.focused = false;
    state.list_view.active = true;
  }

  // Step 9: a new view starts at the top of the list.
  if (state.last_view != view) {
    state.last_view = view;
    state.reset_list_scroll = true;
    state.selection_refresh = true;
  }

  // Steps 10 to 12: the list.
  main_window::ListViewState& list = state.list_view;
  list.workspace = state.workspace;
  list.keyboard_paused = state.menu_open() || state.menu.keyboard_menu;
  list.tab = static_cast<list::StatusTab>(std::min<std::uint8_t>(state.status_filter, 3));
  list.search = state.search_text;
  list.assistive = app.assistive_tech;
  if (state.reset_list_scroll) {
    list.current().columns.vertical_offset = 0;
    list.scroll_request.reset();
  }
  // Step 11: after a change of what is shown, the one download selected is
  // brought into view, or the first shown is selected when none is.
  if (!classic && state.selection_refresh) {
    const auto shown = main_window::shown_ids(app, list);
    if (!shown.empty()) {
      const std::unordered_set<std::uint64_t> chosen(app.selection.ids.begin(), app.selection.ids.end());
      std::size_t selected = 0, at = 0;
      for (std::size_t i = 0; i < shown.size() && selected < 2; ++i)
        if (chosen.contains(shown[i]))
          ++selected, at = i;
      if (selected == 0)
        list::select_only(app.selection, shown.front());
      else if (selected == 1)
        list.scroll_request = at;
      state.selection_refresh = false;
    }
  }
  // A search's match is scrolled to, in the rows it was found among.
  if (const auto reveal = std::exchange(app.reveal_in_list, std::nullopt)) {
    const auto shown = main_window::shown_ids(app, list);
    if (const auto at = std::ranges::find(shown, *reveal); at != shown.end())
      list.scroll_request = static_cast<std::size_t>(at - shown.begin());
  }
  // The list takes its place in the window's points: in a right-to-left
  // language the mirror of its place, inside which it mirrors its own columns.
  const bool list_was_active = list.active;
  const main_window::ListViewResult listed =
      main_window::draw_list_view(app, list, winui::on_screen(layout.list));
  // The list took the keyboard (a press in it, Ctrl+A): the categories panel
  // no longer has it, or both would move on the same arrow key.
  if (list.active && !list_was_active)
    state.side_panel.focused = false;
  std::optional<main_window::ListCommand> list_command = listed.command;
  if (app.selection.ids != state.logged_selection) {
    state.logged_selection = app.selection.ids;
    log::logger("tolvane::mainwin")->debug("selection [{}]", fmt::join(state.logged_selection, ","));
  }
  if (listed.header_menu)
    state.request_menu(
        {.kind = main_window::MenuKind::columns, .x = listed.header_menu->x, .y = listed.header_menu->y});

  // Step 13: beside and below the list.
  if (state.look == MainWindowLook::workspace && layout.details) {
    const main_window::DetailsPaneResult details =
        main_window::draw_details_pane(app, state.details_pane, *layout.details);
    if (details.command && slot.empty()) {
      slot.put(details.command->command);
      slot.use_clicked = details.command->use_clicked;
      slot.clicked_id = details.command->clicked_id;
    }
  }

  // Step 14: the shell's buttons; a view choice opens its menu, the next
  // action then decides.
  if (slot.empty()) {
    for (const ShellAction& action : state.shell_actions) {
      if (action.kind == 10) {
        state.request_menu({.kind = main_window::MenuKind::view, .x = action.x, .y = action.y});
        continue;
      }
      if (action.kind == 16) {
        state.request_menu({.kind = main_window::MenuKind::overflow,
                            .row = main_window::OverflowRow::chips,
                            .first_hidden = static_cast<std::size_t>(action.id),
                            .x = action.x,
                            .y = action.y});
        continue;
      }
      if (auto c = shell_action_command(action)) {
        slot.put(*c);
        if (action.kind >= 11) {
          slot.use_clicked = true;
          slot.clicked_id = action.id;
        }
      }
      break;
    }
  }
  state.shell_actions.clear();

  // Step 15: the status strip.
  if (layout.status_strip) {
    state.status_strip.shown = listed.shown;
    main_window::draw_status_strip(app, state.status_strip, *layout.status_strip);
  }

  // Step 16: the requested menu, in a popup window of its own.
  main_window::MenuInputs inputs;
  inputs.visible = list.current().columns.visible;
  inputs.column_filter_set = main_window::column_filter_active(list.current());
  inputs.workspace_filter = state.workspace && (state.status_filter != 0 || !state.search_text.empty());
  inputs.view_menu = [](const app::App& a) {
    app::CommandMenu menu;
    menu.entries = main_window::view_menu_entries(menu, a);
    return menu;
  };
  inputs.queue_menu = [](const app::App& a, bool start) {
    app::CommandMenu menu;
    menu.entries = main_window::queue_menu_entries(menu, a, start);
    return menu;
  };
  // A choice there replaces whatever the regions filed this frame.
  if (auto chosen = main_window::show_popup_menu(app, state.popups, inputs)) {
    slot.put(chosen->command);
    slot.use_clicked = chosen->use_clicked;
    slot.clicked_id = chosen->clicked_id;
  }

  // Step 17: the global shortcuts, and the zoom keys (taken whatever is
  // open).
  if (slot.empty() && !list_command && !state.menu.keyboard_menu && !state.menu_open())
    if (auto c = global_shortcut())
      slot.put(*c);
  if (const auto percent = winui::zoom_key_step(app.interface_zoom))
    slot.put_if_empty(command::InterfaceSize{*percent});

  state.layout = layout;
  // Step 18: the frame's one command; the list's own comes first. What it
  // changes of the window's own view follows, whichever road it came by.
  std::optional<app::UiCommand> ran;
  if (list_command) {
    main_window::run_list_command(app, *list_command);
    ran = list_command->command;
  } else if (slot.command) {
    app::run_command(app, *slot.command, slot.use_clicked, slot.clicked_id);
    ran = slot.command;
  }
  if (ran) {
    main_window::follow_command(state.list_view, *ran);
    if (ran->is<command::ClearFilters>()) {
      state.status_filter = 0;
      state.search_text.clear();
    }
  }
}

} // namespace tov::main_window
