#pragma once
// Private to engine/pac: only its own files include this header.
// One evaluation of a proxy auto-config script, in a process of its own.
//
// The runner program (pac_runner.hpp) is started afresh for each evaluation
// and runs the JavaScript engine with a bounded heap; the calling thread
// serves its name lookups and local-address questions and kills it when its
// time is up. A script can thus neither hold a thread of the program past its
// time (some built-in functions loop natively, out of reach of any in-engine
// time check) nor bring the program down with a crash of the engine.
//
// NOTE: the runner is exec()ed, not merely forked: a fork of this
// multi-threaded program could inherit a lock (of the allocator, the time
// zone, the resolver) held by another thread at that moment, and hang.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/pac/pac.hpp"

namespace tov::pac {

// Runs the prelude, the script and FindProxyForURL(url, host) in `runner`; the
// answer as the text String() makes of it, or why there is none.
std::expected<std::string, std::string> run_script(const std::filesystem::path& runner,
                                                   std::string_view script, std::string_view url,
                                                   std::string_view host, const Host& functions,
                                                   const Limits& limits);

} // namespace tov::pac
