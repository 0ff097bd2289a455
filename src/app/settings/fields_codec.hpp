#pragma once
// Codec building blocks of the structured settings: small records written as
// arrays of their values, lists whose elements need a codec of their own.

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "base/json_record.hpp"

namespace tov::settings {

namespace detail {
template <class M> struct MemberOf;
template <class C, class T> struct MemberOf<T C::*> {
  using owner = C;
  using type = T;
};
} // namespace detail

// One position of a PositionalCodec: a member and the codec of its value.
template <auto Member, class C = json::Codec<typename detail::MemberOf<decltype(Member)>::type>> struct Slot {
  static constexpr auto member = Member;
  using codec = C;
};

// A record written as a JSON array of exactly its values in order ([site,
// connections]); fewer or more values are refused.
template <class T, class... Slots> struct PositionalCodec {
  static constexpr std::size_t size = sizeof...(Slots);

  static json::Result<T> read(json::Reader& reader) {
    const std::string expected = fmt::format("a tuple of size {}", size);
    TRY(reader.begin_array(expected));
    T out{};
    json::Result<void> read = {};
    std::size_t index = 0;
    ((read = read_slot<Slots>(reader, out, index++, expected), read.has_value()) && ...);
    TRY(std::move(read));
    if (TRY(reader.next_element()))
      return std::unexpected(reader.error_at_next("trailing characters"));
    return out;
  }

  static void write(json::Writer& writer, const T& value) {
    writer.begin_array();
    (Slots::codec::write(writer, value.*Slots::member), ...);
    writer.end_array();
  }

private:
  template <class S>
  static json::Result<void> read_slot(json::Reader& reader, T& out, std::size_t index,
                                      const std::string& expected) {
    if (!TRY(reader.next_element()))
      return std::unexpected(
          reader.error_after_last(fmt::format("invalid length {}, expected {}", index, expected)));
    out.*S::member = TRY(S::codec::read(reader));
    return {};
  }
};

// A JSON array whose elements codec C reads and writes.
template <class C> struct ListOf {
  using Value = typename decltype(C::read(std::declval<json::Reader&>()))::value_type;

  static json::Result<std::vector<Value>> read(json::Reader& reader) {
    TRY(reader.begin_array("a sequence"));
    std::vector<Value> out;
    while (TRY(reader.next_element()))
      out.push_back(TRY(C::read(reader)));
    return out;
  }
  static void write(json::Writer& writer, const std::vector<Value>& list) {
    writer.begin_array();
    for (const Value& element : list)
      C::write(writer, element);
    writer.end_array();
  }
};

} // namespace tov::settings
