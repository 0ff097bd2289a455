#pragma once
// A theme document: the tree a theme file's text becomes, whatever its syntax
// (TOML, JSON, or a converted colour scheme). Tables keep their keys in byte
// order, which decides which of two entries wins where both set one value.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tov::themefile {

using Document = nlohmann::json;

// The reader's own description of a syntax error on failure.
std::expected<Document, std::string> parse_toml(std::string_view text);
std::expected<Document, std::string> parse_json(std::string_view text);

// A value as compact JSON text, as warnings show it ("blue" in quotes, 400.5, -1).
std::string value_text(const Document& value);

// Back into theme file text.
std::string to_toml(const Document& doc);
std::string to_json(const Document& doc);

} // namespace tov::themefile
