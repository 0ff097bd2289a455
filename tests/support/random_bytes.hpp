#pragma once
// Test content that does not compress, the same for the same seed.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace tov::test {

inline std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; i += 8) {
    std::uint64_t word = generator();
    std::memcpy(data.data() + i, &word, std::min<std::size_t>(8, size - i));
  }
  return data;
}

} // namespace tov::test
