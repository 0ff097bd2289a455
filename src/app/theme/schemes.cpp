/*
 * Routes theme text by file extension. TOML and ordinary JSON are passed on as parsed, while YAML
 * and pywal's JSON are first reduced to a Scheme of nine colours. Both converted formats then
 * share one path: contrast correction, which may alter three of the colours and leaves a note for
 * each one altered, and then the table that becomes the document. The two readers return bare
 * messages, and parse_theme_text puts the path in front of them. Nothing is kept between calls.
 */
#include "app/theme/schemes.hpp"

#include <array>

#include <fmt/format.h>

#include "app/theme/palette.hpp"
#include "base/ascii.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"

namespace tov::schemes {
namespace {

using theme::Color;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Used on keys only. Any run of either quote mark goes from both ends and the two ends need not
// match, so "base00" in quotes and bare base00 give the same key.
std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && (s.front() == '"' || s.front() == '\''))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\''))
    s.remove_suffix(1);
  return s;
}

// The value after a key's colon, per the scheme format's quoting and comments.
std::expected<std::string_view, std::string> scheme_value(std::string_view raw, std::size_t line) {
  std::string_view v = text::trim_ascii(raw);
  // The next quote of the same kind ends the value and no escapes are read. Searching from index 1
  // skips the opening quote. A '#' between the quotes belongs to the value, which is how a quoted
  // "#1a2b3c" survives.
  if (!v.empty() && (v.front() == '"' || v.front() == '\'')) {
    std::size_t close = v.find(v.front(), 1);
    if (close == std::string_view::npos)
      return std::unexpected(fmt::format("line {}: a quote isn't closed", line));
    // Only blanks or a comment may follow the closing quote.
    std::string_view rest = text::trim_ascii(v.substr(close + 1));
    if (!rest.empty() && rest.front() != '#')
      return std::unexpected(fmt::format("line {}: text after a quoted value", line));
    return v.substr(1, close - 1);
  }
  // A leading '#' is read as the start of a colour, not of a comment: `#1a2b3c # note` gives
  // `#1a2b3c`. Without a blank, end is npos and the whole value is returned.
  if (!v.empty() && v.front() == '#') {
    std::size_t end = v.find_first_of(" \t");
    return v.substr(0, end);
  }
  // A '#' opens a comment only after a blank, so `C#` stays whole while `Ocean #2` becomes
  // `Ocean`. Writing the bound as i + 1 keeps an empty value from wrapping the unsigned size.
  for (std::size_t i = 0; i + 1 < v.size(); ++i)
    if (is_blank(v[i]) && v[i + 1] == '#')
      return text::trim_ascii(v.substr(0, i));
  return v;
}

// Base16 numbers the reader needs, in the order a missing one is named.
constexpr std::array<int, 8> k_required{0x00, 0x01, 0x04, 0x05, 0x08, 0x0A, 0x0B, 0x0D};

// Has three outcomes: a colour, an error for an entry that is present but unreadable, and an empty
// optional for an absent one, whose name goes into `missing`. This lets the caller gather the
// absent names into one message but stop at the first bad value.
std::expected<std::optional<Color>, std::string> pywal_color(const Document& doc,
                                                             std::vector<std::string>& missing,
                                                             const char* section, const std::string& key) {
  auto s = doc.find(section);
  auto entry = s != doc.end() && s->is_object() ? s->find(key) : doc.end();
  // The section is tested before the entry because `entry` belongs to `s` only when `s` is an
  // object; otherwise it is doc's end and must not be compared with s->end().
  if (s == doc.end() || !s->is_object() || entry == s->end()) {
    missing.push_back(fmt::format("{}.{}", section, key));
    return std::nullopt;
  }
  std::optional<Color> c;
  if (entry->is_string())
    c = parse_scheme_color(entry->get_ref<const std::string&>());
  if (!c)
    return std::unexpected(
        fmt::format("{}.{}: {} is not a colour", section, key, themefile::value_text(*entry)));
  return c;
}

