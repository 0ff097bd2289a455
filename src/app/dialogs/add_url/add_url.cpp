/*
 * Runs the window that takes one address with an optional login, and opens the window an address
 * goes on to. open_add_url stores a fresh state; show_add_url draws it through one shared body,
 * which gets the places of its controls from a classic or a design Layout. An accepted address
 * leaves as an answer on the states' queue, so drawing the window opens nothing itself. Routing is
 * a separate path: route_added_address asks for the next step and open_after_address opens the
 * matching window.
 */
#include "app/dialogs/add_url/add_url.hpp"

#include <algorithm>

#include "app/core/actions/address_intake.hpp"
#include "app/core/video/video_windows.hpp"
#include "app/dialogs/add_url/model.hpp"
#include "app/dialogs/file_info/intake.hpp"
#include "app/dialogs/gallery/gallery.hpp"
#include "app/dialogs/video/video.hpp"
#include "app/host/fonts.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/history_combo.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;
using winui::Rect;

// Where one look puts the controls, in points from the box's corner.
struct Layout {
  // Also picks the label font and whether a strip is painted behind the error.
  bool design = false;
  ImVec2 size;
  ImVec2 address_label;
  Rect address;
  ImVec2 check;
  // The frame round the login fields; only the classic look has one.
  std::optional<Rect> group;
  ImVec2 login_label;
  Rect login;
  ImVec2 password_label;
  Rect password;
  // The band behind the buttons; only the design look has one.
  std::optional<Rect> footer;
  Rect ok;
  Rect cancel;
  ImVec2 error;
  // The x at which the error line must end, counted from the box's left edge like the other
  // places.
  float error_limit = 0;
};

Layout classic_layout() {
  return {.design = false,
          .size = k_add_url_size,
          .address_label = {12, 25},
          .address = {68, 11, 464, 32},
          .check = {20, 39},
          .group = Rect{11, 45, 464, 85},
          .login_label = {84, 69},
          .login = {116, 55, 233, 78},
          .password_label = {289, 69},
          .password = {342, 55, 455, 78},
          .footer = std::nullopt,
          .ok = {475, 12, 554, 31},
          .cancel = {475, 40, 554, 61},
          .error = {140, 49},
          .error_limit = 465};
}

// The buttons grow with their translated captions, from 96 to 180 points, and are laid out from
// the right edge at 540. With both at 96, OK spans 444 to 540, Cancel 338 to 434, and the error
// ends at 326, 12 points before Cancel. With both at 180 the error still has 22 to 158.
Layout design_layout() {
  const float ok_w = std::clamp(winui::text_width("OK", 96), 96.0F, 180.0F);
  const float cancel_w = std::clamp(winui::text_width("Cancel", 96), 96.0F, 180.0F);
  return {.design = true,
          .size = k_add_url_design_size,
          .address_label = {22, 30},
          .address = {20, 40, 540, 78},
          .check = {20, 92},
          .group = std::nullopt,
          .login_label = {22, 132},
          .login = {20, 140, 274, 176},
          .password_label = {288, 132},
          .password = {286, 140, 540, 176},
          .footer = Rect{0, 190, 560, 236},
          .ok = {540 - ok_w, 200, 540, 234},
          .cancel = {530 - ok_w - cancel_w, 200, 530 - ok_w, 234},
          .error = {22, 220},
          .error_limit = 518 - ok_w - cancel_w};
}

// Moves a layout rectangle to the box's corner and then through on_screen. The label and check box
// places are plain points and do not pass through here.
Rect at(Rect r, float x, float y) {
  return on_screen({x + r.left, y + r.top, x + r.right, y + r.bottom});
}

// enabled changes only the ink; the field beside the label gets its own flag.
void label(ImDrawList& painter, const Layout& layout, float x, float y, ImVec2 place,
           std::string_view english, bool enabled) {
  const theme::Color ink = winui::colour(enabled ? theme::Role::text : theme::Role::text_disabled);
  if (layout.design)
    winui::paint_text(painter, winui::Font{"tahoma-bold", 12}, x + place.x, y + place.y, i18n::tr(english),
                      ink);
  else
    winui::caption(painter, x + place.x, y + place.y, i18n::tr(english), ink);
}

