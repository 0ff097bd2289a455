#include "app/model/typed_text.hpp"

#include <array>
#include <utility>

#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace tov::model {
namespace {

// Calls `each` with every line of `text`, without its "\n" or "\r\n".
template <class Each> void for_each_line(std::string_view text, Each&& each) {
  while (true) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r'))
      line.remove_suffix(1);
    each(line);
    if (end == std::string_view::npos)
      return;
    text.remove_prefix(end + 1);
  }
}

constexpr std::array<std::pair<char32_t, char32_t>, 7> k_no_space_ranges{{
    {0x0E00, 0x0EFF}, // Thai, Lao
    {0x1780, 0x17FF}, // Khmer
    {0x3000, 0x30FF}, // CJK symbols, hiragana, katakana
    {0x3400, 0x4DBF}, // CJK ideographs
    {0x4E00, 0x9FFF},
    {0xF900, 0xFAFF},
    {0xFF00, 0xFFEF}, // full-width forms
}};

bool written_without_spaces(char32_t c) {
  for (auto [first, last] : k_no_space_ranges)
    if (c >= first && c <= last)
      return true;
  return false;
}

char32_t first_char(std::string_view text) {
  return utf8::decode(text, 0).code_point;
}

char32_t last_char(std::string_view text) {
  std::size_t start = text.size() - 1;
  // Back over continuation bytes, at most three.
  while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    --start;
  return utf8::decode(text, start).code_point;
}

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text::ascii_lower(text.substr(0, prefix.size())) == prefix;
}

constexpr std::array<std::string_view, 5> k_address_starts{"http://", "https://", "ftp://", "ftps://",
                                                           "magnet:"};

void push_text(std::vector<TextRun>& runs, std::string_view text) {
  text = text::trim(text);
  if (!text.empty())
    runs.push_back({TextRun::Kind::text, std::string(text)});
}

// The first "{name}" at or after `from` whose name is listed: its position
// and the name.
std::optional<std::pair<std::size_t, std::string_view>>
next_placeholder(std::string_view line, std::size_t from, std::span<const std::string_view> names) {
  for (auto open = line.find('{', from); open != std::string_view::npos; open = line.find('{', open + 1)) {
    const auto close = line.find('}', open + 1);
    if (close == std::string_view::npos)
      return std::nullopt;
    const std::string_view name = line.substr(open + 1, close - open - 1);
    for (std::string_view listed : names)
      if (listed == name)
        return std::pair{open, name};
  }
  return std::nullopt;
}

} // namespace

std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> lines;
  for_each_line(text, [&](std::string_view line) {
    line = text::trim(line);
    if (!line.empty())
      lines.emplace_back(line);
  });
  return lines;
}

std::string join_paragraph_lines(std::string_view text) {
  std::string paragraph;
  for_each_line(text, [&](std::string_view line) {
    line = text::trim(line);
    if (line.empty())
      return;
    if (!paragraph.empty() &&
        !(written_without_spaces(last_char(paragraph)) && written_without_spaces(first_char(line))))
      paragraph += ' ';
    paragraph += line;
  });
  return paragraph;
}

std::vector<std::vector<TextRun>> placeholder_runs(std::string_view text,
                                                   std::span<const std::string_view> names) {
  std::vector<std::vector<TextRun>> lines;
  for_each_line(text, [&](std::string_view line) {
    std::vector<TextRun> runs;
    std::size_t from = 0;
    while (auto found = next_placeholder(line, from, names)) {
      push_text(runs, line.substr(from, found->first - from));
      runs.push_back({TextRun::Kind::placeholder, std::string(found->second)});
      from = found->first + found->second.size() + 2;
    }
    push_text(runs, line.substr(from));
    lines.push_back(std::move(runs));
  });
  return lines;
}

std::optional<std::string_view> next_address_token(std::string_view text, std::size_t& pos) {
  while (pos < text.size()) {
    // Skip white space, then take the token up to the next white space.
    auto decoded = utf8::decode(text, pos);
    if (text::is_white_space(decoded.code_point)) {
      pos += decoded.length;
      continue;
    }
    const std::size_t start = pos;
    while (pos < text.size()) {
      decoded = utf8::decode(text, pos);
      if (decoded.well_formed && text::is_white_space(decoded.code_point))
        break;
      pos += decoded.length;
    }
    const std::string_view token = text.substr(start, pos - start);
    for (std::string_view scheme : k_address_starts)
      if (starts_with_ascii_nocase(token, scheme))
        return token;
  }
  return std::nullopt;
}

std::vector<std::string> host_list(std::string_view text) {
  std::vector<std::string> hosts;
  while (true) {
    const auto comma = text.find(',');
    const std::string_view piece = text::trim(text.substr(0, comma));
    if (!piece.empty())
      hosts.push_back(text::ascii_lower(piece));
    if (comma == std::string_view::npos)
      return hosts;
    text.remove_prefix(comma + 1);
  }
}

} // namespace tov::model
