#pragma once
// How a wait of the runtime can end without its result.

#include <string_view>

#include "base/error.hpp"

namespace tov {

enum class WaitErrorKind {
  cancelled, // the token was stopped, or the runtime stopped first
  timed_out, // the time limit passed first
  panicked,  // the awaited task ended by an exception (detail: its text)
};
std::string_view sentence(WaitErrorKind kind);
using WaitError = ComponentError<WaitErrorKind>;

} // namespace tov
