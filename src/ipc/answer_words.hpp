#pragma once
// The one-word answers of the automation channel. On the wire each is
// followed by one line feed.

#include <string_view>

namespace tov::ipc::answer {

inline constexpr std::string_view ok = "ok";               // queued, no answer needed
inline constexpr std::string_view gone = "gone";           // the application no longer takes requests
inline constexpr std::string_view denied = "denied";       // not a request, or a wrong token
inline constexpr std::string_view too_large = "too-large"; // the line passed the size limit
inline constexpr std::string_view timeout = "timeout";     // no answer from the application in time

} // namespace tov::ipc::answer
