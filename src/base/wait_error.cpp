/*
 * Maps wait error kinds to fixed phrases; the views refer to string literals, so they never
 * dangle.
 */
#include "base/wait_error.hpp"

namespace tov {

std::string_view sentence(WaitErrorKind kind) {
  switch (kind) {
  case WaitErrorKind::cancelled:
    return "cancelled";
  case WaitErrorKind::timed_out:
    return "timed out";
  case WaitErrorKind::panicked:
    return "the task failed";
  }
  return "unknown error";
}

} // namespace tov
