#pragma once
// Finding installed font files through fontconfig: by family name, by the
// language a font must cover (for the script fallbacks of a language), and by
// one character no chosen font has. Any thread: fontconfig's default
// configuration is loaded once and only read afterwards.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/text/error.hpp"

namespace tov::text {

// One face inside a font file (collections hold several).
struct FontFile {
  std::filesystem::path path;
  int index = 0;
  std::string family;
  friend bool operator==(const FontFile&, const FontFile&) = default;
};

enum class Weight { regular, bold };

// The installed face of exactly this family (ASCII case ignored). fontconfig
// would substitute another family; that counts as not found here, so callers
// can fall back in their own order.
std::expected<FontFile, TextError> find_family(std::string_view family, Weight weight = Weight::regular);

// An upright face whose language coverage includes `language` (a code of the
// language table, "fa", "zh-hans"), preferring the Noto Sans faces that
// Debian ships per script, then any face that covers it.
std::expected<FontFile, TextError> find_for_language(std::string_view language,
                                                     Weight weight = Weight::regular);

// An upright face that has a glyph for `c`, Noto Sans faces first.
std::expected<FontFile, TextError> find_for_char(char32_t c);

} // namespace tov::text
