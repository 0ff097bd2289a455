#pragma once
// A download's checksum window ("Verify checksum"): the checksum its page
// gives, typed or pasted. For an unfinished download OK stores it, and the
// engine checks the data when the download completes; for a finished one
// Verify checks the file on a worker and says whether it matches. One
// window per download, named "checksum-<id>".
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstdint>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/checksum/model.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_checksum_title = "Verify checksum";
inline const ImVec2 k_checksum_size{430, 118};

struct ChecksumWindowAnswer {
  enum class Kind : std::uint8_t { none, close, store };
  Kind kind = Kind::none;
  std::optional<verify::Hash> hash{}; // store's
  // Asked while the window stays: check the finished file.
  bool verify = false;

  bool is_none() const { return kind == Kind::none; }
  static ChecksumWindowAnswer closed(const ChecksumWindowAnswer&) { return {.kind = Kind::close}; }
};

// The Verify checksum command on one download opens its window (or raises it).
bool open_checksum_window(app::App& app, Openers& openers, const app::UiCommand& command);

// The body, its box's top-left corner at (x, y).
ChecksumWindowAnswer checksum_ui(checksum::ChecksumState& state, float width, float x, float y);

// Draws every open checksum window; starts the checks and stores what OK
// gives, or what a close after a check keeps; closes a window whose
// download left the list.
void show_checksum(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
