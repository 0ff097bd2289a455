/*
 * Converts themes from and to documents. read_theme parses the source, starts from the classic
 * theme and passes both to apply_document, which sends each table to its own reader;
 * theme_document goes the other way and writes out a finished theme. Readers change the theme in
 * place and add a line to the warnings for entries they refuse, so a bad entry leaves the earlier
 * value standing and the rest still apply. The order matters: seeds, then contrast, then single
 * entries.
 */
#include "app/theme/reader.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/theme/palette.hpp"

namespace tov::themefile {
namespace {

using theme::Palette;
using theme::Theme;

// The type is tested before the value is read as a string, so numbers, lists and tables come out
// as no colour.
std::optional<theme::Color> color_of(const Document& value) {
  if (!value.is_string())
    return std::nullopt;
  return palette::parse_hex_color(value.get_ref<const std::string&>());
}

// Needed where one table is read for both palettes and the same complaint would otherwise appear
// twice.
void add_once(Warnings& warnings, std::string text) {
  if (std::ranges::find(warnings, text) == warnings.end())
    warnings.push_back(std::move(text));
}

// Recovers seeds from a finished palette so that a document may name just some of them. Marking
// the selection as present keeps the palette's own selection when a new accent is given.
theme::ThemeSeeds seeds_of(const Palette& p) {
  using theme::Role;
  return {.selection_present = true,
          .selection = p[Role::selection],
          .background = p[Role::window],
          .surface = p[Role::field],
          .header = p[Role::header],
          .text = p[Role::text],
          .accent = p[Role::accent],
          .error = p[Role::error],
          .warning = p[Role::warning],
          .success = p[Role::success]};
}

// One seed entry; true when it set a seed.
bool read_seed(const std::string& key, const Document& value, theme::ThemeSeeds& seeds, Warnings& warnings) {
  // The value is checked before the key, so an unknown key with a bad value is reported for its
  // value. On either failure the seeds stay unchanged.
  auto color = color_of(value);
  if (!color) {
    add_once(warnings, fmt::format("seeds.{}: {} is not a colour", key, value_text(value)));
    return false;
  }
  theme::Color* slot = theme::seed_slot(seeds, key);
  if (!slot) {
    add_once(warnings, fmt::format("seeds.{}: not a seed", key));
    return false;
  }
  *slot = *color;
  if (key == "selection")
    seeds.selection_present = true;
  return true;
}

// A single colour fills the whole ramp; a list must have exactly the ramp's length, and one bad
// entry rejects all of it.
std::optional<theme::RampColors> read_ramp(const Document& value) {
  if (auto one = color_of(value)) {
    theme::RampColors all;
    all.fill(*one);
    return all;
  }
  if (!value.is_array() || value.size() != theme::k_ramp_length)
    return std::nullopt;
  bool failed = false;
  const std::vector<theme::Color> colors = colors_of(value, failed);
  if (failed)
    return std::nullopt;
  theme::RampColors out;
  // Fits exactly: the list had the ramp's length and no entry failed.
  std::ranges::copy(colors, out.begin());
  return out;
}

void read_controls(const Document& value, Theme& theme, Warnings& warnings) {
  if (!value.is_object()) {
    warnings.push_back("controls: not a table");
    return;
  }
  // The string test comes first because the reference to the word is valid only for a string.
  for (const auto& [key, word] : value.items())
    if (!word.is_string() || !set_control(theme.controls, key, word.get_ref<const std::string&>()))
      warnings.push_back(fmt::format("controls.{}: {} is not a style of it", key, value_text(word)));
}

void read_icons(const Document& value, Theme& theme, Warnings& warnings) {
  // A value that is not a string leaves this null and falls through to the warning, with the
  // theme's icons unchanged.
  const std::string* word = value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
  if (word && (*word == "color" || *word == "colour"))
    theme.icons = std::uint8_t(theme::IconTint::color);
  else if (word && *word == "mono")
    theme.icons = std::uint8_t(theme::IconTint::mono);
  else if (word && *word == "accent")
    theme.icons = std::uint8_t(theme::IconTint::accent);
  else
    warnings.push_back(fmt::format("icons: {} is not color, mono or accent", value_text(value)));
}

// Writes the colours in effect, not the seeds behind them. A translucent colour may differ
// slightly from the text it was read from, since color_hex has to undo the premultiplying.
Document palette_document(const Palette& p) {
  Document out = Document::object();
  for (std::size_t i = 0; i < theme::k_role_count; ++i)
    out[std::string(theme::role_key(theme::Role(i)))] = palette::color_hex(p.roles[i]);
  for (std::size_t r = 0; r < theme::k_ramp_count; ++r) {
    Document ramp = Document::array();
    for (theme::Color c : p.ramps[r])
      ramp.push_back(palette::color_hex(c));
    out[std::string(theme::ramp_key(theme::Ramp(r)))] = std::move(ramp);
  }
  out["dark"] = p.dark;
  out["focus-line-straight"] = p.focus_line_straight;
  out["access-keys-always"] = p.access_keys_always;
  out["tree-chevrons"] = p.tree_chevrons;
  return out;
}

} // namespace

// Sets failed but does not clear it, so the caller must pass it in as false. At a bad entry it
// stops and returns the colours before it; a value that is not a list gives an empty result
// without setting failed.
std::vector<theme::Color> colors_of(const Document& values, bool& failed) {
  std::vector<theme::Color> out;
  if (!values.is_array())
    return out;
  for (const Document& value : values) {
    auto c = color_of(value);
    if (!c) {
      failed = true;
      break;
    }
    out.push_back(*c);
  }
  return out;
}

bool is_safe_theme_id(std::string_view id) {
  // The explicit length of 3 brings the NUL into the set, where a plain literal would end before
  // it. Two dots in a row are refused anywhere, so "a..b" fails while "a.b" passes.
  return !id.empty() && id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
         id.find("..") == std::string_view::npos;
}

void read_seeds(const Document& value, Theme& theme, Warnings& warnings) {
  if (!value.is_object()) {
    warnings.push_back("seeds: not a table");
    return;
  }
  for (auto [mode, palette] : {std::pair{"light", &theme.light}, std::pair{"dark", &theme.dark}}) {
    theme::ThemeSeeds seeds = seeds_of(*palette);
    // Gathered with |=, which still reads the remaining entries after one has succeeded; a
    // short-circuiting || would skip them.
    bool changed = false;
    // Shared entries come first and the mode's own table second, so an accent under "dark"
    // overrides the shared accent for the dark palette alone.
    for (const auto& [key, item] : value.items())
      if (key != "light" && key != "dark")
        changed |= read_seed(key, item, seeds, warnings);
    if (auto sub = value.find(mode); sub != value.end() && sub->is_object())
      for (const auto& [key, item] : sub->items())
        changed |= read_seed(key, item, seeds, warnings);
    // Deriving replaces the whole palette, so one without a valid seed keeps its existing colours.
    if (changed)
      *palette = palette::derive_from_seeds(seeds);
  }
}

void read_sizes(const Document& value, Theme& theme, Warnings& warnings) {
  if (!value.is_object()) {
    warnings.push_back("sizes: not a table");
    return;
  }
  for (const auto& [key, item] : value.items()) {
    const double v = item.is_number() ? item.get<double>() : std::nan("");
    // Written as a negated range so that NaN, which stands for a value that is not a number, is
    // refused too; v < 0 || v > 400 would let it through. Both 0 and 400 are allowed.
    if (!(v >= 0 && v <= 400)) {
      warnings.push_back(fmt::format("sizes.{}: {} is not a size", key, value_text(item)));
      continue;
    }
    if (auto size = theme::size_from_key(key))
      theme.sizes[*size] = float(v);
    else
      warnings.push_back(fmt::format("sizes.{}: not a size", key));
  }
}

void read_colors(std::string_view table, const Document& value, Palette& palette, Warnings& warnings) {
  if (!value.is_object()) {
    warnings.push_back(fmt::format("{}: not a table", table));
    return;
  }
  for (const auto& [key, item] : value.items()) {
    // Flags and ramps are recognised by key first, because their values need not be a single
    // colour. For the remaining keys the value is checked before the role name.
    if (bool* flag = theme::palette_flag(palette, key)) {
      if (item.is_boolean())
        *flag = item.get<bool>();
      else
        warnings.push_back(fmt::format("{}.{}: true or false", table, key));
    } else if (auto ramp = theme::ramp_from_key(key)) {
      if (auto colors = read_ramp(item))
        palette[*ramp] = *colors;
      else
        warnings.push_back(fmt::format("{}.{}: one colour or a list of 13 colours", table, key));
    } else if (auto color = color_of(item); !color) {
      warnings.push_back(
          fmt::format("{}.{}: {} is not a colour (#rrggbb or #rrggbbaa)", table, key, value_text(item)));
    } else if (auto role = theme::role_from_key(key)) {
      // The colour parsed in the condition above is still in scope here and is known to be valid.
      palette[*role] = *color;
    } else {
      warnings.push_back(fmt::format("{}.{}: not a colour role", table, key));
    }
  }
}

// Stores the word's position in control_words, so the third word becomes 2. Since theme_document
// looks the word up by that position, the order of the words is part of the stored meaning.
// Returns false with the controls unchanged for an unknown key or word.
bool set_control(theme::ThemeControls& controls, std::string_view key, std::string_view word) {
  for (std::size_t c = 0; c < theme::k_control_count; ++c) {
    if (theme::control_key(theme::Control(c)) != key)
      continue;
    auto words = theme::control_words(theme::Control(c));
    auto it = std::ranges::find(words, word);
    if (it == words.end())
      return false;
    controls.bytes[c] = std::uint8_t(it - words.begin());
    return true;
  }
  return false;
}

void apply_document(const Document& doc, Theme& theme, Warnings& warnings) {
  // Comes first whatever its place in the document, because deriving from seeds would wipe out
  // colours set earlier.
  if (auto seeds = doc.find("seeds"); seeds != doc.end())
    read_seeds(*seeds, theme, warnings);
  // Follows the seeds so that it sharpens the derived palettes, and precedes the colour tables so
  // that a single colour can still override it.
  if (auto contrast = doc.find("contrast"); contrast != doc.end()) {
    if (*contrast == "high") {
      palette::apply_high_contrast(theme.light);
      palette::apply_high_contrast(theme.dark);
    } else if (*contrast != "normal") {
      warnings.push_back(R"(contrast: "normal" or "high")");
    }
  }
  // Tables apply in the order in which items() gives them; if two set the same role, the later one
  // stands.
  for (const auto& [key, value] : doc.items()) {
    if (key == "name" || key == "inherits" || key == "contrast" || key == "seeds" || key == "icon-mono")
      continue;
    if (key == "colors" || key == "colours") {
      // Both palettes read the same table: a bad entry is reported once.
      read_colors(key, value, theme.light, warnings);
      // read_colors appends without looking for duplicates, so the second pass gets its own list,
      // which is then merged through add_once.
      Warnings second;
      read_colors(key, value, theme.dark, second);
      for (std::string& w : second)
        add_once(warnings, std::move(w));
    } else if (key == "light") {
      read_colors(key, value, theme.light, warnings);
    } else if (key == "dark") {
      read_colors(key, value, theme.dark, warnings);
    } else if (key == "controls") {
      read_controls(value, theme, warnings);
    } else if (key == "icon-set") {
      if (value.is_string() && is_safe_theme_id(value.get_ref<const std::string&>()))
        theme.icon_set = value.get<std::string>();
      else
        warnings.push_back("icon-set: a set's name");
    } else if (key == "icons") {
      read_icons(value, theme, warnings);
    } else if (key == "sizes") {
      read_sizes(value, theme, warnings);
    } else {
      warnings.push_back(fmt::format("{}: not a theme key", key));
    }
  }
}

Theme read_theme(std::string_view id, std::string_view source) {
  auto doc = parse_toml(source);
  if (!doc || !doc->is_object())
    return theme::classic_theme();
  // A missing entry is accepted. Any other base returns the classic theme under its own id, with
  // nothing of the document applied.
  if (auto inherits = doc->find("inherits"); inherits != doc->end() && *inherits != "classic")
    return theme::classic_theme();
  Theme theme = theme::classic_theme();
  theme.id = std::string(id);
  auto name = doc->find("name");
  // Without a usable name the id serves as the display name.
  theme.name = name != doc->end() && name->is_string() ? name->get<std::string>() : theme.id;
  // The warnings are collected because apply_document needs a list, and are then discarded; the
  // caller gets no report of refused entries.
  Warnings dropped;
  apply_document(*doc, theme, dropped);
  return theme;
}

Document theme_document(const Theme& theme) {
  Document doc = Document::object();
  doc["name"] = theme.name;
  if (theme.icon_set)
    doc["icon-set"] = *theme.icon_set;
  static constexpr const char* k_icons[] = {"color", "mono", "accent"};
  // The names must stand in the order of the IconTint values. The limit keeps the index inside the
  // array: a stored 7 would be written as "accent".
  doc["icons"] = k_icons[std::min<std::size_t>(theme.icons, 2)];
  Document controls = Document::object();
  for (std::size_t c = 0; c < theme::k_control_count; ++c) {
    auto words = theme::control_words(theme::Control(c));
    // A byte past the end of the control's words is written as the last word, which requires the
    // list to have at least one.
    controls[std::string(theme::control_key(theme::Control(c)))] =
        words[std::min<std::size_t>(theme.controls.bytes[c], words.size() - 1)];
  }
  doc["controls"] = std::move(controls);
  Document sizes = Document::object();
  for (std::size_t s = 0; s < theme::k_size_count; ++s)
    sizes[std::string(theme::size_key(theme::Size(s)))] = double(theme.sizes.values[s]);
  doc["sizes"] = std::move(sizes);
  doc["light"] = palette_document(theme.light);
  doc["dark"] = palette_document(theme.dark);
  return doc;
}

} // namespace tov::themefile
