#pragma once
// A JSON array of exactly N values for a std::array<T, N>: fewer or more
// values are refused.

#include <array>
#include <cstddef>

#include "base/json_record.hpp"

namespace tov::model {

template <class T, std::size_t N> struct FixedArrayCodec : json::detail::TupleCodec<std::array<T, N>> {};

} // namespace tov::model
