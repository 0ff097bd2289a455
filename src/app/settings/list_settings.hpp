#pragma once
// The settings alone from the bytes of the download list file, for readers
// that need nothing else of the list (the debrid account loader).

#include <string_view>

#include "app/settings/settings.hpp"

namespace tov::settings {

// In the object form only the member "settings" is read (given twice: refused;
// missing: the defaults); every other member is skipped, but must be
// well-formed. In the array form the settings stand where the list file's
// array form has them, fifth after next_id, items, columns and
// workspace_columns; a shorter array gives the defaults. A UTF-8 byte-order
// mark is skipped; only white space may follow the list.
json::Result<Settings> parse_list_settings(std::string_view bytes);

} // namespace tov::settings
