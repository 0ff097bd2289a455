#pragma once
// Hiding what a crash report must not show when a user reads or sends it:
// the home folder (shown as "~"), the user's names, the passwords in
// addresses, the query strings of addresses, and the values of tokens,
// passwords and sign-ins that log lines may carry.
//
// Threads: pure functions.

#include <string>
#include <string_view>
#include <vector>

namespace tov::crash {

struct MaskInputs {
  std::string home;                    // replaced by "~" when 3 bytes or longer
  std::vector<std::string> user_names; // replaced by "<user>" as whole words when 3 bytes or longer
};

// The home folder and the user names of this process's user.
MaskInputs mask_inputs_of_this_user();

std::string mask_secrets(std::string_view text, const MaskInputs& inputs);

} // namespace tov::crash