// `c` may be a member of `s` itself. That works because only the three backdrops are read from
// `s`, and they are not written here.
void fix_one(Color& c, std::string_view name, float minimum, const SchemeColours& s, Notes& notes) {
  const Color old = c;
  // Moving the colour for one backdrop can spoil it for another, so all three are tested again
  // before each round. A colour that already passes is left untouched. After four rounds the last
  // result is kept, even if some minimum is still not met.
  for (int pass = 0; pass < 4; ++pass) {
    if (palette::contrast(c, s.background) >= minimum && palette::contrast(c, s.surface) >= minimum &&
        palette::contrast(c, s.header) >= minimum)
      break;
    for (Color against : {s.background, s.surface, s.header})
      c = palette::ensure_contrast(c, against, minimum);
  }
  if (c != old)
    notes.push_back(fmt::format("contrast: {} {} made {} to read at {}:1", name, palette::color_hex(old),
                                palette::color_hex(c), minimum));
}

std::string file_stem(const std::filesystem::path& path) {
  return path.stem().string();
}

} // namespace

// Theme documents have a "colors" object of their own, as scheme_table shows, so that section
// counts as pywal's only when it holds color0. A "special" object is enough by itself.
bool is_pywal_colors(const Document& value) {
  if (!value.is_object())
    return false;
  if (auto special = value.find("special"); special != value.end() && special->is_object())
    return true;
  auto colors = value.find("colors");
  return colors != value.end() && colors->is_object() && colors->contains("color0");
}

std::optional<Color> parse_scheme_color(std::string_view text) {
  text = text::trim_ascii(text);
  while (!text.empty() && text.front() == '#')
    text.remove_prefix(1);
  // This check also bounds the loop below: at most six characters are written into the six digits.
  if (text.size() != 3 && text.size() != 6)
    return std::nullopt;
  std::array<int, 6> digits{};
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((digits[i] = ascii::hex_value(text[i])) < 0)
      return std::nullopt;
  // Multiplying by 17 doubles a hex digit: "f80" gives 255, 136, 0, the same as "ff8800".
  if (text.size() == 3)
    return Color{std::uint8_t(digits[0] * 17), std::uint8_t(digits[1] * 17), std::uint8_t(digits[2] * 17),
                 255};
  // Two digits make one channel: "1a2b3c" gives 26, 43, 60.
  return Color{std::uint8_t(digits[0] * 16 + digits[1]), std::uint8_t(digits[2] * 16 + digits[3]),
               std::uint8_t(digits[4] * 16 + digits[5]), 255};
}

