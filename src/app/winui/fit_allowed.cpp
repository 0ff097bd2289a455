/*
 * Answers whether a shortened text may stay so, by the place named on the calling thread or by how
 * the whole text begins. The auditor stores the current place with each cut, asks for that place's
 * reason first, and tries the text itself only when the place gives none.
 */
#include "app/winui/fit_allowed.hpp"

#include <array>

namespace tov::winui {
namespace {

// A text is allowed when it starts with `start`.
struct AllowedCut {
  std::string_view start;
  std::string_view reason;
};

constexpr std::array k_allowed{
    AllowedCut{"http://", "a long address"},
    AllowedCut{"https://", "a long address"},
    AllowedCut{"ftp://", "a long address"},
    AllowedCut{"magnet:", "a long address"},
    AllowedCut{"/", "a folder or file path in a field of fixed width"},
};

thread_local CutPlace t_place = CutPlace::anywhere;

} // namespace

std::optional<std::string_view> place_reason(CutPlace place) {
  switch (place) {
  case CutPlace::anywhere:
    return std::nullopt;
  case CutPlace::list_column:
    return "a cell of the download list, whose columns the user sizes";
  case CutPlace::file_name_field:
    return "a user's file name in a field of fixed width";
  case CutPlace::shrunk_button:
    return "a button the window's width shrinks, its whole label under the pointer";
  case CutPlace::window_sized:
    return "a line whose room the window's width sets, its whole text under the pointer";
  case CutPlace::user_name:
    return "a name the user chooses (a queue's), in a card of fixed width, whole under the pointer";
  }
  // Reached only by a value outside the enumerators.
  return std::nullopt;
}

std::optional<std::string_view> allowed_cut(std::string_view whole) {
  // A path or name is often wrapped in a directional isolate or mark
  // (U+2066..U+2069, U+200E, U+200F: three bytes each in UTF-8).
  while (whole.starts_with("\u2066") || whole.starts_with("\u2067") || whole.starts_with("\u2068") ||
         whole.starts_with("\u2069") || whole.starts_with("\u200e") || whole.starts_with("\u200f"))
    whole.remove_prefix(3);
  // U+2068 followed by "/home" has become "/home" here and matches "/".
  for (const AllowedCut& allowed : k_allowed)
    if (whole.starts_with(allowed.start))
      return allowed.reason;
  return std::nullopt;
}

// Saves the outer place before the body overwrites it, so scopes nest; they must end in reverse
// order, on the thread that began them.
CutsAt::CutsAt(CutPlace place) : previous_(t_place) {
  t_place = place;
}

CutsAt::~CutsAt() {
  t_place = previous_;
}

CutPlace current_cut_place() {
  return t_place;
}

} // namespace tov::winui
