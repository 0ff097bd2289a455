#pragma once
// application/x-www-form-urlencoded: the name=value&... form of queries and
// form bodies.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tov::url::form_urlencoded {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Splits on "&" (empty pieces skipped), then on the first "="; "+" reads as a
// space and %XX escapes are decoded. Names and values come out as valid UTF-8
// (ill-formed sequences read as U+FFFD).
Pairs parse(std::string_view bytes);

// The reverse: "+" for space, everything outside ASCII letters, digits and
// "*-._" percent-encoded. Bytes are encoded as given, so text that is not
// UTF-8 survives the round trip.
std::string serialize(const Pairs& pairs);

} // namespace tov::url::form_urlencoded
