#pragma once
// The password of a stored download's address, asked on the terminal: a
// state file keeps the user name of an address but never its password, so a
// resume that must sign in again asks the person at the terminal for it.
//
// Blocking; called before the job starts, from the console's own thread.

#include <optional>
#include <string>

#include "base/url.hpp"

namespace tov::cli {

// Whether `address` names a user but no password on a server that signs in
// with them (FTP).
bool lacks_password(const url::Url& address);

// Asks for the password of `address` on the controlling terminal, without
// echo: `address` with the typed password, or none when there is no terminal
// or nothing was typed.
std::optional<url::Url> ask_password(const url::Url& address);

// What a refused sign-in of such an address tells the user to do; `json`:
// the resume ran for a program reading its events, which is never asked.
std::string password_hint(const url::Url& address, bool json);

} // namespace tov::cli
