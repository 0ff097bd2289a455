#pragma once
// Which fonts the toolkit gets and in what order each family tries them:
// the families the widgets ask for (`tahoma`, its dialog font, `tahoma-bold`,
// `arial-bold`, besides the toolkit's proportional and monospace families),
// the design-system typeface for the oressa themes, the script fonts of the
// current language (of every language while the language window is open) and
// the symbol font, each found among Debian's fonts through fontconfig.
// Pure given a `FontSource`; the state that skips needless rebuilds is the
// caller's (UI thread).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/text/fontfind.hpp"

namespace tov::text {

// A script font family and the language codes that need it.
struct ScriptFontRow {
  std::string_view family;
  std::span<const std::string_view> languages;
};

// `SCRIPT_FONTS`, in the order fallbacks are appended.
std::span<const ScriptFontRow> script_font_rows();

// The family names of the rows that apply: every row in all-scripts mode,
// else the rows listing `code` exactly.
std::vector<std::string_view> script_font_families(bool all_scripts, std::string_view code);

// Where font files come from: fontconfig, or a test's table.
class FontSource {
public:
  virtual ~FontSource() = default;
  virtual std::optional<FontFile> family(std::string_view name, Weight weight) = 0;
  virtual std::optional<FontFile> language(std::string_view code) = 0;
};

class SystemFonts final : public FontSource {
public:
  std::optional<FontFile> family(std::string_view name, Weight weight) override;
  std::optional<FontFile> language(std::string_view code) override;
};

struct InstalledFont {
  std::string name;
  FontFile file;
  bool fallback = false; // drawn only for what the fonts before it lack
  friend bool operator==(const InstalledFont&, const InstalledFont&) = default;
};

// Names of the toolkit's two generic families and of its built-in font.
inline constexpr std::string_view k_proportional = "proportional";
inline constexpr std::string_view k_monospace = "monospace";
inline constexpr std::string_view k_toolkit_default = "toolkit-default";

struct FontDefinitions {
  std::vector<InstalledFont> fonts;
  std::vector<std::pair<std::string, std::vector<std::string>>> families;

  const std::vector<std::string>* family(std::string_view name) const;
  const InstalledFont* font(std::string_view name) const;
  friend bool operator==(const FontDefinitions&, const FontDefinitions&) = default;
};

struct FontRequest {
  std::string_view language; // the current language's code
  bool all_scripts = false;  // the language window is open
  bool design_fonts = false; // an oressa theme is in effect
};

FontDefinitions font_definitions(FontSource& source, const FontRequest& request);

// What the fonts were last built for. None before the first build.
struct FontState {
  std::optional<std::string> language;
  bool all_scripts = false;
  bool design_fonts = false;
};

// False when the last build holds for `request`: the same modes and a language
// needing the same script fonts (English to German, say, or any change while
// all scripts are in). The caller then only records the new language.
bool fonts_need_rebuild(const FontState& state, const FontRequest& request);

} // namespace tov::text
