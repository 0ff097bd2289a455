#pragma once
// Filling named placeholders ("{n}", "{name}") in translated texts, and
// wrapping inserted values in Unicode bidirectional isolates so that a value
// is laid out as one unit of its own direction inside the surrounding text.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tov::i18n {

inline constexpr char32_t left_to_right_isolate = 0x2066;
inline constexpr char32_t right_to_left_isolate = 0x2067;
inline constexpr char32_t first_strong_isolate = 0x2068;
inline constexpr char32_t pop_directional_isolate = 0x2069;

struct NamedArg {
  std::string_view name;
  std::string_view value;
};

// Fills every "{name}" of the template with the value of the first argument
// of that name. Unknown names and a "{" without a later "}" stay as written;
// there is no escape for braces. When the text or a value is written right
// to left, or a value carries direction controls, every value is isolated;
// otherwise an isolate a caller already put around a value is removed.
// Any thread.
std::string format_named(std::string_view template_text, std::span<const NamedArg> args);
std::string format_named(std::string_view template_text, std::initializer_list<NamedArg> args);

// initiator + text with its direction controls balanced + U+2069. Callers
// pass U+2066 for numbers and sizes, U+2068 for names.
std::string isolate_bidi(char32_t initiator, std::string_view text);

// True when the text is exactly one isolate: it starts with an isolate
// starter and the U+2069 that closes it is its last character.
bool is_whole_isolate(std::string_view text);

// A whole isolate without its opening and closing characters; any other
// text unchanged.
std::string_view strip_isolate(std::string_view text);

} // namespace tov::i18n
