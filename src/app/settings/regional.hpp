#pragma once
// How dates and times are written: the settings record `regional`, and the
// computer's own regional format that fills what a stored record lacks.
//
// NOTE: the detection belongs with the regional formats of the i18n library;
// it lives here until those are built, as the settings are its only user.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "base/json_record.hpp"

namespace tov::regional {

enum class DateOrder : std::uint8_t { dmy, mdy, ymd };

struct Regional {
  bool custom = false; // false: follow the computer's region
  DateOrder order = DateOrder::dmy;
  bool clock24 = true;
  std::uint8_t week_start = 1; // 0 Sunday ... 6 Saturday; not limited here
  friend bool operator==(const Regional&, const Regional&) = default;
};

// The computer's date order, clock and first day of the week, `custom` false,
// from the locale named by LC_ALL, LC_TIME or LANG (the first one set). Never
// fails: a locale the library does not know gives its root format.
Regional detect_system_format();

} // namespace tov::regional

template <> struct tov::json::EnumNames<tov::regional::DateOrder> {
  static constexpr std::string_view name = "DateOrder";
  static constexpr std::array names{std::pair{regional::DateOrder::dmy, "dmy"},
                                    std::pair{regional::DateOrder::mdy, "mdy"},
                                    std::pair{regional::DateOrder::ymd, "ymd"}};
};

// An object (keys custom, order, clock24, week_start) or an array of those
// values in order. A missing `custom` is false; a missing `order`, `clock24`
// or `week_start` is the computer's, detected once per record read.
template <> struct tov::json::Codec<tov::regional::Regional> {
  static Result<regional::Regional> read(Reader& reader);
  static void write(Writer& writer, const regional::Regional& value);
};
