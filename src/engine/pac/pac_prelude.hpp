#pragma once
// Private to engine/pac: only its own files include this header.
// The standard auto-config helper functions, in JavaScript, evaluated before
// every script (which may redefine any of them).

#include <string_view>

namespace tov::pac {

std::string_view prelude();

} // namespace tov::pac
