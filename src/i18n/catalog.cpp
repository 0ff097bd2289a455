/*
 * Turns translation catalogs, one tab-separated row of context, source and translation per line,
 * into a Catalog. Each row is split, checked for invisible characters, unescaped and then checked
 * by its kind of context. A bad row costs only itself: load_catalogs turns the problem text into a
 * warning with its line number and goes on. Helpers that return string_views point into the text
 * they were given, which must outlive them.
 */
#include "i18n/catalog.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/quote.hpp"
#include "base/utf8.hpp"

namespace tov::i18n {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::string_view ellipsis = "\u2026";

bool is_forbidden(char32_t c) {
  // Covers control characters and U+FEFF, the byte order mark; tab, 0x09, falls between the first
  // two ranges.
  return c <= 0x08 || (c >= 0x0A && c <= 0x1F) || (c >= 0x7F && c <= 0x9F) || c == 0xFEFF;
}

// NOTE: ill-formed UTF-8 counts as an invisible character: such bytes would
// otherwise reach the screen inside a translation.
bool has_forbidden_char(std::string_view line) {
  for (std::size_t pos = 0; pos < line.size();) {
    const utf8::Decoded d = utf8::decode(line, pos);
    if (!d.well_formed || (d.code_point != '\t' && is_forbidden(d.code_point)))
      return true;
    pos += d.length;
  }
  return false;
}

// Gives one piece more than there are separators, and keeps empty ones: "a||b" gives "a", "" and
// "b", and an empty text gives one empty piece. Callers depend on this when they count columns and
// forms.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos)
      return pieces;
    text.remove_prefix(at + 1);
  }
}

std::string_view without_bom(std::string_view text) {
  // Left in place, the mark would join the first line, hiding a leading # and making a row fail
  // the invisible character check.
  if (text.size() > 2 && text.starts_with(byte_order_mark))
    text.remove_prefix(byte_order_mark.size());
  return text;
}

// Calls visit(line number, line without its CR) for every line.
template <class Visit> void for_each_line(std::string_view text, Visit visit) {
  // Empty lines are visited and counted too, so numbers match an editor's: "a\n\nb\n" gives 1 "a",
  // 2 "" and 3 "b". The final newline does not start a fourth line.
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    visit(++number, line);
  }
}

bool ends_with_ellipsis(std::string_view text) {
  // The character U+2026 takes three bytes in UTF-8; three typed dots do not count as one.
  return text.size() >= 3 && text.ends_with(ellipsis);
}

// The standard library has no hash for pairs. The factor 31 makes the order of the two strings
// matter.
struct KeyHash {
  std::size_t operator()(const std::pair<std::string, std::string>& key) const {
    const std::hash<std::string> h;
    return h(key.first) * 31 + h(key.second);
  }
};

} // namespace

std::expected<std::string, std::string> unescape_cell(std::string_view cell) {
  std::string out;
  out.reserve(cell.size());
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] != '\\') {
      out += cell[i];
      continue;
    }
    // Steps onto the character after the backslash; if there is none, the cell is refused.
    if (++i == cell.size())
      return std::unexpected(std::string("trailing backslash"));
    switch (cell[i]) {
    case '\\':
      out += '\\';
      break;
    case 'n':
      out += '\n';
      break;
    case 't':
      out += '\t';
      break;
    default: {
      // The whole character after the backslash, not one byte of it.
      const utf8::Decoded d = utf8::decode(cell, i);
      return std::unexpected("unknown escape \\" + std::string(cell.substr(i, d.length)));
    }
    }
  }
  return out;
}

std::vector<std::string_view> placeholder_names(std::string_view text) {
  std::vector<std::string_view> names;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos)
      break;
    // An opening brace that is never closed ends the scan, and the names found so far are
    // returned.
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos)
      break;
    names.push_back(text.substr(open + 1, close - open - 1));
    pos = close + 1;
  }
  // Sorted with duplicates kept, so a translation may reorder placeholders but not drop or repeat
  // one: "{b} of {a}" matches "{a}: {b}", while "{a} {a}" does not match "{a}".
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> parse_plural_row(std::string_view source, std::string_view translation,
                                            std::size_t form_count) {
  // Returns the problem's text, or nullopt for a good row. The source has two forms, but the
  // translation needs form_count of them: with 3, "{n} file|{n} files" takes three forms, each
  // with {n}.
  const std::vector<std::string_view> sources = split(source, '|');
  if (sources.size() != 2)
    return "plural source text must be one|other";
  if (sources[0].empty() || sources[1].empty() ||
      placeholder_names(sources[0]) != placeholder_names(sources[1]))
    return "plural source forms must be nonempty with the same placeholders";
  const std::vector<std::string_view> forms = split(translation, '|');
  if (forms.size() != form_count ||
      std::any_of(forms.begin(), forms.end(), [](std::string_view f) { return f.empty(); }))
    return fmt::format("expected {} nonempty plural forms", form_count);
  // Either source form would do, as both were just found to have the same names.
  const std::vector<std::string_view> expected = placeholder_names(sources[1]);
  for (std::string_view form : forms)
    if (placeholder_names(form) != expected)
      return "plural form placeholders differ from the source text";
  return std::nullopt;
}

