#pragma once
// The languages the program offers, with their English and native names, as
// the language window lists them. The flags the window draws come with the
// window.

#include <optional>
#include <span>
#include <string_view>

namespace tov::i18n {

struct LanguageInfo {
  std::string_view code; // lower case, "pt-br", "sr-latn", "ca-es-valencia"
  std::string_view english_name;
  std::string_view native_name;
};

// All 86, English first, then by code.
std::span<const LanguageInfo> language_infos();

// The row whose code equals `code` as a whole, ASCII case ignored: PT-br
// finds pt-br, pt-pt finds nothing (no fallback to the base language).
std::optional<LanguageInfo> language_info(std::string_view code);

} // namespace tov::i18n
