#pragma once
// The tell-a-friend window's rules, without a window: the message a user
// shares and its mail address.
//
// Threads: pure functions; any thread (message_to_share reads the catalog).

#include <string>
#include <string_view>

namespace tov::dialogs::info {

// The text a user sends to a friend: translated, with the web site's address.
std::string message_to_share();
// Form data as a mail address wants it: ASCII letters, digits and "*-._"
// kept, every other byte as %XX (upper case), a space as %20.
std::string form_encode(std::string_view text);
// "mailto:?subject=S&body=B", both encoded.
std::string mail_address(std::string_view subject, std::string_view body);

} // namespace tov::dialogs::info
