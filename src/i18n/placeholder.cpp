/*
 * Fills templates in three passes and keeps inserted values from disturbing the direction of the
 * text around them. format_named cuts the template into literal and value pieces, makes one
 * decision from all pieces together on whether to isolate, then joins them. Because that decision
 * covers the whole text, a right-to-left literal at the end also changes how a value at the start
 * is written. isolate_bidi does the wrapping, while is_whole_isolate and strip_isolate recognise a
 * wrapper the caller already added, so that it is not doubled.
 */
#include "i18n/placeholder.hpp"

#include <deque>
#include <vector>

#include <unicode/uchar.h>

#include "base/utf8.hpp"

namespace tov::i18n {
namespace {

bool is_isolate_starter(char32_t c) {
  return c >= 0x2066 && c <= 0x2068;
}
// The gap at U+202C is deliberate: it closes an embedding or override, so it must not be pushed as
// an opener.
bool is_embedding_starter(char32_t c) {
  return (c >= 0x202A && c <= 0x202B) || (c >= 0x202D && c <= 0x202E);
}

bool is_direction_control(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
         c == 0x061C;
}

bool is_strong_rtl(char32_t c) {
  const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
  return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
}

// Malformed sequences are stepped over without asking pred, so bad bytes never count as a match.
template <class Pred> bool any_char(std::string_view text, Pred pred) {
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    if (d.well_formed && pred(d.code_point))
      return true;
    pos += d.length;
  }
  return false;
}

// ASCII holds no right-to-left letters, so the check spares plain texts the decoding loop.
bool has_strong_rtl(std::string_view text) {
  return !utf8::is_ascii(text) && any_char(text, is_strong_rtl);
}

struct Piece {
  std::string_view text;
  bool is_value;
};

// Every isolate starter is three bytes in UTF-8, and so is U+2069.
constexpr std::size_t isolate_char_bytes = 3;

} // namespace

std::string isolate_bidi(char32_t initiator, std::string_view text) {
  enum class Level : bool { embedding, isolate };
  std::string out;
  // Six bytes cover the initiator and the final U+2069, three each; closers added for unbalanced
  // text may still make the string grow.
  out.reserve(text.size() + 6);
  utf8::append(out, initiator);

  std::vector<Level> open;
  // Equals the number of isolate entries in open. It tells whether a U+2069 has a partner without
  // searching the stack, so both must change together.
  std::size_t open_isolates = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    const char32_t c = d.code_point;
    pos += d.length;
    if (!d.well_formed) {
      // NOTE: bad bytes become U+FFFD so that they cannot join with the
      // bytes around them into a direction control the balancing never saw.
      utf8::append(out, utf8::replacement);
    } else if (is_embedding_starter(c)) {
      open.push_back(Level::embedding);
      utf8::append(out, c);
    } else if (is_isolate_starter(c)) {
      open.push_back(Level::isolate);
      ++open_isolates;
      utf8::append(out, c);
    } else if (c == 0x202C) {
      // U+202C closes only the innermost level, and only an embedding. With none there it is
      // dropped, since it could otherwise act on a level opened outside this text.
      if (!open.empty() && open.back() == Level::embedding) {
        open.pop_back();
        utf8::append(out, c);
      }
    } else if (c == pop_directional_isolate) {
      // An unmatched U+2069 would close the wrapper itself and let the rest of the value spill
      // into the surrounding text, so it is left out.
      if (open_isolates == 0)
        continue;
      // Embeddings opened inside the isolate are closed first. The loop cannot run off the stack,
      // because open_isolates above zero means an isolate entry lies below.
      while (open.back() == Level::embedding) {
        utf8::append(out, 0x202C);
        open.pop_back();
      }
      open.pop_back();
      --open_isolates;
      utf8::append(out, c);
    } else {
      // pos has already moved past the character, so its bytes begin at pos - d.length.
      out.append(text.substr(pos - d.length, d.length));
    }
  }
  // Levels still open are closed from the innermost outwards: after U+202B then U+2067, the output
  // gets U+2069, then U+202C, and last the wrapper's own U+2069.
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    utf8::append(out, *it == Level::isolate ? pop_directional_isolate : char32_t{0x202C});
  utf8::append(out, pop_directional_isolate);
  return out;
}

