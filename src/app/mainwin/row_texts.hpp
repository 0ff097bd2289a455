#pragma once
// The size, date and progress texts of a list row.
//
// Threads: any; the language is passed in or read as the current one.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "app/model/item.hpp"
#include "app/model/ui_language.hpp"
#include "app/settings/regional.hpp"

namespace tov::list {

// The size as the list writes it; in English every space is doubled
// ("1.50  KB"), which reads better in the narrow column.
std::string size_text(std::uint64_t bytes, const model::UiLanguage& language);

// A stored local time as a row shows it, in the settings' regional format
// (`format`: the user's own when `custom`, else the computer's): a custom
// format, and any format outside English, as date and time in a
// left-to-right isolate ("2026-03-05 14:03:09"); in English without a custom
// format "Mar 05 14:03:09 2026" with the format's clock.
std::string format_row_date(std::chrono::local_seconds at, const regional::Regional& format,
                            const model::UiLanguage& language);

// Whether the progress is known, and the fraction (0..1): 1 when finished,
// else the bytes done (at most the size) of a known, non-zero size.
std::pair<bool, float> progress_of(const model::Item& item);

} // namespace tov::list
