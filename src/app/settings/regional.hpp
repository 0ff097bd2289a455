#pragma once
// How the settings file stores the record `regional` (the type and the
// computer's own format are the regional formats of the i18n library).

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "base/json_record.hpp"
#include "i18n/regional.hpp"


template <> struct tov::json::EnumNames<tov::regional::DateOrder> {
  static constexpr std::string_view name = "DateOrder";
  static constexpr std::array names{std::pair{regional::DateOrder::day_month_year, "dmy"},
                                    std::pair{regional::DateOrder::month_day_year, "mdy"},
                                    std::pair{regional::DateOrder::year_month_day, "ymd"}};
};

// An object (keys custom, order, clock24, week_start) or an array of those
// values in order. A missing `custom` is false; a missing `order`, `clock24`
// or `week_start` is the computer's, detected once per record read.
template <> struct tov::json::Codec<tov::regional::Regional> {
  static Result<regional::Regional> read(Reader& reader);
  static void write(Writer& writer, const regional::Regional& value);
};
