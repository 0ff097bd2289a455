#pragma once
// Records described once, read strictly and written exactly.
//
//   struct Hash { HashAlgo algo; std::string value; };
//   template <> struct tov::json::Describe<Hash> {
//     static constexpr std::string_view name = "Hash";
//     static constexpr auto fields = std::tuple{
//         json::field("algo", &Hash::algo),
//         json::field("value", &Hash::value),
//     };
//   };
//   template <> struct tov::json::EnumNames<HashAlgo> {
//     static constexpr std::string_view name = "HashAlgo"; // optional, for messages
//     static constexpr std::array names{std::pair{HashAlgo::crc32, "Crc32"}, ...};
//   };
//
// A field is required, unless it is a std::optional (a missing key reads as
// absent) or has a default:
//   .or_default()          missing key: the type's default (std::optional: absent)
//   .default_to(v)         missing key: v
//   .alias("hostOnly")     also read under this name (both given: a duplicate)
// and is always written (an absent optional as null), unless:
//   .write_if_present()    std::optional: left out when absent
//   .write_if_true()       bool: left out when false (implies .or_default())
//   .write_if_not_empty()  left out when empty (implies .or_default())
//   .codec<MyCodec>()      read and written by MyCodec instead of Codec<T>
//                          (with `write_member(Writer&, key, const T&)`, MyCodec
//                          also writes the key)
//
// Reading takes an object (keys in any order, unknown keys skipped with their
// whole value, a known key twice refused, required keys checked in declaration
// order at the closing brace) or an array of the values in declaration order,
// where trailing values may be left off only for fields with a default.
//
// A codec is a struct with `static Result<T> read(Reader&)` and
// `static void write(Writer&, const T&)`; specialise Codec<T> for a type with
// its own JSON forms (a variant carrying data as a one-key object, say).

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/json_reader.hpp"
#include "base/json_writer.hpp"

namespace tov::json {

template <class T> struct Codec;
template <class T> struct Describe;
template <class T> struct EnumNames;

template <class T>
concept Described = requires {
  { Describe<T>::name } -> std::convertible_to<std::string_view>;
  Describe<T>::fields;
};

template <class T>
concept NamedEnum = std::is_enum_v<T> && requires {
  EnumNames<T>::names;
};

namespace detail {
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
} // namespace detail

template <class T>
concept Optional = detail::IsOptional<T>::value;

template <class T>
concept HasEmpty = requires(const T& value) {
  value.empty();
};

// What a missing key means.
enum class Missing : std::uint8_t { refused, absent, defaulted };
// When a field is written.
enum class WriteWhen : std::uint8_t { always, if_present, if_true, if_not_empty };

struct NoDefault {};

template <class Owner, class T, class FieldCodec = Codec<T>, class Default = NoDefault> struct Field {
  using owner_type = Owner;
  using value_type = T;
  using codec_type = FieldCodec;

  std::string_view key;
  T Owner::*member;
  std::string_view other_key = {};
  Missing missing = Optional<T> ? Missing::absent : Missing::refused;
  WriteWhen write_when = WriteWhen::always;
  Default default_value = {};

  constexpr Field alias(std::string_view name) const {
    Field f = *this;
    f.other_key = name;
    return f;
  }
  constexpr Field or_default() const {
    Field f = *this;
    f.missing = Missing::defaulted;
    return f;
  }
  template <class D> constexpr Field<Owner, T, FieldCodec, D> default_to(D value) const {
    return {key, member, other_key, Missing::defaulted, write_when, value};
  }
  constexpr Field write_if_present() const requires Optional<T> { return with_write(WriteWhen::if_present); }
  // A field left out must read back as what was left out.
  constexpr Field write_if_true() const requires std::same_as<T, bool> {
    return with_write(WriteWhen::if_true).defaulted();
  }
  constexpr Field write_if_not_empty() const requires HasEmpty<T> {
    return with_write(WriteWhen::if_not_empty).defaulted();
  }
  template <class C> constexpr Field<Owner, T, C, Default> codec() const {
    return {key, member, other_key, missing, write_when, default_value};
  }

  bool matches(std::string_view name) const {
    return name == key || (!other_key.empty() && name == other_key);
  }

  T make_default() const {
    if constexpr (std::same_as<Default, NoDefault>)
      return T{};
    else
      return T(default_value);
  }

  bool should_write(const T& value) const {
    switch (write_when) {
    case WriteWhen::always:
      return true;
    case WriteWhen::if_present:
      if constexpr (Optional<T>)
        return value.has_value();
      break;
    case WriteWhen::if_true:
      if constexpr (std::same_as<T, bool>)
        return value;
      break;
    case WriteWhen::if_not_empty:
      if constexpr (HasEmpty<T>)
        return !value.empty();
      break;
    }
    return true;
  }

private:
  constexpr Field with_write(WriteWhen when) const {
    Field f = *this;
    f.write_when = when;
    return f;
  }
  constexpr Field defaulted() const {
    Field f = *this;
    if (f.missing == Missing::refused)
      f.missing = Missing::defaulted;
    return f;
  }
};

template <class Owner, class T> constexpr Field<Owner, T> field(std::string_view key, T Owner::*member) {
  return {key, member};
}

// ---- entry points ---------------------------------------------------------

// Reads one value of the reader's current place.
template <class T> Result<T> read_from(Reader& reader) {
  return Codec<T>::read(reader);
}

template <class T> void write_to(Writer& writer, const T& value) {
  Codec<T>::write(writer, value);
}

// Reads the whole text: one value and nothing but white space after it.
template <class T> Result<T> read(std::string_view text) {
  Tape tape = Tape::parse(text);
  Reader reader(tape);
  T value = TRY(Codec<T>::read(reader));
  TRY(reader.finish());
  return value;
}

// The value's JSON text, or the first failure (a text that is not UTF-8).
template <class T> Result<std::string> write(const T& value, Style style = Style::pretty) {
  Writer writer(style);
  Codec<T>::write(writer, value);
  return std::move(writer).finish();
}

// ---- records --------------------------------------------------------------

namespace detail {

template <class T>
constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(Describe<T>::fields)>>;

// Calls fn(index, field) in declaration order while it returns true.
template <class T, class Fn> bool each_field(Fn&& fn) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (fn(std::integral_constant<std::size_t, I>{}, std::get<I>(Describe<T>::fields)) && ...);
  }
  (std::make_index_sequence<field_count<T>>{});
}

