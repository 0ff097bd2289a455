#pragma once
// Addresses as answers to channel clients show them: a password written in
// an address (ftp://user:secret@host/) never leaves the program, whichever
// client asks (the console, the browser host, the assistant, the remote).
// The application's answer records (the list answer's downloads) pass every
// address through this.
//
// Threads: pure function; any thread.

#include <string>
#include <string_view>

namespace tov::ipc {

// The address without its password (the user name stays). Text that is not
// an absolute address loses whatever stands between "://" and the last "@"
// of its authority, so nothing that may be a password is kept.
std::string address_for_answer(std::string_view address);

} // namespace tov::ipc
