#pragma once
// One evaluation of a proxy auto-config script, in a child process of its own.
//
// The child is forked from the calling thread and runs the JavaScript engine
// with a bounded heap; the calling thread watches it and kills it when its
// time is up. A script can thus neither hold a thread of the program past its
// time (some built-in functions loop natively, out of reach of any in-engine
// time check) nor bring the program down with a crash of the engine. The child
// tells the parent when a name lookup begins and ends, so that the time a
// lookup takes is added to the script's time.

#include <expected>
#include <string>
#include <string_view>

#include "engine/pac.hpp"

namespace tov::pac {

// Runs the prelude, the script and FindProxyForURL(url, host); the answer as
// the text String() makes of it, or why there is none.
std::expected<std::string, std::string> run_script(std::string_view script, std::string_view url,
                                                   std::string_view host, const Host& functions,
                                                   const Limits& limits);

} // namespace tov::pac