// A codec may write the key itself (`write_member`), for a record that is
// written under a key its caller chooses.
template <class C, class T> void write_member(Writer& writer, std::string_view key, const T& value) {
  if constexpr (requires { C::write_member(writer, key, value); }) {
    C::write_member(writer, key, value);
  } else {
    writer.key(key);
    C::write(writer, value);
  }
}

template <class F> Result<void> read_field(const F& f, Reader& reader, typename F::owner_type& out) {
  auto value = F::codec_type::read(reader);
  if (!value)
    return std::unexpected(std::move(value).error());
  out.*f.member = std::move(*value);
  return {};
}

// Reads an object's members into `out`, after its opening brace and through
// the closing one: each of T's keys at most once, the missing ones refused or
// given their defaults. `other(key)` is asked first about a key that is not
// T's: it reads the value and answers true when the key is its own (a record
// with one more member beside T's); otherwise the value is skipped.
template <class T, class Other> Result<void> read_members(Reader& reader, T& out, Other&& other) {
  std::array<bool, field_count<T>> seen{};
  while (true) {
    std::optional<std::string_view> key = TRY(reader.next_key());
    if (!key)
      break;
    bool known = false;
    Result<void> read = {};
    each_field<T>([&](auto i, const auto& f) {
      if (!f.matches(*key))
        return true;
      known = true;
      if (seen[i])
        read = std::unexpected(reader.error_after_last(fmt::format("duplicate field `{}`", f.key)));
      else
        read = read_field(f, reader, out);
      seen[i] = true;
      return false;
    });
    TRY(std::move(read));
    if (!known && !TRY(other(*key)))
      TRY(reader.skip_value());
  }
  // The closing brace is read: check what is missing, in declaration order.
  Result<void> complete = {};
  each_field<T>([&](auto i, const auto& f) {
    if (seen[i])
      return true;
    if (f.missing == Missing::refused) {
      complete = std::unexpected(reader.error_after_last(fmt::format("missing field `{}`", f.key)));
      return false;
    }
    out.*f.member = f.make_default();
    return true;
  });
  return complete;
}

} // namespace detail

template <Described T> struct Codec<T> {
  static Result<T> read(Reader& reader) {
    switch (reader.peek()) {
    case Next::object:
      return read_object(reader);
    case Next::array:
      return read_array(reader);
    default:
      return std::unexpected(reader.invalid_type(expected()));
    }
  }

  static void write(Writer& writer, const T& value) {
    writer.begin_object();
    detail::each_field<T>([&](auto, const auto& f) {
      const auto& member = value.*f.member;
      if (f.should_write(member))
        detail::write_member<typename std::remove_cvref_t<decltype(f)>::codec_type>(writer, f.key, member);
      return true;
    });
    writer.end_object();
  }

private:
  static constexpr std::size_t count = detail::field_count<T>;

  static std::string expected() { return fmt::format("struct {}", Describe<T>::name); }

  static Result<T> read_object(Reader& reader) {
    TRY(reader.begin_object(expected()));
    T out{};
    TRY(detail::read_members(reader, out, [](std::string_view) -> Result<bool> { return false; }));
    return out;
  }

  static Result<T> read_array(Reader& reader) {
    TRY(reader.begin_array(expected()));
    T out{};
    bool ended = false;
    Result<void> read = {};
    detail::each_field<T>([&](auto i, const auto& f) {
      if (!ended) {
        auto more = reader.next_element();
        if (!more) {
          read = std::unexpected(std::move(more).error());
          return false;
        }
        ended = !*more;
      }
      if (!ended) {
        read = detail::read_field(f, reader, out);
        return read.has_value();
      }
      // Only fields with a default may be left off (a plain optional may not).
      if (f.missing != Missing::defaulted) {
        read = std::unexpected(reader.error_after_last(
            fmt::format("invalid length {}, expected {} with {} elements", i.value, expected(), count)));
        return false;
      }
      out.*f.member = f.make_default();
      return true;
    });
    TRY(std::move(read));
    if (!ended && TRY(reader.next_element()))
      return std::unexpected(reader.error_at_next("trailing characters"));
    return out;
  }
};

