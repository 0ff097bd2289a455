/*
 * Builds errors from errno values and words errors and error kinds as English text.
 */
#include "base/error.hpp"

#include <cerrno>
#include <cstring>

namespace tov {

Error Error::from_errno(int code, std::string_view call) {
  Error e;
  e.code_ = code;
  e.call_ = std::string(call);
  return e;
}

// errno is read here, as the argument, before the other overload builds strings whose allocations
// could change it.
Error Error::from_errno(std::string_view call) { return from_errno(errno, call); }

std::string Error::message() const {
  if (code_ == 0)
    return message_;
  std::string text = std::strerror(code_);
  if (!call_.empty())
    text = call_ + ": " + text;
  if (!message_.empty())
    text = message_ + " (" + text + ")";
  return text;
}

std::string_view sentence(ProgramErrorKind kind) {
  switch (kind) {
  case ProgramErrorKind::bad_arguments:
    return "the arguments could not be understood";
  case ProgramErrorKind::not_in_build:
    return "this mode is not in this build";
  }
  // Reached only for a value outside the enum.
  return "unknown error";
}

} // namespace tov
