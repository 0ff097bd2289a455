#pragma once
// "Enter new address to download": one address typed or pasted, with the
// addresses typed before as a drop-down history and an optional login. OK
// (or Enter) takes an address the program downloads or a magnet link and
// hands it on: a magnet link or a .torrent address to the torrent intake,
// any other address to the duplicate check and the new-download window.
// Anything else shows "Invalid address" and the window stays. Two looks
// of the same body: the classic one and the design system's.
//
// Threads: the UI thread, inside the dialog's frame.

#include <optional>
#include <string_view>

#include <imgui.h>

#include "app/core/actions/address_answer.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/engine_settings.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/routine/frame/host_view.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/dialogs/routine/util/first_states.hpp"
#include "base/url.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_add_url_name = "add-url";
inline constexpr std::string_view k_add_url_title = "Enter new address to download";
inline const ImVec2 k_add_url_size{560, 93};
inline const ImVec2 k_add_url_design_size{560, 236};

// The window, in the design look or the classic one.
inline DialogWindowSpec add_url_window(bool design) {
  return {.name = k_add_url_name,
          .title = k_add_url_title,
          .size = design ? k_add_url_design_size : k_add_url_size,
          .on_top = true,
          .escape = EscapeKey::close,
          .enter = EnterKey::default_button};
}

struct AddUrlAnswer {
  enum class Kind : std::uint8_t { none, ok, cancel };
  Kind kind = Kind::none;
  std::optional<url::Url> address; // with ok
  std::optional<app::Login> login; // with ok, when "Use authorization" is on
  bool is_none() const { return kind == Kind::none; }
  static AddUrlAnswer closed(const AddUrlAnswer&) { return {Kind::cancel, std::nullopt, std::nullopt}; }
};

// The AddUrl command opens it afresh with the clipboard's address.
bool open_add_url(app::App& app, Openers& openers, const app::UiCommand& command);

// The bodies, their box's top-left corner at (x, y).
AddUrlAnswer add_url_ui(AddUrlState& state, float x, float y);
AddUrlAnswer add_url_design_ui(AddUrlState& state, float x, float y);

// Draws it while open; an accepted address is the host's answer, which
// core/actions/address_intake.hpp remembers (without its password) and
// routes.
void show_add_url(HostView host, DialogWindows& windows, DialogStates& states);

// The window an accepted address goes on to: a video or gallery page to its
// window, a typed address through the duplicate rule to the new-download
// window.
void open_after_address(app::App& app, DialogStates& states, app::AddressNext next);

// An address routed (address_intake.hpp) and, when a window takes it, that
// window opened.
void route_added_address(app::App& app, DialogStates& states, url::Url address,
                         std::optional<app::Login> login);

} // namespace tov::dialogs
