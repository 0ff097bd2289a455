/*
 * Writes and reads key file values in two layers, argument quoting inside and the file's escapes
 * outside. Writing an argument quotes first and escapes last, so reading must go the other way:
 * value_of undoes the escapes, and only then can exec_arguments split the result at blanks. No
 * state is kept between calls.
 */
#include "app/core/desktop/desktop_entry.hpp"

#include <algorithm>
#include <utility>

#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace tov::app::desktop_entry {
namespace {

// A backslash before an unlisted character is dropped and the character kept, so "\;" gives ";". A
// lone backslash at the very end stays as it is.
std::string unescaped(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (const char next = value[++i]) {
    case 's':
      out += ' ';
      break;
    case 'n':
      out += '\n';
      break;
    case 't':
      out += '\t';
      break;
    case 'r':
      out += '\r';
      break;
    default:
      out += next;
      break;
    }
  }
  return out;
}

} // namespace

std::string escaped_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    switch (const char c = value[i]) {
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    // value_of trims the raw value before undoing escapes, so a plain leading blank would be lost.
    case ' ':
      out += i == 0 ? "\\s" : " ";
      break;
    default:
      out += c;
      break;
    }
  }
  return out;
}

std::optional<std::string> exec_argument(std::string_view argument) {
  if (!utf8::is_valid(argument))
    return std::nullopt;
  constexpr std::string_view k_reserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool needs_quotes = argument.empty() || std::ranges::any_of(argument, [&](char c) {
                              return k_reserved.find(c) != std::string_view::npos ||
                                     static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
                            });
  // The path /a b$ becomes "/a b\$" here, and escaped_value then doubles the backslash, so the
  // file holds "/a b\\$". A "%" is doubled but is no reason for quotes.
  std::string written = needs_quotes ? "\"" : "";
  for (const char c : argument) {
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\'))
      written += '\\';
    if (c == '%')
      written += '%';
    written += c;
  }
  if (needs_quotes)
    written += '"';
  return escaped_value(written);
}

std::optional<std::vector<std::string>> exec_arguments(std::string_view text) {
  std::vector<std::string> arguments;
  std::string current;
  // Kept apart from `current` being empty, so that "" between blanks still gives an empty
  // argument.
  bool in_argument = false;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a backslash makes the next character literal, even a quote; outside quotes
      // it is an ordinary character.
      if (c == '\\' && i + 1 < text.size()) {
        current += text[++i];
      } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
        current += '%';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        current += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_argument)
        arguments.push_back(std::exchange(current, {}));
      in_argument = false;
      continue;
    }
    in_argument = true;
    if (c == '"') {
      quoted = true;
    } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      current += '%';
      ++i;
    } else {
      current += c;
    }
  }
  if (quoted)
    return std::nullopt;
  if (in_argument)
    arguments.push_back(std::move(current));
  return arguments;
}

std::optional<std::string> value_of(std::string_view file_text, std::string_view key) {
  bool in_group = false;
  while (!file_text.empty()) {
    const std::size_t end = file_text.find('\n');
    // On a last line without a line break `end` is npos, and substr then takes all the rest.
    const std::string_view line = text::trim_ascii(file_text.substr(0, end));
    file_text = end == std::string_view::npos ? std::string_view{} : file_text.substr(end + 1);
    if (line.empty() || line.front() == '#')
      continue;
    if (line.front() == '[') {
      // Any other group's header switches matching off, so a key of the same name there is passed
      // over. The first match in the group wins.
      in_group = line == "[Desktop Entry]";
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!in_group || equals == std::string_view::npos || text::trim_ascii(line.substr(0, equals)) != key)
      continue;
    return unescaped(text::trim_ascii(line.substr(equals + 1)));
  }
  return std::nullopt;
}

// Whole words are compared, so "text" is not found in "text/plain;". A last word without its ";"
// counts too.
bool lists_word(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    const std::size_t end = list.find(';');
    if (list.substr(0, end) == word)
      return true;
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
  }
  return false;
}

} // namespace tov::app::desktop_entry
