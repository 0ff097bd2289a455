#pragma once
// Pieces of texts that the user types or drops: the lines of a multi-line
// field, a paragraph joined from lines, the placeholders a dialog text
// holds, the addresses in a dropped text and a comma-separated host list.
// Each is a plain function over the whole text (the texts are short).
//
// Threads: any.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tov::model {

// The lines without their line ends ("\r\n" or "\n"), trimmed, empty ones
// skipped.
std::vector<std::string> text_lines(std::string_view text);

// The lines, each trimmed, joined into one paragraph: one space between two
// non-empty lines, none where both sides are of scripts written without
// spaces (Thai, Lao, Khmer, kana, CJK ideographs, full-width forms).
std::string join_paragraph_lines(std::string_view text);

struct TextRun {
  enum class Kind : bool { text, placeholder };
  Kind kind = Kind::text;
  std::string text; // the placeholder's name for a placeholder run
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// For each line: the trimmed text before each "{name}" whose name is in
// `names`, then that name as a placeholder run, then the trimmed rest; other
// braces stay text; empty text runs are dropped.
std::vector<std::vector<TextRun>> placeholder_runs(std::string_view text,
                                                   std::span<const std::string_view> names);

// The next white-space-separated token from `pos` on whose beginning (ASCII
// letters in any case) is "http://", "https://", "ftp://", "ftps://" or
// "magnet:", as written; `pos` moves past it. None at the end of the text.
std::optional<std::string_view> next_address_token(std::string_view text, std::size_t& pos);

// The pieces of a comma-separated list, trimmed, empty ones skipped, ASCII
// letters lowered.
std::vector<std::string> host_list(std::string_view text);

} // namespace tov::model
