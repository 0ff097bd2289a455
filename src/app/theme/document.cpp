/*
 * Converts theme text to and from a Document tree. Parsing first runs a nesting check over the raw
 * text, and only text within k_max_depth reaches the recursive parser; TOML is then copied node by
 * node into the JSON-style tree by from_toml. Writing goes the other way, with write_table
 * emitting headers and toml_value the entries, while value_text supplies the JSON spelling that
 * both TOML output and messages share.
 */
#include "app/theme/document.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

// Has to come before the include: it makes toml::parse return a result that can be tested for
// failure instead of throwing.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include "base/json_depth.hpp"

namespace tov::themefile {
namespace {

// Reads TOML only as far as nesting goes: keys, headers, brackets and the
// strings and comments that may hide them. An upper bound: a value's depth
// counts its key's parts and every bracket around it.
class TomlDepth {
public:
  explicit TomlDepth(std::string_view text) : t_(text) {}

  // Alternates between two modes, reading a key and reading a value, and stops as soon as the
  // limit is passed. Each step either moves i_ forward or switches from key to value, so the loop
  // ends on malformed text too.
  bool within() {
    while (i_ < t_.size() && deepest_ <= k_max_depth) {
      if (reading_key_)
        key_step();
      else
        value_step();
    }
    return deepest_ <= k_max_depth;
  }

private:
  struct Open {
    char kind;
    std::size_t depth;
  };

  void note(std::size_t depth) { deepest_ = std::max(deepest_, depth); }
  // Reads past the end yield '\0', so lookahead needs no bounds checks of its own.
  char at(std::size_t k) const { return k < t_.size() ? t_[k] : '\0'; }
  static bool is_bare(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  }
  void skip_blanks() {
    while (at(i_) == ' ' || at(i_) == '\t')
      ++i_;
  }
  void skip_line() {
    while (i_ < t_.size() && t_[i_] != '\n')
      ++i_;
  }
  // A string of any of the four kinds, from its opening quote.
  void skip_string() {
    const char quote = t_[i_];
    const bool triple = at(i_ + 1) == quote && at(i_ + 2) == quote;
    i_ += triple ? 3 : 1;
    while (i_ < t_.size()) {
      const char c = t_[i_];
      // Only double-quoted strings have escapes; in a single-quoted one a backslash is an ordinary
      // character. The jump may pass the end of the text, which the loop condition allows for.
      if (c == '\\' && quote == '"') {
        i_ += 2;
        continue;
      }
      // An unterminated one-line string ends at the newline, which is left in place so that the
      // caller still sees the line end.
      if (!triple && c == '\n')
        return;
      if (c == quote && (!triple || (at(i_ + 1) == quote && at(i_ + 2) == quote))) {
        i_ += triple ? 3 : 1;
        return;
      }
      ++i_;
    }
  }
  // The parts of a dotted key; 0 when there is no key here.
  std::size_t read_key() {
    std::size_t parts = 0;
    for (;;) {
      skip_blanks();
      const char c = at(i_);
      if (c == '"' || c == '\'') {
        skip_string();
      } else if (is_bare(c)) {
        while (is_bare(at(i_)))
          ++i_;
      } else {
        return parts;
      }
      ++parts;
      skip_blanks();
      if (at(i_) != '.')
        return parts;
      ++i_;
    }
  }
  void key_step() {
    skip_blanks();
    const char c = at(i_);
    if (c == '\n' || c == '\r' || c == '\0') {
      ++i_;
      return;
    }
    if (c == '#') {
      skip_line();
      return;
    }
    if (open_.empty() && c == '[') {
      const bool array = at(i_ + 1) == '[';
      i_ += array ? 2 : 1;
      // [a.b] gives depth 2 and [[a.b]] gives 3, since the array of tables is a level of its own.
      header_ = read_key() + (array ? 1 : 0);
      note(header_);
      skip_line();
      return;
    }
    if (!open_.empty() && c == '}') {
      close();
      return;
    }
    const std::size_t parts = read_key();
    // Nothing here can start a key, so one character is skipped to keep the scan moving.
    if (parts == 0) {
      ++i_;
      return;
    }
    // Under [a.b], the key in c.d = [1] puts the value at 2 + 2 = 4, and its bracket then makes 5.
    // Inside an inline table the count starts from that table's depth instead of the header's.
    value_depth_ = (open_.empty() ? header_ : open_.back().depth) + parts;
    note(value_depth_);
    skip_blanks();
    if (at(i_) == '=') {
      ++i_;
      reading_key_ = false;
    }
  }
  // Goes back to the depth of the enclosing bracket, so siblings do not add up: in x = [[1], [2]]
  // both inner arrays are at depth 3. What follows a closed bracket is the rest of a value, hence
  // the switch out of key mode.
  void close() {
    open_.pop_back();
    ++i_;
    value_depth_ = open_.empty() ? header_ : open_.back().depth;
    reading_key_ = false;
  }
  void value_step() {
    const char c = t_[i_];
    if (c == '"' || c == '\'') {
      skip_string();
    } else if (c == '#') {
      skip_line();
    } else if (c == '\n') {
      ++i_;
      // A newline ends the value only outside brackets, because arrays may span lines.
      if (open_.empty())
        reading_key_ = true;
    } else if (c == '[' || c == '{') {
      open_.push_back({c, value_depth_ + 1});
      value_depth_ += 1;
      note(value_depth_);
      ++i_;
      // An inline table begins with a key, an array with a value.
      reading_key_ = c == '{';
    } else if ((c == ']' || c == '}') && !open_.empty()) {
      close();
    } else if (c == ',' && !open_.empty() && open_.back().kind == '{') {
      // A comma leads to another key only in an inline table; in an array the next item is again a
      // value.
      ++i_;
      reading_key_ = true;
    } else {
      ++i_;
    }
  }