bool is_whole_isolate(std::string_view text) {
  if (text.empty())
    return false;
  const utf8::Decoded first = utf8::decode(text, 0);
  if (!first.well_formed || !is_isolate_starter(first.code_point))
    return false;
  // Depth counts open isolates, the first one included. Two isolates side by side reach zero
  // before the end and give false, as does an isolate that is never closed.
  std::size_t depth = 1;
  for (std::size_t pos = first.length; pos < text.size();) {
    const utf8::Decoded d = utf8::decode(text, pos);
    pos += d.length;
    if (!d.well_formed)
      continue;
    if (is_isolate_starter(d.code_point)) {
      ++depth;
    } else if (d.code_point == pop_directional_isolate) {
      if (--depth == 0)
        return pos == text.size();
    }
  }
  return false;
}

std::string_view strip_isolate(std::string_view text) {
  if (!is_whole_isolate(text))
    return text;
  // Removes one layer only; an isolate nested directly inside stays. Nine bytes around "abc"
  // become the three in the middle.
  return text.substr(isolate_char_bytes, text.size() - 2 * isolate_char_bytes);
}

std::string format_named(std::string_view template_text, std::span<const NamedArg> args) {
  std::vector<Piece> pieces;
  // Values that are not well-formed UTF-8 are repaired first; a deque keeps
  // the repaired texts in place while pieces point into them.
  std::deque<std::string> repaired;

  std::size_t pos = 0;
  while (pos < template_text.size()) {
    const std::size_t open = template_text.find('{', pos);
    if (open == std::string_view::npos)
      break;
    // The name runs to the nearest closing brace, so "{a {n}" looks up "a {n" rather than "n".
    const std::size_t close = template_text.find('}', open + 1);
    if (close == std::string_view::npos)
      break;
    if (open > pos)
      pieces.push_back({template_text.substr(pos, open - pos), false});
    const std::string_view name = template_text.substr(open + 1, close - open - 1);
    const NamedArg* found = nullptr;
    for (const NamedArg& arg : args) {
      if (arg.name == name) {
        found = &arg;
        break;
      }
    }
    if (found == nullptr) {
      // Kept with its braces as literal text. Neither this nor an inserted value is scanned again
      // for placeholders.
      pieces.push_back({template_text.substr(open, close - open + 1), false});
    } else if (utf8::is_valid(found->value)) {
      pieces.push_back({found->value, true});
    } else {
      repaired.push_back(utf8::sanitized(found->value));
      pieces.push_back({repaired.back(), true});
    }
    pos = close + 1;
  }
  if (pos < template_text.size())
    pieces.push_back({template_text.substr(pos), false});

  bool isolate = false;
  for (const Piece& piece : pieces) {
    // A value is stripped before the search for controls, so a caller's own wrapper alone does not
    // turn isolation on. Controls in literal text do not either; only strong right-to-left letters
    // count there.
    if (has_strong_rtl(piece.text) || (piece.is_value && !utf8::is_ascii(piece.text) &&
                                       any_char(strip_isolate(piece.text), is_direction_control))) {
      isolate = true;
      break;
    }
  }

  std::string out;
  out.reserve(template_text.size());
  for (const Piece& piece : pieces) {
    if (!piece.is_value) {
      out.append(piece.text);
    } else if (!isolate) {
      out.append(strip_isolate(piece.text));
    } else if (piece.text.empty()) {
      // An empty value adds no empty isolate pair.
    } else if (is_whole_isolate(piece.text)) {
      // Keeps the direction the caller chose by reusing the value's own initiator, and balances
      // only what is inside it.
      out.append(isolate_bidi(utf8::decode(piece.text, 0).code_point, strip_isolate(piece.text)));
    } else {
      out.append(isolate_bidi(first_strong_isolate, piece.text));
    }
  }
  return out;
}

std::string format_named(std::string_view template_text, std::initializer_list<NamedArg> args) {
  return format_named(template_text, std::span<const NamedArg>(args.begin(), args.size()));
}

} // namespace tov::i18n
