#pragma once
// `tolvane --forget-sign-ins`: removes this program's keychain entries, those
// of every data folder; entries of other programs stay. It reads no data
// folder: the program's entry looks only at its arguments.

#include <string>
#include <string_view>

#include "app/secrets/keychain.hpp"

namespace tov::secrets {

struct ForgetOutcome {
  int exit_code = 0;
  std::string out; // for standard output
  std::string err; // for standard error
};

// Lists the entries of `service` in namespace `ns` (empty: in every
// namespace) and removes them in the listed order, stopping at the first
// failure.
//   all removed:           "{n} sign-in(s) removed from the keychain\n", 0
//   no keychain answered:  nothing, 0
//   any other failure:     "Error: {}\n" on standard error, 1
ForgetOutcome forget_all_sign_ins(CredentialStore& backend, std::string_view service, std::string_view ns);

// The command itself: keychain_service(), every namespace and the user's
// keychain; prints the outcome and gives the exit code.
int forget_sign_ins_command();

} // namespace tov::secrets
