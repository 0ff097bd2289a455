/*
 * Runs the pairing window from the server's state to the dialog's answer. show_pair_window opens
 * the dialog, whose body calls pairing_window_frame on each frame; that reads the server's
 * addresses and progress into a PairWindowView, draws it and passes a press of "New code" back to
 * the server. Building the view and drawing it are separate steps, and neither is handed the
 * server. The body answers 0, 1 or 2, which becomes the dialog's answer, and any answer that
 * closes the window also cancels the pairing.
 */
#include "app/options/pair_window.hpp"

#include <fmt/format.h>

#include "app/host/frame_request.hpp"
#include "app/options/qr_image.hpp"
#include "app/options/remote_page.hpp"
#include "app/options/sub_windows.hpp"
#include "app/winui/button.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::options {
namespace {

using winui::on_screen;

// Both are offsets in the body's own coordinates: text wraps before x + 346, with 14 points from
// line to line.
constexpr float k_right = 346;
constexpr float k_pair_line = 14;

// Black modules on a white square, never mirrored: a code read backwards
// is no code.
void draw_qr(ImDrawList& painter, const QrModules& modules, winui::Rect box) {
  const QrPlacement place = qr_placement(modules.size, box.right - box.left);
  const float left = box.left + place.corner_x;
  const float top = box.top + place.corner_y;
  painter.AddRectFilled(ImVec2(left, top), ImVec2(left + place.white_side, top + place.white_side),
                        IM_COL32(255, 255, 255, 255));
  for (int row = 0; row < modules.size; ++row)
    for (int column = 0; column < modules.size; ++column)
      if (modules.at(column, row)) {
        // The 3 leaves a white border three modules wide before the first row and column; with
        // 5-point modules, column 0 starts 15 points inside the white square.
        const float mx = left + float(3 + column) * place.module;
        const float my = top + float(3 + row) * place.module;
        painter.AddRectFilled(ImVec2(mx, my), ImVec2(mx + place.module, my + place.module),
                              IM_COL32(0, 0, 0, 255));
      }
}

} // namespace

std::string grouped_code(std::string_view code) {
  // A code of four characters or fewer stays whole, so no space is left hanging at its end;
  // "12345678" becomes "1234 5678".
  if (code.size() <= 4)
    return std::string(code);
  return fmt::format("{} {}", code.substr(0, 4), code.substr(4));
}

