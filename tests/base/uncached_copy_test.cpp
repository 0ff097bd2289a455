#include "base/uncached_copy.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/byte_buffer.hpp"

namespace tov {
namespace {

// Every size around the short-copy bound and the 64-byte loop, from and to
// every alignment: the bytes arrive whole, and nothing before or after the
// destination is touched.
TEST(UncachedCopy, CopiesEveryByteAndNothingAround) {
  const std::size_t sizes[] = {0, 1, 15, 16, 63, 64, 65, 4095, 4096, 4097, 4111, 4160, 16384, 65536 + 77};
  constexpr std::size_t k_guard = 64;
  constexpr std::uint8_t k_untouched = 0xA5;
  for (std::size_t size : sizes) {
    for (std::size_t to_shift = 0; to_shift < 16; to_shift += 3) {
      for (std::size_t from_shift : {0u, 1u, 8u}) {
        std::vector<std::uint8_t> source(size + from_shift);
        for (std::size_t i = 0; i < source.size(); ++i)
          source[i] = static_cast<std::uint8_t>(i * 131 + 7);
        std::vector<std::uint8_t> target(k_guard + to_shift + size + k_guard, k_untouched);
        std::uint8_t* to = target.data() + k_guard + to_shift;
        copy_uncached(to, source.data() + from_shift, size);
        const auto where = ::testing::Message()
                           << "size " << size << ", to +" << to_shift << ", from +" << from_shift;
        for (std::size_t i = 0; i < size; ++i)
          ASSERT_EQ(to[i], source[from_shift + i]) << where << ", byte " << i;
        for (std::size_t i = 0; i < k_guard + to_shift; ++i)
          ASSERT_EQ(target[i], k_untouched) << where << ", before it at " << i;
        for (std::size_t i = k_guard + to_shift + size; i < target.size(); ++i)
          ASSERT_EQ(target[i], k_untouched) << where << ", after it at " << i;
      }
    }
  }
}

TEST(UncachedCopy, AppendsAfterWhatTheBufferHolds) {
  ByteBuffer buffer{1, 2, 3};
  std::vector<std::uint8_t> more(10'000);
  for (std::size_t i = 0; i < more.size(); ++i)
    more[i] = static_cast<std::uint8_t>(i);
  append_bytes_uncached(buffer, more);
  append_bytes_uncached(buffer, {});
  ASSERT_EQ(buffer.size(), 3 + more.size());
  EXPECT_EQ(buffer[2], 3);
  EXPECT_TRUE(std::equal(more.begin(), more.end(), buffer.begin() + 3));
}

} // namespace
} // namespace tov
