#pragma once

namespace tov::text {

// The C0 and C1 control characters and DEL, which no file name may hold.
constexpr bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

} // namespace tov::text
