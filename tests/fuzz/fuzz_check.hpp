#pragma once
// What the fuzz targets share: a broken invariant aborts, which libFuzzer
// records as a crash (and the corpus driver as a failed run), with the
// condition and the place printed first.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(condition)                                                                                \
  do {                                                                                                       \
    if (!(condition)) {                                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);                 \
      std::abort();                                                                                          \
    }                                                                                                        \
  } while (false)

namespace tov::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

} // namespace tov::fuzz
