#pragma once
// Building blocks of the command values: each value is its own small type
// whose name, fixed at build time, is also its text in log lines.

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <variant>

namespace tov::app {

template <std::size_t N> struct TagName {
  char text[N]{};
  constexpr TagName(const char (&name)[N]) {
    for (std::size_t i = 0; i < N; ++i)
      text[i] = name[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// A value without a field.
template <TagName N> struct Tag {
  static constexpr std::string_view name = N.view();
  friend constexpr bool operator==(Tag, Tag) = default;
};

// A value with one field, written after the name in parentheses.
template <TagName N, class T> struct TagWith {
  static constexpr std::string_view name = N.view();
  T value{};
  friend constexpr bool operator==(const TagWith&, const TagWith&) = default;
};

namespace detail {
template <class T, class Variant> struct IsAlternative : std::false_type {};
template <class T, class... Ts>
struct IsAlternative<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {};
} // namespace detail

// One of the variant's own alternatives (no conversions).
template <class T, class Variant>
concept AlternativeOf = detail::IsAlternative<T, Variant>::value;

} // namespace tov::app
