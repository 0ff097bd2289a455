#pragma once
// The one-word answers of the automation channel. On the wire each is
// followed by one line feed.

#include <string_view>

namespace tov::ipc::answer {

inline constexpr std::string_view ok = "ok";               // carried out
inline constexpr std::string_view gone = "gone";           // the application no longer takes requests
inline constexpr std::string_view denied = "denied";       // not a request, or a wrong token
inline constexpr std::string_view too_large = "too-large"; // the line passed the size limit
inline constexpr std::string_view timeout = "timeout";     // no answer to a question in time
// Every place is taken: nothing was read or done, try again shortly.
inline constexpr std::string_view busy = "busy";
// An add (or another request that is no question) was taken but the
// application has not said in time what became of it; it still carries it out.
inline constexpr std::string_view pending = "pending";

} // namespace tov::ipc::answer