// Accepts the base keys both at the top level and indented under `palette:`. A repeated key
// replaces the earlier colour.
std::expected<Scheme, std::string> read_base16(std::string_view text) {
  // A UTF-8 byte order mark would otherwise become part of the first key, which would then match
  // nothing.
  if (text.starts_with("\xEF\xBB\xBF"))
    text.remove_prefix(3);
  std::array<std::optional<Color>, 16> base;
  bool seen_base = false;
  bool in_palette = false;
  std::string name;
  std::size_t number = 0;
  while (!text.empty() || number == 0) {
    ++number;
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    // Must be taken from the untrimmed line, since indentation alone tells a top-level key from a
    // nested one.
    const bool top = !line.empty() && !is_blank(line.front());
    std::string_view trimmed = text::trim_ascii(line);
    if (trimmed.empty() || trimmed.front() == '#' || trimmed == "---" || trimmed == "...")
      continue;
    // Comes before the colon test so that nested content under other keys is passed over instead
    // of failing as a malformed line.
    if (!top && !in_palette)
      continue;
    std::size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos)
      return std::unexpected(fmt::format("line {}: not a key: value line", number));
    std::string key = text::ascii_lower(strip_quotes(text::trim_ascii(trimmed.substr(0, colon))));
    auto value = scheme_value(trimmed.substr(colon + 1), number);
    if (!value)
      return std::unexpected(value.error());
    // Each top-level key decides the state anew: `palette:` with no value opens the block, and any
    // other key closes it.
    if (top) {
      in_palette = key == "palette" && value->empty();
      if (in_palette)
        continue;
    }
    if (key.size() == 6 && key.starts_with("base") && ascii::hex_value(key[4]) >= 0 &&
        ascii::hex_value(key[5]) >= 0) {
      // Set before the range test, so base10 and above still mark the text as a scheme. Their
      // colours are then skipped unchecked: base17 gives 1 * 16 + 7 = 23.
      seen_base = true;
      int n = ascii::hex_value(key[4]) * 16 + ascii::hex_value(key[5]);
      if (n >= 16)
        continue;
      auto c = parse_scheme_color(*value);
      if (!c)
        return std::unexpected(fmt::format("line {}: {}: {} is not a colour", number, key, *value));
      base[n] = c;
    } else if (top && key == "name" && !value->empty()) {
      // `name` wins over `scheme` in either order, because it always overwrites while `scheme`
      // only fills an empty name.
      name = *value;
    } else if (top && key == "scheme" && !value->empty() && name.empty()) {
      name = *value;
    }
  }
  if (!seen_base)
    return std::unexpected("not a Base16 scheme: no base00 to base0F");
  // Gathers all the absent colours into one message, such as "base0A, base0D", so that a file can
  // be completed in one go.
  std::string lacking;
  for (int n : k_required)
    if (!base[n])
      lacking += fmt::format("{}base{:02X}", lacking.empty() ? "" : ", ", n);
  if (!lacking.empty())
    return std::unexpected("the scheme lacks " + lacking);
  return Scheme{{.background = *base[0x01],
                 .surface = *base[0x00],
                 .header = *base[0x01],
                 .text = *base[0x05],
                 .muted = *base[0x04],
                 .accent = *base[0x0D],
                 .error = *base[0x08],
                 .warning = *base[0x0A],
                 .success = *base[0x0B]},
                name};
}

// Writes just the eight colours that read_base16 requires. base01 is filled from c.background and
// c.header is not written, so a scheme where the two differ reads back with its header equal to
// the background.
std::string write_base16(const SchemeColours& c, std::string_view name) {
  auto hex = [](Color color) { return palette::color_hex(color).substr(1); };
  // Base16 has one colour for background and header; the header is written as base01.
  return fmt::format("scheme: \"{}\"\nbase00: \"{}\"\nbase01: \"{}\"\nbase04: \"{}\"\nbase05: \"{}\"\n"
                     "base08: \"{}\"\nbase0A: \"{}\"\nbase0B: \"{}\"\nbase0D: \"{}\"\n",
                     name, hex(c.surface), hex(c.background), hex(c.muted), hex(c.text), hex(c.error),
                     hex(c.warning), hex(c.success), hex(c.accent));
}

std::expected<Scheme, std::string> read_pywal(const Document& doc) {
  std::vector<std::string> missing;
  // An absent colour is not an error yet: it is noted in `missing` and reported together with the
  // others further down.
  auto background = pywal_color(doc, missing, "special", "background");
  if (!background)
    return std::unexpected(background.error());
  auto foreground = pywal_color(doc, missing, "special", "foreground");
  if (!foreground)
    return std::unexpected(foreground.error());
  std::array<std::optional<Color>, 16> colors;
  auto section = doc.find("colors");
  // Each colour that is present must parse, even one the Scheme does not use, but only color1 to
  // color4 have to be there.
  for (int i = 0; i < 16; ++i) {
    const std::string key = fmt::format("color{}", i);
    const bool present = section != doc.end() && section->is_object() && section->contains(key);
    if (present) {
      // Presence was checked just above, so nothing lands in this list; it only fills the
      // parameter.
      std::vector<std::string> ignored;
      auto c = pywal_color(doc, ignored, "colors", key);
      if (!c)
        return std::unexpected(c.error());
      colors[i] = *c;
    } else if (i >= 1 && i <= 4) {
      missing.push_back("colors." + key);
    }
  }
  if (!missing.empty()) {
    std::string list;
    for (const auto& m : missing)
      list += (list.empty() ? "" : ", ") + m;
    return std::unexpected("pywal's colours lack " + list);
  }
  // The double dereference relies on the return above: with `missing` empty, both optionals hold a
  // colour, and so do colors[1] to colors[4].
  const Color b = **background;
  const Color f = **foreground;
  // pywal gives a single background. The surface takes it unchanged, while the window background
  // and header share this mix with the foreground.
  const Color lifted = palette::mix(b, f, 0.04F);
  Scheme out{{.background = lifted,
              .surface = b,
              .header = lifted,
              .text = f,
              .muted = colors[8] ? *colors[8] : palette::mix(f, b, 0.35F),
              .accent = *colors[4],
              .error = *colors[1],
              .warning = *colors[3],
              .success = *colors[2]},
             "pywal"};
  if (auto wallpaper = doc.find("wallpaper"); wallpaper != doc.end() && wallpaper->is_string()) {
    const auto& path = wallpaper->get_ref<const std::string&>();
    // Both separators are looked for, so "/pics/lake.png" gives "lake.png" and a path without any
    // is kept whole. An empty result or "None" leaves the plain name "pywal".
    std::string file =
        path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
    if (!file.empty() && file != "None")
      out.name = "pywal: " + file;
  }
  return out;
}

