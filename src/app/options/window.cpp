/*
 * Runs the options window from opening to closing. open_options creates an OptionsState, and
 * show_options then draws it once a frame: options_nav_ui paints the page chooser, the current
 * page and the footer, after which come the sub-windows and the work the page put off. Edits go to
 * the state's working copy; apply_options merges them into app.settings on OK, and cancel_options
 * only publishes the old category tables again. The state is closed last, after either answer. The
 * same pages serve two layouts, a sidebar and two rows of classic tabs.
 */
#include "app/options/window.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include "app/core/actions/pickers.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/app/proxy_script.hpp"
#include "app/core/extract/extract_queue.hpp"
#include "app/core/help/help_pages.hpp"
#include "app/core/schedule/speed_limits.hpp"
#include "app/dialogs/category/model.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/category_lookup.hpp"
#include "app/options/model.hpp"
#include "app/options/nav_layout.hpp"
#include "app/options/remote_page.hpp"
#include "app/options/row_list.hpp"
#include "app/options/save_to_rules.hpp"
#include "app/options/sub_windows.hpp"
#include "app/options/widgets.hpp"
#include "app/settings/merge.hpp"
#include "app/settings/net_config.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/fit_audit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "base/log.hpp"
#include "base/white_space.hpp"
#include "engine/core/hosts.hpp"
#include "i18n/i18n.hpp"
#include "i18n/regional.hpp"
#include "ipc/browsers.hpp"
#include "ipc/datadir.hpp"
#include "tools/cookies.hpp"

