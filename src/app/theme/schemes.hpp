#pragma once
// Theme file text into a theme document, by the file's extension: TOML and
// JSON as they are, pywal's colours file and Base16 schemes (".yaml", ".yml")
// converted into seeds, with their text, muted and accent colours corrected
// where they would not read.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/theme/document.hpp"
#include "app/theme/record.hpp"

namespace tov::schemes {

using themefile::Document;
using Notes = std::vector<std::string>;

struct Parsed {
  Document document;
  Notes notes; // contrast corrections of a converted scheme
};

// Whether the text stays within the nesting a theme document may have
// (themefile::k_max_depth), by the file's extension as parse_theme_text reads it.
bool within_depth(const std::filesystem::path& path, std::string_view text);

// Errors read "{path}: {message}".
std::expected<Parsed, std::string> parse_theme_text(const std::filesystem::path& path, std::string_view text);

// The nine colours a converted scheme gives.
struct SchemeColours {
  theme::Color background;
  theme::Color surface;
  theme::Color header;
  theme::Color text;
  theme::Color muted;
  theme::Color accent;
  theme::Color error;
  theme::Color warning;
  theme::Color success;
  friend bool operator==(const SchemeColours&, const SchemeColours&) = default;
};

struct Scheme {
  SchemeColours colours;
  std::string name; // empty when the scheme names none
};

bool is_pywal_colors(const Document& value);
// "rgb" or "rrggbb", blanks and leading '#' skipped; opaque.
std::optional<theme::Color> parse_scheme_color(std::string_view text);

// A Base16 scheme by its own small line reader; the error is the message alone.
std::expected<Scheme, std::string> read_base16(std::string_view text);
// The Base16 text of a scheme (base00 to base0F as the reader maps them back).
std::string write_base16(const SchemeColours& colours, std::string_view name);
std::expected<Scheme, std::string> read_pywal(const Document& doc);

void fix_scheme_contrast(SchemeColours& colours, Notes& notes);
Document scheme_table(const SchemeColours& colours, std::string_view name);

} // namespace tov::schemes