std::expected<CatalogRow, std::string> parse_catalog_row(std::string_view line,
                                                         std::size_t plural_form_count) {
  // Split before unescaping, so an escaped tab inside a cell does not make a fourth column.
  const std::vector<std::string_view> cells = split(line, '\t');
  if (cells.size() != 3)
    return std::unexpected(fmt::format("{} columns; expected 3", cells.size()));
  // Runs on the raw line: an escaped newline is still a backslash and an n here and passes, but
  // would be refused once unescaped.
  if (has_forbidden_char(line))
    return std::unexpected(std::string("invisible character in the row"));
  CatalogRow row;
  for (auto [cell, out] : {std::pair{cells[0], &row.context}, std::pair{cells[1], &row.source},
                           std::pair{cells[2], &row.translation}}) {
    auto text = unescape_cell(cell);
    if (!text)
      return std::unexpected(std::move(text.error()));
    *out = std::move(*text);
  }
  if (row.source.empty() || row.translation.empty())
    return std::unexpected(std::string("empty source text or translation"));
  // Contexts starting with @ are reserved. @plural has its own checks, @id rows skip the text
  // comparisons below, and @msg is checked like an ordinary context; any other is refused, so a
  // misspelt one does not load as ordinary text.
  if (row.context == "@plural") {
    if (auto problem = parse_plural_row(row.source, row.translation, plural_form_count))
      return std::unexpected(std::move(*problem));
    return row;
  }
  if (row.context == "@id")
    return row;
  if (row.context.starts_with('@') && row.context != "@msg")
    return std::unexpected("unknown reserved context " + debug_quoted(row.context));
  if (placeholder_names(row.source) != placeholder_names(row.translation))
    return std::unexpected(std::string("placeholders differ from the source text"));
  if (ends_with_ellipsis(row.source) != ends_with_ellipsis(row.translation))
    return std::unexpected(std::string("trailing \u2026 differs from the source text"));
  return row;
}

LoadedCatalog load_catalogs(std::string_view code, std::string_view common, std::string_view app,
                            std::size_t plural_form_count) {
  LoadedCatalog loaded;
  for (auto [domain, text] :
       {std::pair{std::string_view("common"), common}, std::pair{std::string_view("app"), app}}) {
    std::vector<CatalogRow> kept;
    // Made anew for each of the two texts, so a key in both common and app is not a duplicate. The
    // app rows are set after the common ones.
    std::unordered_set<std::pair<std::string, std::string>, KeyHash> seen;
    auto warn = [&](std::size_t number, std::string_view problem) {
      loaded.warnings.push_back(fmt::format("{}/{}: line {}: {}", code, domain, number, problem));
    };
    for_each_line(without_bom(text), [&](std::size_t number, std::string_view line) {
      if (line.empty() || line.starts_with('#'))
        return;
      auto row = parse_catalog_row(line, plural_form_count);
      if (!row) {
        warn(number, row.error());
        return;
      }
      // Reached only by rows that parsed, so a broken row does not block a later good one with the
      // same key.
      if (!seen.emplace(row->context, row->source).second) {
        warn(number, "defined twice (same context and source text); the first is kept");
        return;
      }
      kept.push_back(std::move(*row));
    });
    for (CatalogRow& row : kept)
      loaded.catalog.set(row.context, row.source, std::move(row.translation));
  }
  return loaded;
}

Catalog load_and_report(std::string_view code, std::string_view common, std::string_view app,
                        std::size_t plural_form_count) {
  LoadedCatalog loaded = load_catalogs(code, common, app, plural_form_count);
  if (!loaded.warnings.empty()) {
    const auto logger = log::logger("wicker_i18n");
    for (const std::string& warning : loaded.warnings)
      logger->warn("translation catalog: {}; row skipped", warning);
  }
  // A member of a local is not moved by a plain return, so without the move the catalog would be
  // copied.
  return std::move(loaded.catalog);
}

std::optional<std::string> language_native_name(std::string_view app, std::string_view common,
                                                std::size_t plural_form_count) {
  constexpr std::string_view prefix = "@id\tlanguage.name\t";
  // The app's text is asked first; common is used only when it has no valid row.
  for (std::string_view text : {app, common}) {
    std::optional<std::string> found;
    for_each_line(without_bom(text), [&](std::size_t, std::string_view line) {
      // The line walk cannot stop early, so later lines are passed over once a name is found. A
      // matching row that fails to parse leaves `found` empty, and the next one gets its turn.
      if (found || !line.starts_with(prefix))
        return;
      if (auto row = parse_catalog_row(line, plural_form_count))
        found = std::move(row->translation);
    });
    if (found)
      return found;
  }
  return std::nullopt;
}

} // namespace tov::i18n
