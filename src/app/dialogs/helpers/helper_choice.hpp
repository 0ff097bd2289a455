#pragma once
// The Helpers window's state and logic: which program each helper (yt-dlp,
// ffmpeg, gallery-dl) uses now, the check of a program the user picked
// (on a thread of its own) before "programs.json" records it, and the way
// back to the program's own copy.
//
// Threads: the UI thread owns the state; the check meets it only through
// its result slot.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tools/own_program.hpp"
#include "tools/tools_folder.hpp"

namespace tov::helpers {

struct HelperChoice {
  std::optional<std::filesystem::path> tools;
  std::array<std::optional<tools::Installed>, 3> in_use; // yt-dlp, ffmpeg, gallery-dl
  std::optional<std::string> error;
  std::optional<tools::Helper> checking;
  std::shared_ptr<tools::ProbeSlot> check_slot;
};

HelperChoice new_helper_choice();
HelperChoice new_helper_choice(std::optional<std::filesystem::path> tools);
// Reads the programs in use again (only with a tools folder).
void refresh(HelperChoice& choice);

// A row's status line (translated).
std::string row_status(const HelperChoice& choice, tools::Helper helper);

// Whether "Use another program..." and "Use TOV's own copy" may be pressed.
bool can_pick(const HelperChoice& choice);
bool can_use_own_copy(const HelperChoice& choice, tools::Helper helper);

// A picked program: its check starts on a thread of its own (replacing an
// earlier one); dropped without a tools folder.
bool check_picked(HelperChoice& choice, tools::Helper helper, std::filesystem::path program,
                  std::function<void()> wake);
// The check's answer taken: the error line, and the programs read again.
bool take_check(HelperChoice& choice);

// "Use TOV's own copy": the helper's entry leaves "programs.json".
void use_own_copy(HelperChoice& choice, tools::Helper helper);

} // namespace tov::helpers