// The history position of the address: the first entry equal to it trimmed.
std::optional<std::size_t> history_position(const AddUrlState& state) {
  // Only the typed text is trimmed; the entries are compared as stored.
  const std::string_view typed = text::trim(state.address);
  for (std::size_t i = 0; i < state.history.size(); ++i)
    if (state.history[i] == typed)
      return i;
  return std::nullopt;
}

// Draws one frame and reads its input in the same pass, so the order of the steps matters: later
// controls paint over earlier ones and see the state those have just changed. The answer is none
// until Cancel or an accepted OK.
AddUrlAnswer body(const Layout& layout, AddUrlState& state, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Held in a named local so that it lasts to the end of the body; a temporary would be gone after
  // this statement.
  const auto mirror =
      winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + layout.size.x);
  // Painted first, so that the buttons and the error line lie on top of the band.
  if (layout.footer) {
    const Rect band = at(*layout.footer, x, y);
    winui::fill_rect(painter, band, winui::colour(theme::Role::plane));
    winui::fill_rect(painter, {band.left, band.top, band.right, band.top + 1},
                     winui::colour(theme::Role::group_line));
  }
  label(painter, layout, x, y, layout.address_label, "Address", true);
  const Rect address = at(layout.address, x, y);
  const winui::EditResponse edit = winui::combo_edit(address, state.address);
  // Once per state, or the address would take the focus back from the login fields in every frame.
  if (!state.focus_given) {
    winui::focus_editor(edit.id);
    state.focus_given = true;
  }
  if (edit.changed)
    state.error.reset();
  const winui::Response arrow = winui::combo_arrow_button(address, "add-url", state.history_open);
  if (arrow.clicked || winui::open_key_pressed(edit))
    state.history_open = !state.history_open;
  winui::keep_combo_keys(edit, state.history_open);
  // Taken after the toggle but before history_combo gets the flag, so a frame in which the list
  // closes still counts as open when Enter and Escape are claimed below.
  const bool list_was_open = state.history_open;
  // A closed list lets the arrow keys step through the history in place, an open one offers its
  // entries to pick. Only one branch runs in a frame, so a key cannot do both.
  if (!state.history_open) {
    if (auto step = winui::list_arrow_keys(edit, state.history.size(), history_position(state))) {
      state.address = state.history[*step];
      // The editor gets the text as well as state.address, so that the two agree.
      winui::set_editor_text(edit.id, state.address);
      // edit.changed was read before this replacement, so the old error has to be cleared here
      // too.
      state.error.reset();
    }
  } else if (auto chosen = winui::history_combo("add-url-history", address, state.history,
                                                i18n::tr("No addresses yet"), state.history_open)) {
    state.address = state.history[*chosen];
    winui::set_editor_text(edit.id, state.address);
    state.error.reset();
  }

  // The span covers the check box and its caption, which sit across the frame's top edge: from 18
  // to 40 plus the caption's width, with the check box at 20.
  if (layout.group)
    winui::group_frame(painter, at(*layout.group, x, y),
                       std::pair{x + layout.check.x - 2,
                                 x + layout.check.x + 20 + winui::text_width("Use authorization", 100)});
  (void)winui::check_box(x + layout.check.x, y + layout.check.y, state.use_authorization,
                         i18n::tr("Use authorization"), true);
  // Read after the check box, so that the fields follow its state in this same frame. Text in them
  // stays in the state while they are off.
  const bool auth = state.use_authorization;
  label(painter, layout, x, y, layout.login_label, "Login", auth);
  (void)winui::text_field(at(layout.login, x, y), state.login, auth, false);
  label(painter, layout, x, y, layout.password_label, "Password", auth);
  (void)winui::text_field(at(layout.password, x, y), state.password, auth, true);

  const winui::Response ok = winui::button(at(layout.ok, x, y), "OK", winui::ButtonKind::default_, true);
  const winui::Response cancel =
      winui::button(at(layout.cancel, x, y), "Cancel", winui::ButtonKind::normal, false);
  if (state.error) {
    // The classic error line crosses the group frame, so a strip in the window's colour goes under
    // it first. It reaches 3 points past the text on both sides: a message 100 wide at 140 gets
    // 137 to 243. The cap of 325 is the room from 140 to the limit at 465.
    if (!layout.design) {
      // The line stands clear of the group frame's top edge.
      const float shown = std::min(winui::layout_text(winui::dialog_font(), *state.error), 325.0F);
      winui::fill_rect(painter, on_screen({x + 137, y + 52, x + 143 + shown, y + 53}),
                       winui::colour(theme::Role::window));
    }
    (void)winui::label_fit_tip(painter, x + layout.error.x, y + layout.error.y, *state.error,
                               winui::colour(theme::Role::error), x + layout.error_limit, "add-url-error");
  }

  // Tested before OK, so Cancel wins if both report a click in one frame.
  if (cancel.clicked)
    return {AddUrlAnswer::Kind::cancel, std::nullopt, std::nullopt};
  // While the history is open, Enter and Escape are its own.
  if (list_was_open) {
    const ImGuiIO& io = ImGui::GetIO();
    winui::claim_key(io.KeyMap[ImGuiKey_Escape]);
    winui::claim_key(io.KeyMap[ImGuiKey_Enter]);
  }
  if (!ok.clicked)
    return {};
  auto accepted = addurl::accepted_address(state.address);
  if (!accepted) {
    // The error line has been passed already, so the message shows from the next frame and stays
    // until the address changes.
    state.error = std::string(i18n::tr("Invalid address"));
    return {};
  }
  AddUrlAnswer answer{AddUrlAnswer::Kind::ok, std::move(*accepted), std::nullopt};
  // The check box alone decides: with it on, empty fields still make a Login; with it off, typed
  // ones are left out.
  if (state.use_authorization)
    answer.login = app::Login{state.login, state.password};
  return answer;
}

} // namespace

