#include "base/uncached_copy.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tov {

namespace {

// Below this the stores' fence and set-up cost more than the cache saves.
constexpr std::size_t k_least_uncached = 4096;

} // namespace

void copy_uncached(std::uint8_t* to, const std::uint8_t* from, std::size_t n) noexcept {
  if (n == 0)
    return; // an empty range may be a null pointer, which memcpy may not take
#if defined(__SSE2__)
  if (n < k_least_uncached) {
    std::memcpy(to, from, n);
    return;
  }
  // Streaming stores go 16 bytes at a time to aligned addresses.
  const std::size_t head = (16 - (reinterpret_cast<std::uintptr_t>(to) & 15)) & 15;
  std::memcpy(to, from, head);
  to += head;
  from += head;
  n -= head;
  for (; n >= 64; n -= 64, to += 64, from += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
    _mm_stream_si128(reinterpret_cast<__m128i*>(to), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + 48), d);
  }
  // Streaming stores are weakly ordered: the fence puts them before any
  // later store, the one that hands the bytes over included.
  _mm_sfence();
  std::memcpy(to, from, n);
#else
  std::memcpy(to, from, n);
#endif
}

} // namespace tov
