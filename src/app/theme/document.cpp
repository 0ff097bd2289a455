#include "app/theme/document.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace tov::themefile {
namespace {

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
    for (const auto& [key, item] : value.items())
      out += (out.size() > 1 ? ", " : " ") + toml_key(key) + " = " + toml_value(item);
    return out + " }";
  }
  return value_text(value);
}

// Plain entries first, then each sub-table under its own header.
void write_table(std::string& out, const std::string& prefix, const Document& table) {
  for (const auto& [key, value] : table.items())
    if (!value.is_object() && !value.is_null())
      out += toml_key(key) + " = " + toml_value(value) + "\n";
  for (const auto& [key, value] : table.items())
    if (value.is_object()) {
      const std::string name = prefix.empty() ? toml_key(key) : prefix + "." + toml_key(key);
      out += "\n[" + name + "]\n";
      write_table(out, name, value);
    }
}

} // namespace

std::expected<Document, std::string> parse_toml(std::string_view text) {
  toml::parse_result result = toml::parse(text);
  if (!result) {
    const auto& error = result.error();
    return std::unexpected(std::string(error.description()) + " (line " +
                           std::to_string(error.source().begin.line) + ")");
  }
  return from_toml(result.table());
}

std::expected<Document, std::string> parse_json(std::string_view text) {
  try {
    return Document::parse(text);
  } catch (const Document::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::string value_text(const Document& value) {
  return value.dump(-1, ' ', false, Document::error_handler_t::replace);
}

std::string to_toml(const Document& doc) {
  std::string out;
  if (doc.is_object())
    write_table(out, "", doc);
  return out;
}

std::string to_json(const Document& doc) {
  return doc.dump(2, ' ', false, Document::error_handler_t::replace) + "\n";
}

} // namespace tov::themefile
