#pragma once
// A theme document: the tree a theme file's text becomes, whatever its syntax
// (TOML, JSON, or a converted colour scheme). Tables keep their keys in byte
// order, which decides which of two entries wins where both set one value.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tov::themefile {

using Document = nlohmann::json;

// The deepest nesting of tables and arrays a theme file may have. The
// readers (toml++ among them, whose own limit leaves dotted keys out) and
// everything that walks a document recurse once per level, so deeper text is
// refused before it is parsed.
inline constexpr std::size_t k_max_depth = 64;

// Whether the text's tables and arrays, dotted keys and table headers
// counted, stay within k_max_depth; read without building anything.
bool toml_within_depth(std::string_view text);
bool json_within_depth(std::string_view text);
// The error a parse gives for text past the bound.
std::string too_deep_text();

// The reader's own description of a syntax error on failure.
std::expected<Document, std::string> parse_toml(std::string_view text);
std::expected<Document, std::string> parse_json(std::string_view text);

// A value as compact JSON text, as warnings show it ("blue" in quotes, 400.5, -1).
std::string value_text(const Document& value);

// Back into theme file text.
std::string to_toml(const Document& doc);
std::string to_json(const Document& doc);

} // namespace tov::themefile
