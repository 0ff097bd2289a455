#include "engine/download/html.hpp"

#include <cstdint>
#include <vector>

#include "base/text_case.hpp"
#include "base/utf8.hpp"

namespace tov::html {
namespace {

bool is_html_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the Unicode white-space character at `pos`, 0 when there is none.
std::size_t space_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size())
    return 0;
  const auto d = utf8::decode(text, pos);
  return d.well_formed && is_unicode_space(d.code_point) ? d.length : 0;
}

std::size_t skip_spaces(std::string_view text, std::size_t pos) {
  while (const std::size_t n = space_at(text, pos))
    pos += n;
  return pos;
}

// One attribute of a tag's text, as offsets into that text.
struct Attribute {
  std::size_t name_begin, name_end;
  std::size_t value_begin, value_end;
  std::size_t next; // where the following attribute's search starts
};

// The attribute that starts the search at `pos`; none when the tag ends.
std::optional<Attribute> next_attribute(std::string_view text, std::size_t pos) {
  for (;;) {
    for (;;) {
      if (const std::size_t n = space_at(text, pos))
        pos += n;
      else if (pos < text.size() && text[pos] == '/')
        ++pos;
      else
        break;
    }
    if (pos >= text.size() || text[pos] == '>')
      return std::nullopt;
    const std::size_t name_begin = pos;
    while (pos < text.size() && !space_at(text, pos) && text[pos] != '/' && text[pos] != '=' &&
           text[pos] != '>')
      ++pos;
    if (pos == name_begin) { // the text starts with "="
      ++pos;
      continue;
    }
    Attribute a{name_begin, pos, pos, pos, pos};
    pos = skip_spaces(text, pos);
    if (pos < text.size() && text[pos] == '=') {
      pos = skip_spaces(text, pos + 1);
      if (pos >= text.size()) {
        a.value_begin = a.value_end = a.next = pos;
      } else if (text[pos] == '"' || text[pos] == '\'') {
        const auto close = text.find(text[pos], pos + 1);
        a.value_begin = pos + 1;
        if (close == std::string_view::npos) {
          a.value_end = a.next = text.size();
        } else {
          a.value_end = close;
          a.next = close + 1;
        }
      } else {
        a.value_begin = pos;
        while (pos < text.size() && !space_at(text, pos) && text[pos] != '>')
          ++pos;
        a.value_end = a.next = pos;
      }
    } else {
      a.value_begin = a.value_end = a.next = pos;
    }
    return a;
  }
}

// Where a tag's attributes start: behind one "<" and the tag's own name.
std::size_t attributes_start(std::string_view tag) {
  std::size_t pos = !tag.empty() && tag.front() == '<' ? 1 : 0;
  while (pos < tag.size() && !space_at(tag, pos) && tag[pos] != '>' && tag[pos] != '/')
    ++pos;
  return pos;
}

std::optional<char32_t> numeric_reference(std::string_view name) {
  bool hex = false;
  if (!name.empty() && (name.front() == 'x' || name.front() == 'X')) {
    hex = true;
    name.remove_prefix(1);
  }
  if (!name.empty() && name.front() == '+')
    name.remove_prefix(1);
  if (name.empty())
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : name) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0)
      return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    if (value > UINT32_MAX)
      return std::nullopt;
  }
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return std::nullopt;
  return static_cast<char32_t>(value);
}

std::optional<std::string_view> named_reference(std::string_view name) {
  if (name == "lt")
    return "<";
  if (name == "gt")
    return ">";
  if (name == "amp")
    return "&";
  if (name == "quot")
    return "\"";
  if (name == "apos")
    return "'";
  if (name == "nbsp")
    return "\u00a0";
  return std::nullopt;
}

// Whether a class attribute's value lists `class_name`.
bool lists_class(std::string_view value, std::string_view class_name) {
  std::size_t pos = 0;
  while (pos < value.size()) {
    while (pos < value.size() && is_html_space(value[pos]))
      ++pos;
    const std::size_t begin = pos;
    while (pos < value.size() && !is_html_space(value[pos]))
      ++pos;
    if (pos > begin && value.substr(begin, pos - begin) == class_name)
      return true;
  }
  return false;
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The element's content as plain text: markup dropped, references decoded,
// white space runs made one space.
std::string plain_text(std::string_view content) {
  std::string stripped;
  bool in_markup = false;
  for (char c : content) {
    if (in_markup) {
      if (c == '>')
        in_markup = false;
    } else if (c == '<') {
      in_markup = true;
    } else {
      stripped += c;
    }
  }
  const std::string decoded = decode_entities(stripped);
  std::string out;
  std::size_t pos = 0;
  while (pos < decoded.size()) {
    pos = skip_spaces(decoded, pos);
    const std::size_t begin = pos;
    while (pos < decoded.size() && !space_at(decoded, pos))
      pos += utf8::decode(decoded, pos).length;
    if (pos > begin) {
      if (!out.empty())
        out += ' ';
      out.append(decoded, begin, pos - begin);
    }
  }
  return out;
}

} // namespace

