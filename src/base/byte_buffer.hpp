#pragma once
// A byte vector for buffers that are read into: growing it leaves the new
// bytes as they are instead of zeroing them first, so a 128 KiB read buffer
// costs no pass over memory before the socket fills it. Everything else is
// std::vector's, except that copies into it go through append_bytes: the
// library copies into a vector with its own allocator element by element,
// several times slower than memcpy.

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/uncached_copy.hpp"

namespace tov {

template <class T>
class GrowUninitialised : public std::allocator<T> {
public:
  using value_type = T;
  template <class U>
  struct rebind {
    using other = GrowUninitialised<U>;
  };

  GrowUninitialised() noexcept = default;
  template <class U>
  GrowUninitialised(const GrowUninitialised<U>&) noexcept {}

  // resize() and the sized constructor: the element is left uninitialised.
  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

template <class T, class U>
bool operator==(const GrowUninitialised<T>&, const GrowUninitialised<U>&) noexcept {
  return true;
}

using ByteBuffer = std::vector<std::uint8_t, GrowUninitialised<std::uint8_t>>;

inline void append_bytes(ByteBuffer& to, std::span<const std::uint8_t> bytes) {
  if (bytes.empty())
    return;
  const std::size_t at = to.size();
  to.resize(at + bytes.size());
  std::memcpy(to.data() + at, bytes.data(), bytes.size());
}

// append_bytes for bytes this thread will not read again (uncached_copy.hpp).
inline void append_bytes_uncached(ByteBuffer& to, std::span<const std::uint8_t> bytes) {
  if (bytes.empty())
    return;
  const std::size_t at = to.size();
  to.resize(at + bytes.size());
  copy_uncached(to.data() + at, bytes.data(), bytes.size());
}

} // namespace tov
