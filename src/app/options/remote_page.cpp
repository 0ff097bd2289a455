/*
 * Draws the remote control settings and the live state of the server side by side. Edits go to the
 * working copy and wait for OK, and the status line compares them with the snapshot taken at
 * opening to say so. Pairing and removing a device are the exceptions: they act on the running
 * server at once. The server is looked up anew in each frame and may be absent, in which case the
 * settings still work and the device list is empty.
 */
#include "app/options/remote_page.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "app/options/pages.hpp"
#include "app/options/pair_window.hpp"
#include "app/options/proxy_page.hpp"
#include "app/options/remote_model.hpp"
#include "app/options/row_list.hpp"
#include "app/options/widgets.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/number_field.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"

namespace tov::options {
namespace {

using winui::on_screen;

} // namespace

// The cast gives null both for an empty handle and for one that holds another type, so callers
// have to test the result.
app::RemoteControl* remote_of(const OptionsState& state) {
  return dynamic_cast<app::RemoteControl*>(state.remote.get());
}

// Text that is no port stands for the snapshot's port, so a half-typed number does not by itself
// count as a change.
remote::RemoteConfig edited_remote_config(const OptionsState& state) {
  return edited_remote_config(state.working, state.remote_port_text, state.snapshot.remote_port);
}

void start_pairing(OptionsState& state) {
  app::RemoteControl* control = remote_of(state);
  if (!control)
    return;
  // Held until OK or Cancel, so that the application's pass, which applies
  // the settings' configuration, does not put the old one back meanwhile;
  // then the settings' own runs again.
  control->hold(edited_remote_config(state));
  // The order matters: the configuration is in force before the code is made, and the window opens
  // last, when there is a code to show.
  control->apply(edited_remote_config(state));
  (void)control->new_pairing_code();
  state.sub_window = PairWindow{};
}

void remote_page(OptionsState& state, const PageContext&, float x, float y) {
  settings::Settings& w = state.working;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const theme::Color ink = winui::colour(theme::Role::text);
  // Has to run before the choices are built, as state.adapters is dereferenced there and may be
  // unset until now.
  refresh_adapters(state, std::chrono::steady_clock::now());
  app::RemoteControl* control = remote_of(state);

  const float size = winui::size(theme::Size::font_dialog);
  const float title_x = 406 - winui::layout_text(winui::Font{"tahoma-bold", size}, "Remote control");
  page_header(painter, x, y, page_of(PageId::remote).icon, "Remote control", true, title_x, 61, 406);
  (void)check(x + 21, y + 92, w.remote_on, "Let phones and computers on the local network control TOV", true);
  const theme::Color when_on = winui::colour(w.remote_on ? theme::Role::text : theme::Role::text_disabled);
  winui::caption(painter, x + 21, y + 131, i18n::tr("Listen on:"), when_on);
  const std::vector<ListenChoice> choices = listen_choices(*state.adapters, w.remote_listen);
  // These views point into the strings of choices, which must therefore stay alive and unchanged
  // until the drop-down is drawn.
  std::vector<std::string_view> labels;
  for (const auto& choice : choices)
    labels.push_back(choice.label);
  if (const auto picked =
          winui::combo_box(on_screen({x + 130, y + 118, x + 408, y + 139}), labels,
                           listen_choice_index(choices, w.remote_listen), w.remote_on, "opt-remote-at"))
    w.remote_listen = choices[*picked].value;
  winui::caption(painter, x + 21, y + 159, i18n::tr("Port:"), when_on);
  (void)winui::spin_box(on_screen({x + 130, y + 146, x + 210, y + 167}), state.remote_port_text, 1024, 65535,
                        w.remote_on, "opt-remote-port");

  // The user compares the certificate's fingerprint with the phone's: it
  // shows whole, on as many lines as it takes, and the status box grows by
  // them, the device list below giving up the room.
  std::optional<std::string> fingerprint;
  if (control)
    fingerprint = control->server().fingerprint();
  const std::string certificate = fingerprint ? certificate_line(*fingerprint) : std::string();
  const float step = 13;
  // 370 points is the width from x + 30 to x + 400 in which the paragraph is drawn further down.
  // The two must stay equal, or the box would grow by a different number of lines than the text
  // takes.
  const auto certificate_lines = fingerprint ? winui::wrap_words(certificate, 370).size() : 1;
  // A fingerprint on three lines gives 26 points: the status box becomes 122 high and the device
  // list starts at y + 328, its bottom staying at y + 390.
  const float extra = static_cast<float>(std::max<std::size_t>(certificate_lines, 1) - 1) * step;
  group_box(painter, x, y, 16, 178, 392, 96 + extra, "Status");
  const remote::RemoteConfig running = app::remote_config(state.snapshot);
  // Whole configurations are compared, so putting an edited value back to what it was ends the
  // waiting state.
  const bool changes_wait = edited_remote_config(state) != running;
  const remote::RemoteStatus status =
      app::remote_status(control, state.remote_failure, state.snapshot.remote_on);
  const RemoteStatusLine line = remote_status_line(changes_wait, &status);
  // A reason the server could not start takes the lines it needs, above
  // the certificate's place (an address shows only while it listens).
  (void)winui::sentence_lines(painter, x + 30, y + 207, line.text,
                              winui::colour(line.muted ? theme::Role::text_muted : theme::Role::text),
                              x + 400, step, 3, "opt-remote-state");
  if (control) {
    const std::vector<std::string> urls = control->server().urls();
    // While changes wait, the address is left out: it belongs to the configuration that OK will
    // replace.
    if (!changes_wait && !urls.empty())
      (void)winui::readonly_box_a(on_screen({x + 30, y + 215, x + 394, y + 236}), urls.front(), true,
                                  {"opt-remote-address"});
    if (fingerprint)
      (void)winui::paragraph(painter, x + 30, y + 260, certificate, ink, x + 400, step);
  }

  winui::caption(painter, x + 21, y + 296 + extra, i18n::tr("Paired devices:"), ink);
  const std::vector<remote::Device> devices =
      control ? control->server().devices() : std::vector<remote::Device>{};
  // One row for each device in the same order, so a selected row number is also an index into
  // devices.
  std::vector<Row> rows;
  for (const remote::Device& device : devices)
    rows.push_back({device.name, local_date_time_text(std::int64_t(device.added)),
                    local_date_time_text(std::int64_t(device.seen))});
  const RowListColumn columns[] = {{"Device", 120}, {"Paired", 256}, {"Last seen", 392}};
  const RowListEvents events = row_list(x, {x + 16, y + 302 + extra, x + 408, y + 390}, columns, rows,
                                        state.devices_list, false, "opt-remote-devices");
  // Tested after the list has handled its input, so it sees this frame's selection, and against
  // this frame's devices, as a kept selection may lie past the end of a list that became shorter.
  const bool on_device = state.devices_list.selected && *state.devices_list.selected < devices.size();

  const winui::Rect pair_rect = on_screen({x + 16, y + 398, x + 146, y + 419});
  const winui::Response pair =
      winui::button(pair_rect, "Pair a device...",
                    w.remote_on ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false);
  if (!w.remote_on && hovered(pair_rect))
    winui::text_tooltip(i18n::tr("Turn on the remote control first."));
  const winui::Response remove =
      winui::button(on_screen({x + 154, y + 398, x + 244, y + 419}), "Remove",
                    on_device ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false);
  if (pair.clicked && w.remote_on)
    start_pairing(state);
  // The button and the Delete key in the list take the same path.
  if (on_device && (remove.clicked || events.delete_requested)) {
    // At once, not at OK: the device loses its access whatever follows.
    if (control)
      control->server().forget(devices[*state.devices_list.selected].id);
    // Without this the next device would move up into the selected position, and a second press
    // would remove that one too.
    state.devices_list.selected.reset();
  }
  (void)winui::paragraph(
      painter, x + 21, y + 438,
      i18n::tr("Only paired devices see or change anything. The first time, the phone's "
               "browser warns about TOV's own certificate: its fingerprint is the one above."),
      ink, x + 406, 13);
}

} // namespace tov::options