// ---- enumerations ---------------------------------------------------------

// Written as the name; read from the name or from a one-key object with a null
// value ({"Stopped": null}). Names match exactly.
// The name an enumeration value is written under; empty for a value outside
// its table.
template <NamedEnum E> constexpr std::string_view enum_name(E value) {
  for (const auto& [v, name] : EnumNames<E>::names)
    if (v == value)
      return name;
  return {};
}

template <NamedEnum E> struct Codec<E> {
  static Result<E> read(Reader& reader) {
    switch (reader.peek()) {
    case Next::string: {
      std::string_view name = TRY(reader.read_string());
      return lookup(reader, name);
    }
    case Next::object: {
      TRY(reader.begin_object(expected()));
      std::optional<std::string_view> key = TRY(reader.next_key());
      if (!key)
        return std::unexpected(reader.invalid_value("map", "map with a single key"));
      E value = TRY(lookup(reader, *key));
      TRY(reader.read_null("unit"));
      if (TRY(reader.next_key()))
        return std::unexpected(reader.invalid_value("map", "map with a single key"));
      return value;
    }
    default:
      return std::unexpected(reader.invalid_type(expected()));
    }
  }

  static void write(Writer& writer, E value) {
    for (const auto& [known, name] : EnumNames<E>::names) {
      if (known == value) {
        writer.string(name);
        return;
      }
    }
    // A value outside the table is a broken record: refuse to write it.
    writer.fail(fmt::format("{} {} has no name", expected(), static_cast<long long>(value)));
  }

  static constexpr auto names = [] {
    std::array<std::string_view, std::size(EnumNames<E>::names)> list{};
    for (std::size_t i = 0; i < list.size(); ++i)
      list[i] = EnumNames<E>::names[i].second;
    return list;
  }();

private:
  static std::string expected() {
    if constexpr (requires { EnumNames<E>::name; })
      return fmt::format("enum {}", EnumNames<E>::name);
    else
      return "a variant name";
  }

  static Result<E> lookup(const Reader& reader, std::string_view name) {
    for (const auto& [known, known_name] : EnumNames<E>::names)
      if (name == std::string_view(known_name))
        return known;
    return std::unexpected(reader.error_after_last(unknown_variant(name, names)));
  }
};

// ---- plain values ---------------------------------------------------------

template <> struct Codec<bool> {
  static Result<bool> read(Reader& reader) { return reader.read_bool(); }
  static void write(Writer& writer, bool value) { writer.boolean(value); }
};

template <class I>
requires(std::integral<I> && !std::same_as<I, bool>) struct Codec<I> {
  static constexpr std::string_view name = [] {
    constexpr bool s = std::is_signed_v<I>;
    switch (sizeof(I)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
    }
  }();

  static Result<I> read(Reader& reader) {
    if constexpr (std::is_signed_v<I>) {
      std::int64_t value =
          TRY(reader.read_signed(std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), name));
      return static_cast<I>(value);
    } else {
      std::uint64_t value = TRY(reader.read_unsigned(std::numeric_limits<I>::max(), name));
      return static_cast<I>(value);
    }
  }
  static void write(Writer& writer, I value) { writer.integer(value); }
};

// A number that is not finite has no JSON form. Written as null it would make a
// file its own reader refuses, so writing fails instead; an optional number is
// written as null, which reads back as absent.
template <> struct Codec<double> {
  static Result<double> read(Reader& reader) { return reader.read_double(); }
  static void write(Writer& writer, double value) {
    if (std::isfinite(value))
      writer.number(value);
    else
      writer.fail("a number that is not finite cannot be written");
  }
};

template <> struct Codec<std::string> {
  static Result<std::string> read(Reader& reader) {
    std::string_view text = TRY(reader.read_string());
    return std::string(text);
  }
  static void write(Writer& writer, const std::string& value) { writer.string(value); }
};