bool open_add_url(app::App& app, Openers& openers, const app::UiCommand& command) {
  if (!command.is<app::command::AddUrl>())
    return false;
  // Asked again while open, the window starts afresh.
  openers.states.close(k_add_url_name);
  reset_window_state(k_add_url_name);
  // The new state is made from the clipboard and the stored history, so text typed in the earlier
  // window is not carried over.
  openers.states.open(k_add_url_name, address_from_clipboard(app.settings.url_history));
  if (openers.raise)
    openers.raise(k_add_url_name);
  return true;
}

AddUrlAnswer add_url_ui(AddUrlState& state, float x, float y) {
  return body(classic_layout(), state, x, y);
}

AddUrlAnswer add_url_design_ui(AddUrlState& state, float x, float y) {
  return body(design_layout(), state, x, y);
}

// The window shows nothing of the application: its host reads none of it.
void show_add_url(HostView, DialogWindows& windows, DialogStates& states) {
  AddUrlState* state = states.find<AddUrlState>(k_add_url_name);
  if (!state)
    return;
  // Read on every call, so a change of theme switches the look of an open window while its state
  // stays.
  const bool design = theme::is_oressa();
  AddUrlAnswer answer =
      show_dialog_window(windows, add_url_window(design), [state, design](float, float x, float y) {
        return design ? add_url_design_ui(*state, x, y) : add_url_ui(*state, x, y);
      });
  if (answer.is_none())
    return;
  // The answer owns its address and login, so the state can go before they are queued.
  states.close(k_add_url_name);
  if (answer.kind != AddUrlAnswer::Kind::ok || !answer.address)
    return;
  states.answers().queue.push(app::AddAddressAnswer{std::move(*answer.address), std::move(answer.login)});
}

// Tries the kinds of next step in turn and moves the address out of the one that matches. A step
// of another kind opens nothing.
void open_after_address(app::App& app, DialogStates& states, app::AddressNext next) {
  if (auto* typed = std::get_if<app::TypedAddress>(&next)) {
    take_typed_address(app, states, std::move(typed->address), std::move(typed->login));
  } else if (auto* video_page = std::get_if<app::VideoPage>(&next)) {
    // Only the page address is filled in; the rest of the envelope keeps its defaults.
    ipc::Envelope page;
    page.video_page = std::move(video_page->address);
    video::open_video_page(app, states, page);
  } else if (auto* gallery_page = std::get_if<app::GalleryPage>(&next)) {
    gallery::open_gallery_window(states, app::first_gallery_window(app, gallery_page->address));
  }
}

// route_address makes the decision and this only opens its result, so a route that needs no window
// ends here.
void route_added_address(app::App& app, DialogStates& states, url::Url address,
                         std::optional<app::Login> login) {
  open_after_address(app, states, app::route_address(app, std::move(address), std::move(login)));
}

} // namespace tov::dialogs
