#pragma once
// The options window's "Remote control" page (its body is in the page
// table): the server on or off, where it listens and its port, what it is
// doing, the phone page's address, the certificate's fingerprint and the
// paired devices; "Pair a device..." opens the pairing window.
//
// Threads: the UI thread, inside the options window's frame.

#include "app/core/requests/remote_control.hpp"
#include "app/options/state.hpp"

namespace tov::options {

// The application's server behind the options window's handle; none when
// it was not running at opening.
app::RemoteControl* remote_of(const OptionsState& state);

// The edited configuration: the working copy with the port the page's text
// stands for (the port at opening when the text is no port).
remote::RemoteConfig edited_remote_config(const OptionsState& state);

// "Pair a device...", the pair-a-device command: the edited configuration
// applied to the running server at once, a fresh code, and the pairing
// window. Without a server, nothing opens.
void start_pairing(OptionsState& state);

} // namespace tov::options
