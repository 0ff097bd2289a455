#pragma once
// "Confirm deletion of downloads": the question, "Also delete the file from
// disk" and "Don't show this dialog again" bound to the removal's boxes,
// "Yes" (the default) and "No".
//
// Threads: the UI thread, inside the frame of the dialog's toolkit context.

#include <cstdint>

#include "app/core/app/action_state.hpp"

namespace tov::dialogs {

struct ConfirmDeleteAnswer {
  enum class Choice : std::uint8_t { keep_files = 0, delete_files = 1, none = 2, no = 4 };
  Choice choice = Choice::none;
  bool dont_ask = false; // beside a Yes
  bool is_none() const { return choice == Choice::none; }
  // Closed keeps the box the body gave in that frame.
  static ConfirmDeleteAnswer closed(const ConfirmDeleteAnswer& body) { return {Choice::no, body.dont_ask}; }
  friend bool operator==(const ConfirmDeleteAnswer&, const ConfirmDeleteAnswer&) = default;
};

// The window's name, and its size (points) before the question's extra
// lines: classic, and in the design-system look.
inline constexpr std::string_view k_confirm_delete_name = "confirm-delete";
struct ConfirmDeleteSize {
  float width;
  float height;
};
inline constexpr ConfirmDeleteSize k_confirm_delete_classic{374, 146};
inline constexpr ConfirmDeleteSize k_confirm_delete_oressa{440, 218};
ConfirmDeleteSize confirm_delete_size();

ConfirmDeleteAnswer confirm_delete_ui(float width, app::RemoveRequest& request, float x, float y);

} // namespace tov::dialogs