// Error, warning and success stay as read. The three backdrops do not change here, so the order of
// the calls only sets the order of the notes.
void fix_scheme_contrast(SchemeColours& colours, Notes& notes) {
  fix_one(colours.text, "text", 4.5F, colours, notes);
  fix_one(colours.muted, "text.muted", 4.5F, colours, notes);
  fix_one(colours.accent, "accent", 3.0F, colours, notes);
}

// The selection reuses the accent. Muted text is no seed, so it is set directly under "colors".
Document scheme_table(const SchemeColours& c, std::string_view name) {
  auto hex = [](Color color) { return palette::color_hex(color); };
  Document doc = Document::object();
  doc["name"] = std::string(name);
  doc["inherits"] = "classic";
  doc["seeds"] = {{"background", hex(c.background)}, {"surface", hex(c.surface)},
                  {"header", hex(c.header)},         {"text", hex(c.text)},
                  {"accent", hex(c.accent)},         {"selection", hex(c.accent)},
                  {"error", hex(c.error)},           {"warning", hex(c.warning)},
                  {"success", hex(c.success)}};
  doc["colors"] = {{"text.muted", hex(c.muted)}};
  return doc;
}

// Must choose by extension just as parse_theme_text does, or a text would be measured by one
// grammar and parsed by another. Any unknown extension counts as TOML in both.
bool within_depth(const std::filesystem::path& path, std::string_view text) {
  const std::string ext = text::ascii_lower(path.extension().string());
  if (ext == ".json")
    return themefile::json_within_depth(text);
  // Base16 schemes are read line by line: they have no nesting.
  if (ext == ".yaml" || ext == ".yml")
    return true;
  return themefile::toml_within_depth(text);
}

std::expected<Parsed, std::string> parse_theme_text(const std::filesystem::path& path,
                                                    std::string_view text) {
  const std::string ext = text::ascii_lower(path.extension().string());
  auto fail = [&path](const std::string& message) { return std::unexpected(path.string() + ": " + message); };
  auto converted = [&](std::expected<Scheme, std::string> scheme) -> std::expected<Parsed, std::string> {
    if (!scheme)
      return fail(scheme.error());
    Parsed out;
    // Has to come before scheme_table, which copies the colours out as hex text; a later
    // correction would not reach the document.
    fix_scheme_contrast(scheme->colours, out.notes);
    // A nameless scheme is called after its file: "ocean.yaml" becomes "ocean".
    out.document = scheme_table(scheme->colours, scheme->name.empty() ? file_stem(path) : scheme->name);
    return out;
  };
  if (ext == ".json") {
    auto doc = themefile::parse_json(text);
    if (!doc)
      return fail(doc.error());
    if (is_pywal_colors(*doc))
      return converted(read_pywal(*doc));
    return Parsed{std::move(*doc), {}};
  }
  if (ext == ".yaml" || ext == ".yml")
    return converted(read_base16(text));
  auto doc = themefile::parse_toml(text);
  if (!doc)
    return fail(doc.error());
  return Parsed{std::move(*doc), {}};
}

} // namespace tov::schemes