  std::string_view t_;
  std::size_t i_ = 0;
  bool reading_key_ = true;
  std::size_t header_ = 0;
  std::size_t value_depth_ = 0;
  std::size_t deepest_ = 0;
  std::vector<Open> open_;
};

// Recurses once per level, which the depth check made before parsing keeps bounded.
Document from_toml(const toml::node& node) {
  if (const auto* table = node.as_table()) {
    Document out = Document::object();
    for (const auto& [key, value] : *table)
      out[std::string(key.str())] = from_toml(value);
    return out;
  }
  if (const auto* array = node.as_array()) {
    Document out = Document::array();
    for (const auto& value : *array)
      out.push_back(from_toml(value));
    return out;
  }
  if (const auto* s = node.as_string())
    return s->get();
  if (const auto* i = node.as_integer())
    return i->get();
  if (const auto* f = node.as_floating_point())
    return f->get();
  if (const auto* b = node.as_boolean())
    return b->get();
  // Dates and times are no theme values; their text keeps them visible in warnings.
  std::ostringstream text;
  node.visit([&text](const auto& v) { text << v; });
  return text.str();
}

bool is_bare_key(const std::string& key) {
  return !key.empty() && std::ranges::all_of(key, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::string toml_key(const std::string& key) {
  // A JSON string is a valid TOML basic string.
  return is_bare_key(key) ? key : value_text(key);
}

std::string toml_value(const Document& value) {
  // JSON has no spelling for NaN or the infinities and would print null, so they are written as
  // TOML words. Finite numbers fall through to value_text.
  if (value.is_number_float()) {
    const double v = value.get<double>();
    if (std::isnan(v))
      return "nan";
    if (std::isinf(v))
      return v > 0 ? "inf" : "-inf";
  }
  if (value.is_array()) {
    std::string out = "[";
    for (const auto& item : value)
      out += (out.size() > 1 ? ", " : "") + toml_value(item);
    return out + "]";
  }
  if (value.is_object()) {
    std::string out = "{";
    // The length test tells the first entry from later ones, giving { a = 1, b = 2 }.
    for (const auto& [key, item] : value.items())
      out += (out.size() > 1 ? ", " : " ") + toml_key(key) + " = " + toml_value(item);
    return out + " }";
  }
  return value_text(value);
}

// Plain entries first, then each sub-table under its own header.
void write_table(std::string& out, const std::string& prefix, const Document& table) {
  // A plain entry written after a sub-table's header would belong to that sub-table, so these must
  // precede the loop below. Nulls are dropped because TOML has none.
  for (const auto& [key, value] : table.items())
    if (!value.is_object() && !value.is_null())
      out += toml_key(key) + " = " + toml_value(value) + "\n";
  for (const auto& [key, value] : table.items())
    if (value.is_object()) {
      // Headers carry the full path: table d inside b is written as [b.d].
      const std::string name = prefix.empty() ? toml_key(key) : prefix + "." + toml_key(key);
      out += "\n[" + name + "]\n";
      write_table(out, name, value);
    }
}

} // namespace

bool toml_within_depth(std::string_view text) {
  return TomlDepth(text).within();
}

bool json_within_depth(std::string_view text) {
  return json::nesting_within(text, k_max_depth);
}

std::string too_deep_text() {
  return "tables or arrays nested deeper than " + std::to_string(k_max_depth) + " levels";
}

std::expected<Document, std::string> parse_toml(std::string_view text) {
  if (!toml_within_depth(text))
    return std::unexpected(too_deep_text());
  toml::parse_result result = toml::parse(text);
  if (!result) {
    const auto& error = result.error();
    return std::unexpected(std::string(error.description()) + " (line " +
                           std::to_string(error.source().begin.line) + ")");
  }
  return from_toml(result.table());
}

std::expected<Document, std::string> parse_json(std::string_view text) {
  if (!json_within_depth(text))
    return std::unexpected(too_deep_text());
  try {
    // The JSON library reports syntax errors by throwing; they are turned into the error result
    // here.
    return Document::parse(text);
  } catch (const Document::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::string value_text(const Document& value) {
  // The replace handler writes invalid UTF-8 as the replacement character, where the default would
  // throw.
  return value.dump(-1, ' ', false, Document::error_handler_t::replace);
}

std::string to_toml(const Document& doc) {
  std::string out;
  // TOML's top level is a table, so any other kind of document gives empty text.
  if (doc.is_object())
    write_table(out, "", doc);
  return out;
}

std::string to_json(const Document& doc) {
  return doc.dump(2, ' ', false, Document::error_handler_t::replace) + "\n";
}

} // namespace tov::themefile
