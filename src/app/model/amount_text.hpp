#pragma once
// Sizes, speeds and durations as the list, the details pane and the progress
// window show them. In English they are written directly ("1.50 KB",
// "0.500 KB/sec", "1 min 0 sec"); in any other language the unit templates
// come from the catalog under the context "unit", with the number in the
// language's digits inside a left-to-right isolate.
//
// Pure functions of their arguments and the language; any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/model/ui_language.hpp"

namespace tov::model {

// Bytes below 1024, else KB, MB or GB (steps of 1024) with 2 decimals.
std::string format_size(std::uint64_t bytes, const UiLanguage& language = UiLanguage::current());
// KB (also below 1024 bytes), MB or GB with 3 decimals.
std::string format_size_fine(std::uint64_t bytes, const UiLanguage& language = UiLanguage::current());
// KB/sec below 1048576 bytes per second, else MB/sec, 3 decimals.
std::string format_speed(double bytes_per_second, const UiLanguage& language = UiLanguage::current());
// "{s} sec", "{m} min {s} sec" or "{h} hour(s) {m} min" of the whole seconds
// nearest to `seconds`; negative or NaN counts as 0.
std::string format_duration(double seconds, const UiLanguage& language = UiLanguage::current());
// `value` with `decimals` decimals in the language's number format, isolated,
// filled as {n} into the catalog's "unit" translation of `english_template`.
std::string format_amount(double value, int decimals, std::string_view english_template,
                          const UiLanguage& language = UiLanguage::current());

} // namespace tov::model