namespace tov::options {
namespace {

using winui::on_screen;
using winui::Rect;

// The page's place in the chooser, which is not its PageId value. A page missing from the order
// counts as the first, so the result can be used as an index as long as the order is not empty.
std::size_t order_index(PageId page) {
  const auto at = std::ranges::find(k_page_order, page);
  return at == k_page_order.end() ? 0 : static_cast<std::size_t>(at - k_page_order.begin());
}

winui::Font bold_font(float size) {
  return winui::Font{"tahoma-bold", size};
}

// The widget id of a page's tab, selected or not.
ImGuiID tab_id(PageId page) {
  // The id is made from the untranslated title, so it does not change with the language.
  // options_nav_ui uses the same id to move the focus to the new page's tab.
  return winui::child_id("opt-tab", page_of(page).title);
}

// The widget id of a page's item in the navigation column.
ImGuiID nav_id(PageId page) {
  return winui::child_id("opt-nav", page_of(page).title);
}

// One item of the navigation column; gives whether it was clicked.
bool nav_item(ImDrawList& painter, const Page& page, bool selected, float x, float y, std::size_t i) {
  // Items are 34 points high and start 38 apart, which leaves a gap of 4: item 2 begins at y + 12
  // + 76 = y + 88.
  const float top = y + 12 + 38 * float(i);
  const Rect item = on_screen({x + 10, top, x + 186, top + 34});
  const ImGuiID id = nav_id(page.id);
  const winui::Response response = winui::interact(item, id, true);
  winui::widget_info(response, winui::AccessRole::tab, i18n::tr(page.title), true, selected);
  if (selected || response.hovered)
    painter.AddRectFilled(
        {item.left, item.top}, {item.right, item.bottom},
        winui::to_imgui(winui::colour(selected ? theme::Role::selection : theme::Role::field)), 11);
  const theme::Role ink = selected           ? theme::Role::selection_text
                          : response.hovered ? theme::Role::text
                                             : theme::Role::text_muted;
  page_icon(painter, page.icon, {x + 21, top + 8, x + 39, top + 26});
  const winui::Font font = bold_font(12.5F);
  // The label starts at 48 and may take 126 points, so it ends by 174, 12 short of the item's
  // right edge at 186.
  const std::string label = winui::elide_to_width(font, i18n::tr(page.title), 126);
  winui::paint_text(painter, font, x + 48, top + 20, label, winui::colour(ink));
  if (response.focused && winui::keyboard_in_use())
    winui::focus_ring(painter, item, 11);
  // A click on the selected item reports nothing, as its page is already shown.
  return response.clicked && !selected;
}

// Paints the 196-point column with a one-point line at its right edge, then the items over it.
// Gives the page clicked in this frame, or nothing.
std::optional<PageId> sidebar(ImDrawList& painter, PageId shown, float x, float y) {
  winui::fill_rect(painter, on_screen({x, y, x + 196, y + 494}), winui::colour(theme::Role::plane));
  winui::fill_rect(painter, on_screen({x + 195, y, x + 196, y + 494}),
                   winui::colour(theme::Role::list_frame));
  std::optional<PageId> clicked;
  for (std::size_t i = 0; i < k_page_order.size(); ++i) {
    const Page& page = page_of(k_page_order[i]);
    if (nav_item(painter, page, page.id == shown, x, y, i))
      clicked = page.id;
  }
  return clicked;
}

// One classic tab: the page chosen by a click on it or, while it is the
// selected tab and has the focus, by its keys.
std::optional<PageId> classic_tab(ImDrawList& painter, const Page& page, TabPlace place, bool selected,
                                  float x, float y, float top, float baseline) {
  float left = place.left, right = place.right;
  float bottom = top + 17;
  // The selected tab is drawn larger than its place and reaches down to 45, where the page frame
  // starts. A tab at the row's start, 8, grows left by only 1, to 7, and so stays inside the
  // frame's edge at 6; at the other end 419 + 2 meets the frame's right edge, 421.
  if (selected) {
    left -= place.left <= 8 ? 1 : 2;
    right += 2;
    bottom = 45;
  }
  const Rect face = on_screen({x + left, y + top, x + right, y + bottom});
  winui::fill_rect(painter, face, winui::colour(theme::Role::tab_page));
  const theme::Color line = winui::colour(theme::Role::header_line);
  winui::fill_rect(painter, {face.left, face.top, face.right, face.top + 1}, line);
  winui::fill_rect(painter, {face.left, face.top, face.left + 1, face.bottom}, line);
  winui::fill_rect(painter, {face.right - 1, face.top, face.right, face.bottom}, line);
  const winui::Font font = winui::dialog_font();
  const std::string title(i18n::tr(page.title));
  const std::string shown = winui::elide_to_width(font, title, right - left - 6);
  const float text_w = winui::layout_text(font, shown);
  const float label_x = x + left + std::floor((right - left - text_w) / 2);
  winui::paint_text(painter, font, label_x, y + baseline, shown, winui::colour(theme::Role::text));
  const Rect label = on_screen({label_x, y + baseline - 12, label_x + text_w, y + baseline + 3});
  if (shown != title)
    winui::full_text_tip_d(label, "opt-tab-label", page.title, title);
  // Only the selected tab is a stop for the Tab key, so the tabs take one stop together; the arrow
  // keys move between them from there.
  const winui::Response response =
      winui::interact(face, tab_id(page.id), true, selected ? winui::TabStop::yes : winui::TabStop::no);
  winui::widget_info(response, winui::AccessRole::tab, title, true, selected);
  if (!selected)
    return response.clicked ? std::optional(page.id) : std::nullopt;
  if (response.focused && winui::keyboard_in_use())
    winui::focus_ring(painter, face.grown(-2), 0);
  winui::keep_keys(*ImGui::GetCurrentContext(), response, true, false, false);
  if (!response.focused)
    return std::nullopt;
  // The keys follow the page order across both rows: from index 5, the last tab of the first row,
  // next goes to index 6. They stop at either end and do not wrap. In a mirrored layout the left
  // and right arrows change places, so that each still moves the way it points.
  const std::size_t at = order_index(page.id);
  const bool rtl = winui::mirror_axis().has_value();
  const bool next = winui::key_pressed(rtl ? GLFW_KEY_LEFT : GLFW_KEY_RIGHT);
  const bool previous = winui::key_pressed(rtl ? GLFW_KEY_RIGHT : GLFW_KEY_LEFT);
  if (next && at + 1 < k_page_order.size())
    return k_page_order[at + 1];
  if (previous && at > 0)
    return k_page_order[at - 1];
  if (winui::key_pressed(GLFW_KEY_HOME))
    return k_page_order.front();
  if (winui::key_pressed(GLFW_KEY_END))
    return k_page_order.back();
  return std::nullopt;
}

// Indexes 0 to 5 of the page order make the first row and 6 to 11 the second, so the order must
// hold at least 12 pages. The row with the shown page goes next to the page frame, the other one
// above it. Gives the page chosen by mouse or keys, if there is one.
std::optional<PageId> classic_tabs(ImDrawList& painter, PageId shown, float x, float y) {
  const bool front_a = in_first_row(shown);
  std::array<std::vector<TabPlace>, 2> rows;
  for (std::size_t r = 0; r < 2; ++r) {
    std::array<float, 6> widths{};
    for (std::size_t i = 0; i < 6; ++i)
      widths[i] = winui::layout_text(winui::dialog_font(), i18n::tr(page_of(k_page_order[r * 6 + i]).title));
    rows[r] = layout_tab_row(widths, 8, 419);
  }
  std::optional<PageId> chosen;
  const auto draw_row = [&](std::size_t r, float top, float baseline) {
    for (std::size_t i = 0; i < 6; ++i) {
      const Page& page = page_of(k_page_order[r * 6 + i]);
      // Left out here because the selected tab is drawn after the page frame; drawn earlier, its
      // enlarged edges would be painted over by its neighbours and the frame.
      if (page.id == shown)
        continue;
      if (auto picked = classic_tab(painter, page, rows[r][i], false, x, y, top, baseline))
        chosen = picked;
    }
  };
  draw_row(front_a ? 1 : 0, 9, 22);
  draw_row(front_a ? 0 : 1, 27, 40);
  // The page frame, with its shadow.
  winui::fill_rect(painter, on_screen({x + 6, y + 45, x + 421, y + 468}),
                   winui::colour(theme::Role::tab_page));
  const theme::Color line = winui::colour(theme::Role::header_line);
  const Rect frame = on_screen({x + 6, y + 45, x + 421, y + 468});
  winui::audit_box(painter, frame);
  painter.AddRect({frame.left, frame.top}, {frame.right, frame.bottom}, winui::to_imgui(line));
  winui::fill_rect(painter, on_screen({x + 422, y + 45, x + 423, y + 469}), winui::colour(theme::Role::tab));
  winui::fill_rect(painter, on_screen({x + 6, y + 469, x + 423, y + 470}), winui::colour(theme::Role::tab));
  const std::size_t at = order_index(shown);
  // Turns the place in the order back into row and column: index 8 is row 1, column 2.
  const std::size_t r = at / 6;
  // A click on another tab in the same frame wins over the selected tab's keys.
  if (auto keyed = classic_tab(painter, page_of(shown), rows[r][at % 6], true, x, y, 25, 38);
      keyed && !chosen)
    chosen = keyed;
  return chosen;
}

// The buttons' width for a label: the widget set's, kept within limits.
float footer_width(std::string_view english, float least) {
  // The limit of 170 keeps a long translation from pushing Help out of the footer. std::clamp
  // needs least to be no more than 170; the callers pass 96 and 84.
  return std::clamp(winui::text_width(english, least), least, 170.0F);
}

// The category editor the Save to page opened: it edits the working copy.
void show_page_category_editor(app::App& app, OptionsState& state, dialogs::DialogWindows& windows) {
  if (!state.category_editor)
    return;
  dialogs::CategoryEditorState& editor = *state.category_editor;
  // The picked folder is taken before the window is drawn, so the field shows it in this same
  // frame.
  if (auto folder = app::take_picked_path(app, dialogs::k_category_folder_picker))
    editor.edit.folder = folder->string();
  // An empty category means a new one is being added. The title and the own label follow from
  // that.
  const std::optional<model::Category> category = editor.edit.category;
  const dialogs::CategoryEditorView view{.locked = categories::is_locked(category),
                                         .own_label =
                                             category ? model::category_label(*category) : std::string(),
                                         .labels = categories::category_labels(),
                                         .picking = app.pickers.holds(dialogs::k_category_folder_picker)};
  const dialogs::DialogWindowSpec spec{.name = "options-category-edit",
                                       .title = category ? "Category properties" : "Add category",
                                       .size = dialogs::k_category_edit_size,
                                       .escape = dialogs::EscapeKey::close,
                                       .enter = dialogs::EnterKey::default_button};
  const dialogs::CategoryEditorAnswer answer =
      dialogs::show_dialog_window(windows, spec, [&](float width, float x, float y) {
        return dialogs::category_editor_ui(editor, view, width, x, y);
      });
  if (answer.browse) {
    app::start_picker(app, dialogs::k_category_folder_picker,
                      app::folder_request(std::string(i18n::tr("Category folder")), editor.edit.folder),
                      app::StartFolder::only_existing);
  }
  if (answer.is_none())
    return;
  dialogs::reset_window_state(spec.name);
  // The result is worked out before the reset, because editor refers to the object inside
  // state.category_editor and must not be used after it.
  const categories::CategoryEditResult result = categories::edit_result(editor.edit);
  state.category_editor.reset();
  if (answer.kind != dialogs::CategoryEditorAnswer::Kind::ok)
    return;
  // Changes state.working, not app.settings, so the edited category still depends on OK in the
  // options window.
  show_edited_category(state, categories::apply_edit(state.working, result, app.downloads_dir),
                       app.downloads_dir);
}

// The Save to page's restore question.
void show_page_question(app::App& app, OptionsState& state, dialogs::DialogWindows& windows) {
  if (!state.question)
    return;
  // A copy, so that nothing here depends on state.question after it is reset below.
  const OptionsQuestion asked = *state.question;
  const dialogs::DialogWindowSpec spec{.name = "options-question",
                                       .title = asked.title,
                                       .size = {420, 150},
                                       .escape = dialogs::EscapeKey::close,
                                       .enter = dialogs::EnterKey::default_button};
  const dialogs::DialogAnswer answer =
      dialogs::show_dialog_window(windows, spec, [&](float width, float x, float y) {
        ImDrawList& painter = *ImGui::GetWindowDrawList();
        const auto mirror =
            winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
        (void)winui::paragraph(painter, x + 16, y + 24, asked.text, winui::colour(theme::Role::text), x + 404,
                               13);
        const winui::Response yes = winui::button(on_screen({x + 254, y + 118, x + 327, y + 139}), "Yes",
                                                  winui::ButtonKind::default_, true);
        const winui::Response no = winui::button(on_screen({x + 335, y + 118, x + 408, y + 139}), "No",
                                                 winui::ButtonKind::normal, false);
        if (no.clicked)
          return dialogs::DialogAnswer::dismissed;
        if (yes.clicked)
          return dialogs::DialogAnswer::done;
        return dialogs::DialogAnswer::none;
      });
  if (answer == dialogs::DialogAnswer::none)
    return;
  dialogs::reset_window_state(spec.name);
  state.question.reset();
  // Only Yes restores the categories. No and closing the window just drop the question.
  if (answer == dialogs::DialogAnswer::done)
    restore_builtin_categories(state, app.downloads_dir);
}

} // namespace

const Page& page_of(PageId id) {
  // The table is indexed by the PageId value, so its rows must stand in the order of the enum. A
  // value past its end gives the regional page instead of reading outside the table.
  const auto at = static_cast<std::size_t>(id);
  return at < k_pages.size() ? k_pages[at] : k_pages[static_cast<std::size_t>(PageId::regional)];
}

// The page for a name given from outside the window. "pair" has no row to match: it means the
// remote page, on which show_options_page then starts pairing. Pages without a show name are
// skipped, so an empty name falls through to the general page, as an unknown one does.
PageId page_from_name(std::string_view name) {
  if (name == "pair")
    return PageId::remote;
  for (const Page& page : k_pages)
    if (!page.show_name.empty() && page.show_name == name)
      return page.id;
  return PageId::general;
}

// Moves by step and wraps at both ends. The remainder of a negative step is negative, so count is
// added before the last remainder: with 12 pages, index 0 and step -13 give (0 - 1 + 12) % 12 =
// 11.
PageId next_page(PageId page, int step) {
  const auto count = static_cast<int>(k_page_order.size());
  const int at = (static_cast<int>(order_index(page)) + step % count + count) % count;
  return k_page_order[static_cast<std::size_t>(at)];
}

// A click wins over the page switch keys; with neither, the shown page stays.
PageId chosen_page(PageId shown, std::optional<PageId> clicked, std::optional<PageId> by_keys) {
  if (clicked)
    return *clicked;
  return by_keys.value_or(shown);
}

// While a sub-window is open nothing closes the options window, not even its own OK button, so the
// sub-window cannot lose the state it edits. Otherwise Escape wins over OK and Enter.
dialogs::DialogAnswer nav_answer(bool sub_window_open, bool ok_clicked, bool enter, bool escape) {
  if (sub_window_open)
    return dialogs::DialogAnswer::none;
  if (escape)
    return dialogs::DialogAnswer::dismissed;
  if (ok_clicked || enter)
    return dialogs::DialogAnswer::done;
  return dialogs::DialogAnswer::none;
}

// Collects what the pages show when the window opens. Most of it is read once here, such as the
// 7-Zip lookup and the browsers found, so later changes outside do not reach an open window by
// this way. Without an engine or its host limits, the list of recent hosts is empty.
OptionsState options_state(const app::App& app) {
  std::vector<RecentHost> recent;
  if (app.engine && app.engine->host_limits())
    for (const hosts::HostEntry& entry : hosts::recent_entries(*app.engine->host_limits()))
      recent.push_back({entry.host, entry.limit});
  OptionsState state = new_state(app.settings, app.downloads_dir, std::move(recent));
  state.remote = app.remote;
  state.remote_failure = app.remote_failure;
  state.seven_zip = extractq::find_7zip();
  state.portable = ipc::portable_data_dir().has_value();
  state.cookie_browsers = tools::cookie_browsers_present();
  std::vector<std::string> reported;
  for (auto& [browser, text] : browsers::read_extension_seen(ipc::data_dir()))
    reported.push_back(std::move(browser));
  state.cookie_browser = first_cookie_browser(state.cookie_browsers, state.working.video_cookies, reported);
  return state;
}

// Returns true when the command is this window's, even if no new window was made. An open window
// keeps its state and unsaved edits and is only raised, where a raise hook is set.
bool open_options(app::App& app, dialogs::Openers& openers, const app::UiCommand& command) {
  if (!command.is<app::command::Options>())
    return false;
  if (openers.states.find<OptionsState>(k_options_name)) {
    if (openers.raise)
      openers.raise(k_options_name);
    return true;
  }
  dialogs::reset_window_state(k_options_name);
  openers.states.open(k_options_name, options_state(app));
  return true;
}

// Goes to the page for a name and, for five of the names, also opens a sub-window or starts
// pairing. The sub-windows are filled from the working copy, not app.settings, so they show edits
// that OK has not applied yet.
void show_options_page(OptionsState& state, std::string_view name) {
  state.page = page_from_name(name);
  const settings::Settings& w = state.working;
  if (name == "panels")
    state.sub_window = PanelsWindow{w.video_panel_sites, w.video_panel};
  else if (name == "keys")
    state.sub_window = KeysWindow{w.capture_opened};
  else if (name == "test")
    state.sub_window = test_window(state.working);
  else if (name == "account")
    state.sub_window = AccountWindow{};
  else if (name == "pair")
    start_pairing(state);
}

// Draws one frame of the window's content and gives its answer. Keys are read first, then chooser,
// page and footer are drawn; the page change, the focus move and the answer come last, since they
// depend on what the drawn controls reported.
dialogs::DialogAnswer options_nav_ui(OptionsState& state, const PageContext& context, float width, float x,
                                     float y) {
  // Read before the pages' fields run: Enter answers OK wherever the focus
  // is.
  const bool enter = winui::enter_pressed();
  const std::optional<std::size_t> keyed =
      winui::tab_switch_keys(k_page_order.size(), order_index(state.page));
  std::optional<PageId> by_keys;
  if (keyed)
    by_keys.emplace(k_page_order[*keyed]);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const Page& page = page_of(state.page);
  std::optional<PageId> clicked;
  winui::Response ok;
  winui::Response help;
  if (context.sidebar) {
    clicked = sidebar(painter, state.page, x, y);
    // The footer first: a page's lowest row may reach into it.
    winui::fill_rect(painter, on_screen({x + 196, y + 440, x + 626, y + 494}),
                     winui::colour(theme::Role::header));
    winui::fill_rect(painter, on_screen({x + 196, y + 440, x + 626, y + 441}),
                     winui::colour(theme::Role::list_frame));
    winui::audit_box(painter, on_screen({x + 196, y + 440, x + 626, y + 494}));
    // Pages are laid out for the classic window, so the sidebar layout shifts their origin. The
    // header icon, at (21, 54) in the page, lands at (217, 20) here.
    page.draw(state, context, x + 196, y - 34);
    // The buttons are placed from the right: OK ends at 608 and Help ends 10 points before OK
    // starts. With an OK of 96 points, OK spans 512 to 608 and Help ends at 502.
    const float ok_w = footer_width("OK", 96);
    const float help_w = footer_width("Help", 84);
    ok = winui::button(on_screen({x + 608 - ok_w, y + 450, x + 608, y + 484}), "OK",
                       winui::ButtonKind::default_, true);
    help = winui::button(on_screen({x + 598 - ok_w - help_w, y + 450, x + 598 - ok_w, y + 484}), "Help",
                         winui::ButtonKind::normal, false);
  } else {
    clicked = classic_tabs(painter, state.page, x, y);
    page.draw(state, context, x, y);
    ok = winui::button(on_screen({x + 269, y + 477, x + 342, y + 498}), "OK", winui::ButtonKind::default_,
                       true);
    help = winui::button(on_screen({x + 350, y + 477, x + 423, y + 498}), "Help", winui::ButtonKind::normal,
                         false);
  }
  if (help.clicked)
    context.then([](app::App& model) {
      help::open_link(model.hooks, help::help_page_address("options.md", i18n::current_language_code()));
    });
  const PageId shown = state.page;
  // The switch comes after drawing, so the new page first appears in the next frame. The old page
  // is kept in shown for the focus test below.
  state.page = chosen_page(state.page, clicked, by_keys);
  // The keyboard stays on the page chooser: when the shown page's tab or
  // item had the focus, the new page's takes it, so that the next arrow key
  // goes on and Space does not choose the page that was left.
  const auto chooser = context.sidebar ? nav_id : tab_id;
  if (state.page != shown && ImGui::GetCurrentContext()->NavId == chooser(shown))
    ImGui::SetFocusID(chooser(state.page), ImGui::GetCurrentWindow());
  // Escape closes the window as Cancel, but not from under a window of its
  // own.
  const bool sub_open = sub_window_open(state);
  if (sub_open)
    winui::claim_key(ImGui::GetIO().KeyMap[ImGuiKey_Escape]);
  // An open drop-down's Enter chose in it.
  const bool enter_for_ok = enter && !winui::enter_taken_by_button() && !row_list_took_enter() &&
                            !winui::key_claimed(ImGui::GetIO().KeyMap[ImGuiKey_Enter]);
  // Escape is passed as false because show_options gives it to the window spec, which closes the
  // window by itself.
  return nav_answer(sub_open, ok.clicked, enter_for_ok, false);
}

// Puts the working copy into effect. The merge takes three sides, the settings now, the snapshot
// and the edited copy, because app.settings may have changed while the window was open.
void apply_options(app::App& app, const OptionsState& state) {
  const settings::Settings edited = edited_settings(state);
  std::optional<settings::Settings> merged =
      settings::merge_edits_checked(app.settings, state.snapshot, edited);
  if (!merged) {
    // What was changed elsewhere cannot be kept: the window's copy is
    // applied whole, so that OK always applies the user's changes.
    log::logger("tolvane::app")
        ->warn("options: the merged settings did not read back; the window's copy applied");
    merged = settings::merge_edits(app.settings, state.snapshot, edited);
  }
  // Compared before app.settings is replaced below; afterwards both sides would be equal.
  const bool startup_changed = merged->launch_on_startup != app.settings.launch_on_startup;
  // Must come before the move in the next line, which leaves merged without its contents.
  settings::publish_category_tables(*merged);
  app.settings = std::move(*merged);
  regional::set_format(app.settings.regional);
  // In portable mode the setting is stored, but the autostart hook is not called.
  if (startup_changed && !state.portable) {
    log::logger("tolvane::app")->info("options: start with the computer {}", app.settings.launch_on_startup);
    if (app.hooks.set_autostart)
      app.hooks.set_autostart(app.settings.launch_on_startup);
  }
  // These depend on the settings just stored, so they run after the assignment; the flag marks the
  // download list for a refresh.
  app::fetch_proxy_script(app);
  app::apply_speed_limits(app);
  app.list_dirty = true;
}

// app.settings was never edited by the window, so only the published category tables are set back
// to it. The working copy goes away with the state.
void cancel_options(app::App& app) {
  settings::publish_category_tables(app.settings);
}

// One frame of the window; does nothing while no options state is open. Picker answers come in
// first, so that the page drawn next already shows them, then the windows are drawn, the queued
// work runs and the answer is handled.
void show_options(app::App& app, dialogs::DialogWindows& windows, dialogs::DialogStates& states) {
  auto* state = states.find<OptionsState>(k_options_name);
  if (!state)
    return;
  if (auto folder = app::take_picked_path(app, k_category_folder_picker_id))
    state->folder_text = folder_text(*folder);
  // The picker's id contains the row, "sound-2" for row 2, so a file chosen for one sound cannot
  // land in another. The test against 4 comes before the row is used as an index.
  if (auto* sounds = &state->working.sounds; state->sounds_list.selected && *state->sounds_list.selected < 4)
    if (auto file = app::take_picked_path(app, fmt::format("sound-{}", *state->sounds_list.selected)))
      (*sounds)[*state->sounds_list.selected] = {true, file->string()};
  if (auto folder = app::take_picked_path(app, "options-cookie-profile"))
    state->working.video_cookies_profile = folder->string();
  for (RowListState* list : state->row_lists())
    list->assistive = app.assistive_tech;
  // Work the pages put off until drawing is over. It must outlive context, which holds a pointer
  // to it.
  std::vector<std::function<void(app::App&)>> later;
  const PageContext context{
      .app = app, .downloads_dir = app.downloads_dir, .sidebar = theme::is_oressa(), .later = &later};
  const ImVec2 size = context.sidebar ? k_sidebar_size : k_classic_size;
  // Enter is not set here because options_nav_ui decides it: a button, a list or an open drop-down
  // may have used the key first.
  const dialogs::DialogWindowSpec spec{
      .name = k_options_name, .title = k_options_title, .size = size, .escape = dialogs::EscapeKey::close};
  const dialogs::DialogAnswer answer =
      dialogs::show_dialog_window(windows, spec, [&](float width, float x, float y) {
        return options_nav_ui(*state, context, width, x, y);
      });
  options_host(*state, context, windows);
  show_page_category_editor(app, *state, windows);
  show_page_question(app, *state, windows);
  // Runs before the answer is handled, so work queued in the same frame as OK or Cancel is still
  // done while the state exists.
  for (auto& work : later)
    work(app);
  if (answer == dialogs::DialogAnswer::done) {
    apply_options(app, *state);
  } else if (answer == dialogs::DialogAnswer::dismissed) {
    cancel_options(app);
  } else {
    return;
  }
  // The server runs the settings' configuration again: the new one after
  // OK, the one before after Cancel (the application's pass applies it).
  if (app::RemoteControl* control = remote_of(*state))
    control->hold(std::nullopt);
  // Last, because state points to the object being closed and must not be read after this.
  states.close(k_options_name);
}

} // namespace tov::options
