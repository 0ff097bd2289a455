/*
 * Draws the accounts page and the sign-in window, leaving the decisions to rule functions. In each
 * frame the code builds a view from the state, draws it, and passes clicks to functions that
 * change the working settings or the window's state. A sign-in's progress arrives through a shared
 * flow that the window copies once per frame. show_account_window runs the window's body inside
 * the dialog and, once it closes, hands the result to finish_account_window.
 */
#include "app/options/accounts_page.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "app/host/frame_request.hpp"
#include "app/options/pages.hpp"
#include "app/options/row_list.hpp"
#include "app/options/sign_in_starter.hpp"
#include "app/options/sub_windows.hpp"
#include "app/options/widgets.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"

namespace tov::options {
namespace {

using winui::on_screen;

constexpr float k_line = 14;

winui::ButtonKind kind(bool enabled) {
  return enabled ? winui::ButtonKind::normal : winui::ButtonKind::disabled;
}

// The click is dropped when the button is disabled, so callers can take the result as permission
// to act.
bool button(winui::Rect rect, std::string_view english, bool enabled) {
  return winui::button(on_screen(rect), english, kind(enabled), false).clicked && enabled;
}

debrid::Repaint repaint_of(const PageContext& context) {
  // wake is copied, because a worker may call the repaint after the frame and its context are
  // over; an empty wake does nothing.
  return [wake = context.app.wake] {
    if (wake)
      wake();
  };
}

// Workers need the application itself, which a body only reads: they are
// started after the frame, with shared handles only.
SignInStarter after_the_frame(const PageContext& context) {
  SignInStarter start;
  // The outer function holds the context by reference and can be called only while that context
  // lives. The inner one runs later, so it copies the handles and the token instead of referring
  // to anything on the stack.
  start.browser = [&context](debrid::Service service, std::shared_ptr<debrid::SignInShared> flow,
                             std::shared_ptr<std::atomic<bool>> cancel, debrid::Repaint repaint) {
    context.then([=](app::App& app) { app::sign_in_starter(app).browser(service, flow, cancel, repaint); });
  };
  start.token = [&context](debrid::Service service, std::shared_ptr<debrid::SignInShared> flow,
                           std::string token, debrid::Repaint repaint) {
    context.then([=](app::App& app) { app::sign_in_starter(app).token(service, flow, token, repaint); });
  };
  return start;
}

} // namespace

void accounts_page(OptionsState& state, const PageContext&, float x, float y) {
  settings::Settings& w = state.working;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const theme::Color ink = winui::colour(theme::Role::text);
  page_header(painter, x, y, page_of(PageId::accounts).icon, "Debrid service accounts", true, 117, 63, 399);

  // A page state made for this frame: the selection goes in from the list, the actions may change
  // it, and it is copied back below.
  AccountsPageState page{.selected = state.accounts_list.selected, .sub_window = std::nullopt};
  // Built from the selection as it stood before the list takes this frame's input, so the buttons
  // follow a newly picked row one frame later.
  const AccountsPageView view = accounts_page_view(w, page, secrets::sign_in_store());
  std::vector<Row> rows;
  for (const AccountRow& row : view.rows)
    rows.push_back({row.service, row.user, row.state});
  const RowListColumn columns[] = {{"Service", 110}, {"Account", 205}, {"State", 387}};
  const RowListEvents events = row_list(x, {x + 21, y + 93, x + 404, y + 217}, columns, rows,
                                        state.accounts_list, false, "opt-accounts");
  // Read again, since row_list may have changed the selection and the actions must work on the row
  // now chosen.
  page.selected = state.accounts_list.selected;
  PageClicks clicks;
  clicks.add = button({x + 21, y + 225, x + 111, y + 246}, "Add...", true);
  // A delete request comes from the list, not from the button, so it needs its own check that
  // removing is allowed.
  clicks.remove = button({x + 117, y + 225, x + 207, y + 246}, "Remove", view.remove_enabled) ||
                  (view.remove_enabled && events.delete_requested);
  clicks.up = button({x + 213, y + 225, x + 303, y + 246}, "Up", view.up_enabled);
  clicks.down = button({x + 309, y + 225, x + 404, y + 246}, "Down", view.down_enabled);
  page_actions(w, page, clicks);
  state.accounts_list.selected = page.selected;
  if (page.sub_window)
    state.sub_window = AccountWindow{std::move(*page.sub_window)};

  (void)winui::paragraph(painter, x + 21, y + 256,
                         i18n::tr("Experimental: built from the services' public API documentation, not yet "
                                  "confirmed with real accounts."),
                         ink, x + 404, k_line);
  (void)check(x + 21, y + 302, w.debrid_on, "Download supported file-host links through these accounts",
              true);
  const winui::Response torrents = check_lines(
      x + 21, y + 324, w.debrid_torrents,
      "Send torrents and magnet links to the first account instead of to peers", view.torrents_enabled);
  // A two-line label moves the paragraphs below it down by its second line.
  const float d = std::max(0.0F, torrents.rect.height() - 13); // a one-line box is 13 high
  // The line count places the text below: with d at 0 and five lines, it starts at y + 358 + 70 +
  // 6, that is y + 434.
  const int lines = winui::paragraph(
      painter, x + 21, y + 358 + d,
      i18n::tr(
          "A debrid service downloads a file host's link with your own paid account and gives TOV a direct "
          "link. Use only your own account: sharing an account or its links breaks the services' terms and "
          "can get it suspended. Downloads the browser already started stay as they are."),
      ink, x + 404, k_line);
  if (view.where_kept)
    (void)winui::paragraph(painter, x + 21, y + 358 + d + k_line * float(lines) + 6, *view.where_kept, ink,
                           x + 404, k_line);
  if (view.repaint_after)
    winui::request_frame_within(*view.repaint_after);
}

AccountWindowResult debrid_account_ui(AccountWindowState& state, const SignInStarter& start,
                                      const debrid::Repaint& repaint, float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(theme::Role::text);
  // One copy serves the whole frame: a worker may change the shared flow meanwhile, and the view,
  // the code's buttons and OK have to agree on the same state.
  const debrid::SignInState flow = state.flow->copy();
  const AccountWindowView view = account_window_view(state, flow, Clock::now());

  winui::caption(painter, x + 14, y + 26, i18n::tr("Service:"), ink);
  // The order must match the values of settings::DebridService, as the enum is cast to an index
  // here and the picked index back to the enum.
  constexpr std::array<std::string_view, 3> k_services{"Real-Debrid", "AllDebrid", "Premiumize"};
  if (const auto picked =
          winui::combo_box(on_screen({x + 90, y + 12, x + 290, y + 33}), k_services,
                           std::size_t(state.service), view.service_enabled, "opt-account-service"))
    pick_service(state, static_cast<settings::DebridService>(*picked));
  if (button({x + 14, y + 44, x + 234, y + 67}, "Sign in in the browser", view.browser_enabled))
    sign_in_in_browser(state, start, repaint);

  if (view.code) {
    const winui::Font large{"tahoma", winui::size(theme::Size::font_heading)};
    // The code's line stands on the row of its buttons, clear of the
    // sign-in button above, whatever the heading font's height.
    const winui::LaidText laid = winui::layout_text_dir(large, *view.code);
    // Centres the line on the 21-high buttons but not above y + 70: a line height of 21 gives y +
    // 80, 30 gives y + 75, and 45 would give y + 68 and is held at y + 70.
    const float row_top = std::max(y + 80 + std::round((21 - laid.line_height) / 2), y + 70);
    const winui::Rect code = winui::paint_laid(painter, x + 14, row_top + laid.ascent - 1, laid, ink);
    // The buttons follow the code at a gap of 12, starting at x + 200 at the latest: a code 150
    // wide puts them at x + 176, one 200 wide at x + 200.
    float left = std::min(x + 14 + (code.right - code.left) + 12, x + 200);
    const float copy_w = winui::text_width("Copy code", 73);
    if (button({left, y + 80, left + copy_w, y + 101}, "Copy code", true))
      copy_code(flow);
    left += copy_w + 6;
    const float open_w = winui::text_width("Open the page", 73);
    if (button({left, y + 80, left + open_w, y + 101}, "Open the page", true))
      open_code_page(flow);
    (void)winui::paragraph(painter, x + 14, y + 120, view.code_paragraph, ink, x + 406, k_line);
  }

  winui::caption(painter, x + 14, y + 178, view.prompt, ink);
  // The button grows with its text from 106 to 200 and the token field gives up the room: its
  // right edge lies between x + 294 and x + 200.
  const float use_w = std::clamp(winui::text_width("Use the token", 106), 106.0F, 200.0F);
  (void)winui::text_field(on_screen({x + 14, y + 186, x + 406 - use_w - 6, y + 207}), state.token,
                          view.token_enabled, true);
  if (button({x + 406 - use_w, y + 186, x + 406, y + 207}, "Use the token", view.use_token_enabled))
    use_token(state, start, repaint);
  const float find_w = std::clamp(winui::text_width("Find my token", 160), 160.0F, 392.0F);
  if (button({x + 14, y + 212, x + 14 + find_w, y + 233}, "Find my token", true))
    open_page(token_page(state.service));
  (void)winui::label_fit_tip(painter, x + 14, y + 252, view.status,
                             winui::colour(view.status_failed ? theme::Role::text_muted : theme::Role::text),
                             x + 406, "opt-account-state");
  if (view.repaint_after)
    winui::request_frame_within(*view.repaint_after);

  switch (ok_cancel_buttons(x, y, 252, 266, view.ok_enabled)) {
  case OkCancel::ok:
    return press_ok(state, flow);
  case OkCancel::cancel:
    return press_cancel();
  case OkCancel::none:
    break;
  }
  return KeepOpen{};
}

Stays show_account_window(OptionsState& state, AccountWindow& window, const PageContext& context,
                          dialogs::DialogWindows& windows) {
  const dialogs::DialogWindowSpec spec{.name = k_account_window_name,
                                       .title = k_account_window_title,
                                       .size = k_account_window_size,
                                       .escape = dialogs::EscapeKey::close,
                                       .enter = dialogs::EnterKey::default_button};
  const SignInStarter start = after_the_frame(context);
  const debrid::Repaint repaint = repaint_of(context);
  // Kept outside the body's function because the dialog's answer only tells done from dismissed,
  // while finish_account_window needs the full result.
  AccountWindowResult result = KeepOpen{};
  const dialogs::DialogAnswer answer =
      dialogs::show_dialog_window(windows, spec, [&](float width, float x, float y) {
        result = debrid_account_ui(window.state, start, repaint, width, x, y);
        if (std::holds_alternative<Done>(result))
          return dialogs::DialogAnswer::done;
        if (std::holds_alternative<Cancelled>(result))
          return dialogs::DialogAnswer::dismissed;
        return dialogs::DialogAnswer::none;
      });
  if (answer == dialogs::DialogAnswer::none)
    return Stays::yes;
  if (answer != dialogs::DialogAnswer::done)
    result = Cancelled{}; // the close button
  dialogs::reset_window_state(spec.name);
  // The window's state is moved out here, so the caller must not use the window's contents after
  // Stays::no.
  AccountsPageState page{.selected = std::nullopt, .sub_window = std::move(window.state)};
  finish_account_window(state.working, page, std::move(result));
  return Stays::no;
}

} // namespace tov::options
