#pragma once
// The settings record as an in-memory JSON value: the same keys and forms as
// the written record, used where settings are compared key by key.

#include <nlohmann/json.hpp>

#include "app/settings/settings.hpp"
#include "base/json_value.hpp"

namespace tov::settings {

// An object with all 119 keys in declaration order, secrets in their stored
// forms (unchanged while the thread's SecretPassThrough is open). A record
// that cannot be written gives null.
nlohmann::ordered_json to_value(const Settings& settings);

// An object by key or an array by position, as strictly as from text (a
// failure carries no position). Anything else is refused.
json::Result<Settings> from_value(const nlohmann::ordered_json& value);

} // namespace tov::settings
