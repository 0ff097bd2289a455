#pragma once
// Errors are values: every fallible call returns std::expected<T, E>, where E is
// either the low-level Error below or a component's own kind-of-error type.
// No exception crosses a module boundary.

#include <concepts>
#include <cstdio>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

namespace tov {

// A cheap low-level error: an errno value with the call that failed, or a
// literal sentence. Higher layers convert it into their own error kinds.
class [[nodiscard]] Error {
public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  static Error from_errno(int code, std::string_view call);
  static Error from_errno(std::string_view call); // reads errno now

  // errno value, 0 when the error did not come from the system.
  int code() const { return code_; }
  // The call that failed ("open", "rename"...), empty for literal errors.
  const std::string& call() const { return call_; }
  // One English sentence, e.g. "rename: No such file or directory".
  std::string message() const;

  friend bool operator==(const Error&, const Error&) = default;

private:
  int code_ = 0;
  std::string call_;
  std::string message_;
};

template <class T>
using Result = std::expected<T, Error>;

// A component's error: one enum of kinds with one English sentence per kind
// (found by ADL as `sentence(kind)`), plus an optional detail appended after a
// colon. `ComponentError<ChannelKind>` reads "the channel is gone: reset by peer".
template <class Kind>
class [[nodiscard]] ComponentError {
public:
  ComponentError(Kind kind) : kind_(kind) {} // NOLINT: implicit by design
  ComponentError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  ComponentError(Kind kind, const Error& cause) : kind_(kind), detail_(cause.message()) {}

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  std::string message() const {
    std::string text{sentence(kind_)};
    if (!detail_.empty()) {
      text += ": ";
      text += detail_;
    }
    return text;
  }
  friend bool operator==(const ComponentError&, const ComponentError&) = default;

private:
  Kind kind_;
  std::string detail_;
};

// The example component error used by the programs' entry points.
enum class ProgramErrorKind {
  bad_arguments,
  not_in_build,
};
std::string_view sentence(ProgramErrorKind kind);
using ProgramError = ComponentError<ProgramErrorKind>;

template <class E>
concept HasMessage = requires(const E& e) {
  { e.message() } -> std::convertible_to<std::string>;
};

// The text of any error: its message(), or the string itself.
template <class E>
std::string error_text(const E& error) {
  if constexpr (HasMessage<E>)
    return error.message();
  else
    return std::string(error);
}

// g++ 12's std::expected lacks the monadic members; this stands in for
// transform_error: keeps the value, maps the error through `fn`.
template <class T, class E, class Fn>
auto map_error(std::expected<T, E>&& result, Fn&& fn)
    -> std::expected<T, std::invoke_result_t<Fn, E&&>> {
  if (!result)
    return std::unexpected(fn(std::move(result).error()));
  if constexpr (std::is_void_v<T>)
    return {};
  else
    return std::move(result).value();
}

// Turns an entry point's result into the process exit code: on failure prints
// "Error: {}" on standard error and gives 1.
template <class E>
int exit_code(const std::expected<int, E>& result) {
  if (result)
    return *result;
  std::fputs(fmt::format("Error: {}\n", error_text(result.error())).c_str(), stderr);
  return 1;
}

} // namespace tov

// TRY(expr): yields the value of a std::expected, or returns its error from the
// enclosing function (converted to that function's error type).
#define TRY(...)                                                                 \
  ({                                                                             \
    auto&& tov_try_result_ = (__VA_ARGS__);                                      \
    if (!tov_try_result_)                                                        \
      return std::unexpected(std::move(tov_try_result_).error());               \
    std::move(tov_try_result_).value();                                          \
  })
