#pragma once
// The options window's "Debrid service accounts" page (its body is in the
// page table) and its sign-in window "Add an account" ("opt-account"),
// drawn on the rules of options/debrid_accounts.
//
// Threads: the UI thread, inside the options window's frame; sign-ins run
// on workers of their own, started after the frame.

#include <string_view>

#include <imgui.h>

#include "app/options/debrid_accounts.hpp"

namespace tov::options {

inline constexpr std::string_view k_account_window_name = "opt-account";
inline constexpr std::string_view k_account_window_title = "Add an account";
inline const ImVec2 k_account_window_size{420, 300};

// The sign-in window's body, its box's top-left corner at (x, y); `start`
// starts the workers.
AccountWindowResult debrid_account_ui(AccountWindowState& state, const SignInStarter& start,
                                      const debrid::Repaint& repaint, float width, float x, float y);

} // namespace tov::options
