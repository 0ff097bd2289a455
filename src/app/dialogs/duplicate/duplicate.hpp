#pragma once
// "Duplicate download link": an address typed, or sent without the
// new-download window (then the question is one of the asks), while a
// download of the same address is in the list. The four values of the
// setting `duplicate_action` as the ways on (the first, "ask", adds as the
// numbered name does; then overwrite the old file, show or resume the old
// download), OK and Cancel. Further duplicates wait their turn.
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "base/url.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_duplicate_name = "duplicate";
inline constexpr std::string_view k_duplicate_title = "Duplicate download link";
inline const ImVec2 k_duplicate_size{460, 156};
// The designed size, wider when a choice's text needs it (the buttons keep
// to the right edge).
ImVec2 duplicate_size();
// The question's window, kept in front of the other windows.
// `by_itself`: the address came from outside (a browser, another program),
// not from the user's typing.
DialogWindowSpec duplicate_window(bool by_itself = false);

struct DuplicateQuestion {
  PendingAdd add;
  std::uint64_t existing_id = 0;
  std::string existing_name;
};

struct DuplicateState {
  DuplicateQuestion question;
  std::uint8_t choice = 1; // 0 to 3, as the setting's values
  std::deque<DuplicateQuestion> waiting;
};

struct DuplicateAnswer {
  enum class Kind : std::uint8_t { none, ok, dismissed };
  Kind kind = Kind::none;
  std::uint8_t choice = 1;
  bool is_none() const { return kind == Kind::none; }
  // Closed keeps the choice the body showed in that frame.
  static DuplicateAnswer closed(const DuplicateAnswer& body) { return {Kind::dismissed, body.choice}; }
};

// Asks about `add`'s address, or queues the question behind an open one.
void ask_duplicate(app::App& app, DialogStates& states, PendingAdd add, std::uint64_t existing_id);

DuplicateAnswer duplicate_download_ui(DuplicateState& state, float x, float y);
// The body for a name and the choice it changes in place.
DuplicateAnswer duplicate_download_ui(std::string_view existing_name, std::uint8_t& choice, float x, float y);

void show_duplicate(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