TagScanner::TagScanner(std::string_view page, std::string_view tag)
    : lower_(text::ascii_lower(page)), needle_(1, '<'), page_(page) {
  needle_ += text::ascii_lower(tag);
}

std::optional<std::string_view> TagScanner::next() {
  for (;;) {
    const auto start = lower_.find(needle_, position_);
    if (start == std::string::npos)
      return std::nullopt;
    const std::size_t after = start + needle_.size();
    position_ = after;
    if (after < lower_.size() && !is_html_space(lower_[after]) && lower_[after] != '/' &&
        lower_[after] != '>')
      continue;
    const auto close = lower_.find('>', after);
    const std::size_t end = close == std::string::npos ? lower_.size() : close + 1;
    position_ = end;
    return page_.substr(start, end - start);
  }
}

std::optional<std::string> parse_tag(std::string_view tag, std::string_view name) {
  std::size_t pos = attributes_start(tag);
  while (const auto a = next_attribute(tag, pos)) {
    if (text::ascii_iequals(tag.substr(a->name_begin, a->name_end - a->name_begin), name))
      return std::string(tag.substr(a->value_begin, a->value_end - a->value_begin));
    pos = a->next;
  }
  return std::nullopt;
}

std::string decode_entities(std::string_view text) {
  // A reference name is at most this long, so the search for its ";" never
  // looks further: a page of ampersands stays one pass.
  constexpr std::size_t k_longest_name = 10;
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto amp = text.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, amp - pos));
    const auto semicolon = text.substr(amp + 1, k_longest_name + 1).find(';');
    if (semicolon != std::string_view::npos) {
      const std::string_view name = text.substr(amp + 1, semicolon);
      if (auto named = named_reference(name)) {
        out.append(*named);
        pos = amp + 1 + semicolon + 1;
        continue;
      }
      if (!name.empty() && name.front() == '#')
        if (auto code = numeric_reference(name.substr(1))) {
          utf8::append(out, *code);
          pos = amp + 1 + semicolon + 1;
          continue;
        }
    }
    out += '&';
    pos = amp + 1;
  }
  return out;
}

std::optional<std::string> text_of_class(std::string_view page, std::string_view class_name) {
  const std::string lower = text::ascii_lower(page);

  // NOTE: every "<" starts a candidate tag, so in a page such as "< < < ...
  // class=x>" the tags overlap. The attributes read from a given offset up to
  // the same ">" are the same whichever "<" led there, so each offset's
  // answer is kept (per ">", whose stretches never overlap) and the page
  // costs one pass.
  enum class Holds : std::uint8_t { unknown, no, yes };
  std::vector<Holds> memo(page.size() + 1, Holds::unknown);
  std::vector<std::size_t> chain;

  // Both searches below move forward only, so their last answers are kept
  // while they still lie ahead.
  std::size_t close = 0;
  bool close_known = false;
  std::size_t name_stop = 0;

  std::size_t position = 0;
  for (;;) {
    const auto open = lower.find('<', position);
    if (open == std::string::npos)
      return std::nullopt;
    if (!close_known || close <= open) {
      close = lower.find('>', open + 1);
      close_known = true;
    }
    if (close == std::string::npos)
      return std::nullopt;
    position = open + 1;

    // Offsets stay those of the page: the tag's text ends at its ">".
    const std::string_view upto = page.substr(0, close + 1);
    // The tag's own name ends at the first white space, ">" or "/".
    if (name_stop < open + 1) {
      name_stop = open + 1;
      while (name_stop < upto.size() && !space_at(upto, name_stop) && upto[name_stop] != '>' &&
             upto[name_stop] != '/')
        ++name_stop;
    }
    std::size_t pos = name_stop;
    chain.clear();
    Holds holds = Holds::no;
    for (;;) {
      if (memo[pos] != Holds::unknown) {
        holds = memo[pos];
        break;
      }
      chain.push_back(pos);
      const auto a = next_attribute(upto, pos);
      if (!a) {
        holds = Holds::no;
        break;
      }
      if (text::ascii_iequals(upto.substr(a->name_begin, a->name_end - a->name_begin), "class")) {
        holds = lists_class(upto.substr(a->value_begin, a->value_end - a->value_begin), class_name)
                    ? Holds::yes
                    : Holds::no;
        break;
      }
      pos = a->next;
    }
    for (std::size_t at : chain)
      memo[at] = holds;
    if (holds != Holds::yes)
      continue;

    std::size_t name_end = open + 1;
    while (name_end < lower.size() && is_ascii_alnum(lower[name_end]))
      ++name_end;
    const std::string closing = "</" + lower.substr(open + 1, name_end - open - 1);
    const std::size_t content_begin = close + 1;
    auto content_end = lower.find(closing, content_begin);
    if (content_end == std::string::npos)
      content_end = page.size();
    std::string text = plain_text(page.substr(content_begin, content_end - content_begin));
    if (text.empty())
      return std::nullopt;
    return text;
  }
}

} // namespace tov::html
