#pragma once
// Reading a theme document into a theme record. A bad key or value never fails
// the reading: it becomes one warning and leaves the value as it was.

#include <string>
#include <string_view>
#include <vector>

#include "app/theme/document.hpp"
#include "app/theme/record.hpp"

namespace tov::themefile {

using Warnings = std::vector<std::string>;

// Theme ids and icon-set names become file and folder names: one with a path
// separator, "..", a NUL or nothing at all names nothing.
bool is_safe_theme_id(std::string_view id);

// The colours of a list of theme values, in order, up to the first value
// that is not a colour text; `failed` is set when one stopped it.
std::vector<theme::Color> colors_of(const Document& values, bool& failed);

void read_seeds(const Document& value, theme::Theme& theme, Warnings& warnings);
void read_sizes(const Document& value, theme::Theme& theme, Warnings& warnings);
// Roles, ramps and flags of one palette; `table` is the key the value came from.
void read_colors(std::string_view table, const Document& value, theme::Palette& palette, Warnings& warnings);
// True when the key and the word are a control and one of its styles.
bool set_control(theme::ThemeControls& controls, std::string_view key, std::string_view word);

// Seeds, then "contrast", then every other key in key order, onto `theme`.
// "name" and "inherits" are the caller's.
void apply_document(const Document& doc, theme::Theme& theme, Warnings& warnings);

// A built-in theme source in TOML, read on top of the classic theme. Its
// warnings are dropped; a source that cannot be read gives the classic theme.
theme::Theme read_theme(std::string_view id, std::string_view source);

// The whole theme as a document: reading it on top of the classic theme gives
// the theme back, as long as no colour is a translucent one that premultiplying
// cannot give (alpha 0 with colour bytes).
Document theme_document(const theme::Theme& theme);

} // namespace tov::themefile