std::string minutes_seconds(std::chrono::seconds left) {
  // A negative time counts as zero. Minutes are not carried into hours: 599 seconds give "9:59"
  // and 3600 give "60:00".
  const auto seconds = std::max<std::int64_t>(0, left.count());
  return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

// The order of the tests decides the kind. Without an address the view keeps its default kind,
// unreachable, and a paired device is looked for before the code, so a success is shown even when
// the code is gone or its time is up.
PairWindowView pair_window_view(const std::vector<std::string>& urls,
                                const remote::PairingProgress& progress) {
  PairWindowView view;
  if (urls.empty())
    return view;
  view.address = urls.front();
  if (progress.paired_name) {
    view.kind = PairWindowView::Kind::paired;
    view.device = *progress.paired_name;
    return view;
  }
  // Zero seconds left already counts as expired, so the waiting view never shows "0:00". Past this
  // test the code is known to be present and can be dereferenced.
  if (!progress.code || progress.left.count() <= 0) {
    view.kind = PairWindowView::Kind::expired;
    view.qr_text = view.address;
    return view;
  }
  view.kind = PairWindowView::Kind::waiting;
  // The QR text carries the code without the space that grouped_code adds for reading.
  view.qr_text = view.address + "#pair=" + *progress.code;
  view.code = grouped_code(*progress.code);
  view.time_left = minutes_seconds(progress.left);
  return view;
}

PairWindowAnswer phone_pairing_ui(const PairWindowView& view, float width, float x, float y) {
  using Kind = PairWindowView::Kind;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Kept in a local variable so that it lasts until the function returns and covers everything
  // drawn below.
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(theme::Role::text);
  const theme::Color muted = winui::colour(theme::Role::text_muted);
  PairWindowAnswer answer;

  switch (view.kind) {
  case Kind::unreachable:
    (void)winui::paragraph(painter, x + 14, y + 30,
                           i18n::tr("TOV can't be reached on the network now: Options → Remote says why."),
                           muted, x + k_right, k_pair_line);
    break;
  // U+2068 and U+2069 isolate the device's name, so a name written in the other direction does not
  // reorder the sentence around it.
  case Kind::paired:
    (void)winui::paragraph(painter, x + 14, y + 30,
                           i18n::format_named(i18n::tr("{device} is paired. It can control TOV now."),
                                              {{"device", "\u2068" + view.device + "\u2069"}}),
                           ink, x + k_right, k_pair_line);
    break;
  case Kind::waiting:
  // An expired code keeps the waiting layout: its QR text is the bare address, which still opens
  // the page, and only the lower part changes.
  case Kind::expired: {
    (void)winui::paragraph(
        painter, x + 14, y + 24,
        i18n::tr("On the phone, scan this code with the camera, or open the address and enter the code."),
        ink, x + k_right, k_pair_line);
    // When the text yields no modules the square is left out, and the address box below still
    // shows where to go. The box passes through on_screen here because draw_qr adds its rectangles
    // to the painter directly.
    if (const auto modules = qr_modules(view.qr_text))
      draw_qr(painter, *modules, on_screen({x + 90, y + 56, x + 270, y + 236}));
    (void)winui::readonly_box_a(on_screen({x + 14, y + 246, x + 346, y + 267}), view.address, true,
                                {"pair-address"});
    if (view.kind == Kind::expired) {
      (void)winui::paragraph(painter, x + 14, y + 300, i18n::tr("This code can't be used any more."), muted,
                             x + k_right, k_pair_line);
      answer.new_code = winui::button(on_screen({x + 14, y + 318, x + 114, y + 339}), "New code",
                                      winui::ButtonKind::normal, false)
                            .clicked;
    } else {
      winui::caption(painter, x + 14, y + 300, i18n::tr("Code:"), ink);
      (void)winui::paint_text(painter, winui::Font{"tahoma-bold", 26}, x + 80, y + 304,
                              i18n::isolate_bidi(i18n::left_to_right_isolate, view.code), ink);
      (void)winui::paragraph(
          painter, x + 14, y + 336,
          i18n::format_named(i18n::tr("Waiting for the device. The code works for {time}."),
                             {{"time", view.time_left}}),
          ink, x + k_right, k_pair_line);
    }
    break;
  }
  }

  // One button serves all kinds, and its meaning follows the view drawn in this frame: "Done"
  // answers 1, "Close" answers 2.
  const bool paired = view.kind == Kind::paired;
  const winui::Response button = winui::button(on_screen({x + 274, y + 387, x + 347, y + 408}),
                                               paired ? "Done" : "Close", winui::ButtonKind::default_, true);
  // Enter ends the window only once the phone is paired.
  if (!paired)
    winui::claim_key(ImGui::GetIO().KeyMap[ImGuiKey_Enter]);
  if (paired && button.clicked)
    answer.answer = 1;
  else if (!paired && button.clicked)
    answer.answer = 2;
  return answer;
}

// The view is taken before drawing, so a new code asked for here first appears when a later frame
// reads the progress again.
PairWindowAnswer pairing_window_frame(remote::Remote& server, float width, float x, float y) {
  const PairWindowView view = pair_window_view(server.urls(), server.pairing_progress());
  const PairWindowAnswer answer = phone_pairing_ui(view, width, x, y);
  if (answer.new_code)
    (void)server.new_pairing_code();
  return answer;
}

Stays show_pair_window(OptionsState& state, PairWindow&, const PageContext&,
                       dialogs::DialogWindows& windows) {
  app::RemoteControl* control = remote_of(state);
  // Without a remote control there is no server to pair with, so the window ends before any dialog
  // is shown.
  if (!control)
    return Stays::no;
  // Asked for again on every frame, so the countdown moves and a pairing shows up even while
  // nobody touches the mouse or keyboard.
  winui::request_frame_within(k_pair_repaint);
  const dialogs::DialogWindowSpec spec{.name = k_pair_window_name,
                                       .title = k_pair_window_title,
                                       .size = k_pair_window_size,
                                       .escape = dialogs::EscapeKey::close,
                                       .enter = dialogs::EnterKey::default_button};
  const dialogs::DialogAnswer answer =
      dialogs::show_dialog_window(windows, spec, [&](float width, float x, float y) {
        // Translates the body's number for the dialog: 1 and 2 close it with different answers,
        // while 0 falls to the default and keeps it open.
        switch (pairing_window_frame(control->server(), width, x, y).answer) {
        case 1:
          return dialogs::DialogAnswer::done;
        case 2:
          return dialogs::DialogAnswer::dismissed;
        default:
          return dialogs::DialogAnswer::none;
        }
      });
  // Every frame that leaves the window open returns here, so the code is not cancelled while it is
  // still on show.
  if (answer == dialogs::DialogAnswer::none)
    return Stays::yes;
  // However it closes (its button, Escape, the close button), the code it
  // showed can no longer pair anything.
  control->server().cancel_pairing();
  dialogs::reset_window_state(spec.name);
  return Stays::no;
}

} // namespace tov::options