// A path is written as its text and must be UTF-8 to be written at all. A NUL
// byte would silently cut the path short at the system call: refused both ways.
template <> struct Codec<std::filesystem::path> {
  static Result<std::filesystem::path> read(Reader& reader) {
    std::string_view text = TRY(reader.read_string("path string"));
    if (text.find('\0') != std::string_view::npos)
      return std::unexpected(reader.invalid_value("path string without NUL characters"));
    return std::filesystem::path(text);
  }
  static void write(Writer& writer, const std::filesystem::path& value) {
    if (value.native().find('\0') != std::string::npos)
      writer.fail("path contains a NUL character");
    else
      writer.string(value.native(), k_invalid_path);
  }
};

// Null reads as absent; absent is written as null (see write_if_present).
template <class T> struct Codec<std::optional<T>> {
  static Result<std::optional<T>> read(Reader& reader) {
    if (reader.peek() == Next::null) {
      TRY(reader.read_null());
      return std::optional<T>{};
    }
    T value = TRY(Codec<T>::read(reader));
    return std::optional<T>(std::move(value));
  }
  static void write(Writer& writer, const std::optional<T>& value) {
    if (value)
      Codec<T>::write(writer, *value);
    else
      writer.null();
  }
};

template <> struct Codec<std::optional<double>> {
  static Result<std::optional<double>> read(Reader& reader) {
    if (reader.peek() == Next::null) {
      TRY(reader.read_null());
      return std::optional<double>{};
    }
    double value = TRY(reader.read_double());
    return std::optional<double>(value);
  }
  static void write(Writer& writer, const std::optional<double>& value) {
    if (value && std::isfinite(*value))
      writer.number(*value);
    else
      writer.null();
  }
};

template <class T> struct Codec<std::vector<T>> {
  static Result<std::vector<T>> read(Reader& reader) {
    TRY(reader.begin_array("a sequence"));
    std::vector<T> out;
    while (TRY(reader.next_element()))
      out.push_back(TRY(Codec<T>::read(reader)));
    return out;
  }
  static void write(Writer& writer, const std::vector<T>& value) {
    writer.begin_array();
    for (const T& element : value)
      Codec<T>::write(writer, element);
    writer.end_array();
  }
};

// A key given twice keeps its later value.
template <class T> struct Codec<std::map<std::string, T>> {
  static Result<std::map<std::string, T>> read(Reader& reader) {
    TRY(reader.begin_object("a map"));
    std::map<std::string, T> out;
    while (true) {
      std::optional<std::string_view> key = TRY(reader.next_key());
      if (!key)
        return out;
      T value = TRY(Codec<T>::read(reader));
      out.insert_or_assign(std::string(*key), std::move(value));
    }
  }
  static void write(Writer& writer, const std::map<std::string, T>& value) {
    writer.begin_object();
    for (const auto& [key, element] : value) {
      writer.key(key);
      Codec<T>::write(writer, element);
    }
    writer.end_object();
  }
};

namespace detail {

// Pairs and tuples are arrays of exactly their size.
template <class Tuple> struct TupleCodec {
  static constexpr std::size_t size = std::tuple_size_v<Tuple>;

  static Result<Tuple> read(Reader& reader) {
    std::string expected = fmt::format("a tuple of size {}", size);
    TRY(reader.begin_array(expected));
    Tuple out{};
    Result<void> read = {};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (read_element<I>(reader, out, read, expected) && ...);
    }
    (std::make_index_sequence<size>{});
    TRY(std::move(read));
    if (TRY(reader.next_element()))
      return std::unexpected(reader.error_at_next("trailing characters"));
    return out;
  }

  static void write(Writer& writer, const Tuple& value) {
    writer.begin_array();
    std::apply([&](const auto&... element) { (write_to(writer, element), ...); }, value);
    writer.end_array();
  }

private:
  template <std::size_t I>
  static bool read_element(Reader& reader, Tuple& out, Result<void>& read, const std::string& expected) {
    auto more = reader.next_element();
    if (!more) {
      read = std::unexpected(std::move(more).error());
      return false;
    }
    if (!*more) {
      read = std::unexpected(
          reader.error_after_last(fmt::format("invalid length {}, expected {}", I, expected)));
      return false;
    }
    auto element = Codec<std::tuple_element_t<I, Tuple>>::read(reader);
    if (!element) {
      read = std::unexpected(std::move(element).error());
      return false;
    }
    std::get<I>(out) = std::move(*element);
    return true;
  }
};

} // namespace detail

template <class A, class B> struct Codec<std::pair<A, B>> : detail::TupleCodec<std::pair<A, B>> {};

template <class... Ts> struct Codec<std::tuple<Ts...>> : detail::TupleCodec<std::tuple<Ts...>> {};

} // namespace tov::json
