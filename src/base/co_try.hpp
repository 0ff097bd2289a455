#pragma once
// Early return of an error from a coroutine whose result is a std::expected:
//
//   CO_TRY_ASSIGN(auto session, co_await open(target, cancel));
//   CO_TRY(co_await session->login());
//
// CO_TRY_ASSIGN declares the variable from the value, or co_returns
// std::unexpected(error); CO_TRY does the same for an expected<void> (or
// drops the value). The awaited result is bound to a local first: g++ 12
// miscompiles temporaries inside a co_await expression, and it crashes on a
// statement-expression TRY inside a coroutine, hence the statement form.

#include <expected>
#include <utility>

#define TOV_CO_TRY_JOIN_(a, b) a##b
#define TOV_CO_TRY_JOIN(a, b) TOV_CO_TRY_JOIN_(a, b)

#define TOV_CO_TRY_ASSIGN_(result, declaration, ...)                                                         \
  auto result = __VA_ARGS__;                                                                                 \
  if (!result)                                                                                               \
    co_return std::unexpected(std::move(result).error());                                                    \
  declaration = std::move(*result)

#define CO_TRY_ASSIGN(declaration, ...)                                                                      \
  TOV_CO_TRY_ASSIGN_(TOV_CO_TRY_JOIN(co_try_result_, __COUNTER__), declaration, __VA_ARGS__)

#define CO_TRY(...)                                                                                          \
  do {                                                                                                       \
    auto co_try_result = __VA_ARGS__;                                                                        \
    if (!co_try_result)                                                                                      \
      co_return std::unexpected(std::move(co_try_result).error());                                           \
  } while (false)
