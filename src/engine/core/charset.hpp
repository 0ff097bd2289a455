#pragma once
// Bytes in a legacy character set made into UTF-8 text, for names that
// servers send without saying how they are encoded.

#include <optional>
#include <string>
#include <string_view>

namespace tov::charset {

// The character set that detection guesses for the bytes ("WINDOWS-1252",
// "GB18030", ...); none when it has no guess.
std::optional<std::string> detect(std::string_view bytes);

// The bytes read in the named character set, as UTF-8; none when the name is
// unknown or the bytes are not valid in it.
std::optional<std::string> to_utf8(std::string_view bytes, std::string_view charset);

// Text from bytes of unknown encoding: valid UTF-8 as it is, else read in the
// detected character set, else with each ill-formed sequence as U+FFFD.
std::string text_from_bytes(std::string_view bytes);

} // namespace tov::charset
