/*
 * Breaks text into lines that fit a width, splits a label into two balanced lines, and draws
 * paragraphs. The algorithms take the measuring as a function, and wrap_words and two_line_split
 * supply one that uses the font. Text is first cut at spaces, and a run still too wide is cut
 * between grapheme clusters, so that no accent or joined emoji is torn apart. paragraph decides
 * whether the source's own line breaks stay, then wraps through the cache in wrap_words and draws
 * the lines.
 */
#include "app/winui/wrap.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "app/host/fonts.hpp"
#include "i18n/i18n.hpp"

namespace tov::winui {
namespace {

// Closing brackets, sentence marks, small kana and the like, which look wrong at the start of a
// line. break_long and two_line_split_by look here before they cut.
constexpr std::u32string_view k_no_line_start =
    U"、。，．・：；？！ー）」』】〕｝〉》々ゝゞぁぃぅぇぉっゃゅょァィゥェォッャュョ,.:;?!)]}%";

std::u32string decode(std::string_view text) {
  std::u32string out;
  for (std::int32_t i = 0; i < std::int32_t(text.size());) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, std::int32_t(text.size()), c);
    // U8_NEXT gives a negative value for malformed UTF-8 and still moves on, so bad bytes become
    // replacement characters and the loop ends.
    out.push_back(c < 0 ? U'\uFFFD' : char32_t(c));
  }
  return out;
}

// The text cut into extended grapheme clusters.
std::vector<std::string> graphemes(std::string_view text) {
  std::vector<std::string> out;
  UErrorCode status = U_ZERO_ERROR;
  // The root locale keeps the cuts the same in every interface language.
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  const icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())));
  // Without a break iterator each code point becomes its own piece. This has to return before the
  // iterator is used, as it may be null.
  if (U_FAILURE(status)) {
    for (const char32_t c : decode(text)) {
      std::string one;
      icu::UnicodeString(UChar32(c)).toUTF8String(one);
      out.push_back(std::move(one));
    }
    return out;
  }
  it->setText(u);
  std::int32_t start = it->first();
  for (std::int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    std::string piece;
    u.tempSubStringBetween(start, end).toUTF8String(piece);
    out.push_back(std::move(piece));
  }
  return out;
}

bool is_space(std::string_view g) {
  const std::u32string cs = decode(g);
  return !cs.empty() && std::ranges::all_of(cs, [](char32_t c) { return u_isUWhiteSpace(UChar32(c)) != 0; });
}

bool starts_no_line(std::string_view g) {
  const std::u32string cs = decode(g);
  return !cs.empty() && std::ranges::all_of(cs, [](char32_t c) {
    return k_no_line_start.find(c) != std::u32string_view::npos;
  });
}

// Goes byte by byte: a cluster with any character beyond ASCII fails, since its bytes lie outside
// these ranges.
bool ascii_word(std::string_view g) {
  return !g.empty() && std::ranges::all_of(g, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// Steps back by whole characters and stops at malformed bytes, which are not white space. The
// result points into the caller's text and must not outlive it.
std::string_view trim_end(std::string_view s) {
  while (!s.empty()) {
    std::int32_t at = std::int32_t(s.size());
    UChar32 c = 0;
    U8_PREV(s.data(), 0, at, c);
    if (!u_isUWhiteSpace(c))
      break;
    s = s.substr(0, std::size_t(at));
  }
  return s;
}

std::string_view trim_start(std::string_view s) {
  while (!s.empty()) {
    std::int32_t at = 0;
    UChar32 c = 0;
    U8_NEXT(s.data(), at, std::int32_t(s.size()), c);
    if (!u_isUWhiteSpace(c))
      break;
    s = s.substr(std::size_t(at));
  }
  return s;
}

char32_t first_char(std::string_view s) {
  // Four bytes hold the longest UTF-8 character; whatever else the cut leaves behind the first one
  // is ignored.
  const std::u32string cs = decode(s.substr(0, std::min<std::size_t>(s.size(), 4)));
  return cs.empty() ? 0 : cs.front();
}

std::string join(const std::vector<std::string>& parts, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i)
    out += parts[i];
  return out;
}

// Fills each line as far as it goes. Counting characters as width, "one two three" at 8 gives "one
// two" and "three": "one two " fits because its last space is not measured. An empty line still
// adds one empty entry, which keeps blank lines.
void wrap_line(const Measure& measure, std::string_view line, float width, std::vector<std::string>& out) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0; start < line.size();) {
    const std::size_t space = line.find(' ', start);
    const std::size_t end = space == std::string_view::npos ? line.size() : space + 1;
    pieces.push_back(line.substr(start, end - start));
    start = end;
  }
  std::string cur;
  const auto fits = [&](std::string_view s) { return measure(trim_end(s)) <= width; };
  const auto break_long = [&] {
    while (!fits(cur)) {
      const std::vector<std::string> g = graphemes(cur);
      std::size_t k = 0;
      // Measures the whole prefix each time rather than adding up clusters, as shaping can make
      // the two differ.
      while (k < g.size() && measure(join(g, 0, k + 1)) <= width)
        ++k;
      // Not even one cluster fits. The text stays too wide, since cutting nothing off would repeat
      // this loop for ever.
      if (k == 0)
        return;
      std::size_t s = k;
      // The cut would fall inside an ASCII word, so it moves back to just after the last space
      // before it. Without such a space the word itself is cut.
      if (k < g.size() && ascii_word(g[k - 1]) && ascii_word(g[k]))
        for (std::size_t i = k; i-- > 0;)
          if (is_space(g[i])) {
            s = i + 1;
            break;
          }
      // Takes one more cluster along to the next line: "漢字。" with room for two becomes "漢" and
      // "字。". At least one cluster stays behind, so each round shortens the text.
      if (s >= 2 && s < g.size() && starts_no_line(g[s]))
        --s;
      out.emplace_back(trim_end(join(g, 0, s)));
      cur = std::string(trim_start(join(g, s, g.size())));
    }
  };
  for (const std::string_view piece : pieces) {
    if (cur.empty()) {
      cur = piece;
    } else {
      std::string candidate = cur + std::string(piece);
      // A piece starting with a CJK character is joined even when too wide. break_long then cuts
      // inside it, which fills the current line instead of leaving it short.
      if (fits(candidate) || is_cjk_char(first_char(piece))) {
        cur = std::move(candidate);
      } else {
        out.emplace_back(trim_end(cur));
        cur = piece;
      }
    }
    break_long();
  }
  out.emplace_back(trim_end(cur));
}

// A text is wrapped again at every frame that draws it. Its lines are kept
// per text, width and font, so that a long one (a crash report, the notes of
// a release) is not measured and shaped anew at each frame: an idle window
// with a software renderer spent a third of a core on it for as long as it
// stayed open. UI thread only, as the fonts the lines were measured in.
struct WrapKey {
  // When this number changes, lines measured with the earlier fonts no longer match; they stay in
  // the map until it is cleared.
  std::uint64_t fonts_generation = 0;
  std::string family;
  float size = 0;
  text::Direction direction = text::Direction::ltr;
  float width = 0;
  std::string text;
  bool operator==(const WrapKey&) const = default;
};

// A field added to WrapKey joins the comparison by itself but has to be added here by hand.
// Leaving it out only causes more collisions, not wrong lines.
struct WrapKeyHash {
  std::size_t operator()(const WrapKey& key) const {
    std::size_t hash = std::hash<std::string>{}(key.text);
    for (std::size_t part :
         {std::hash<std::string>{}(key.family), std::hash<float>{}(key.size), std::hash<float>{}(key.width),
          std::size_t(key.direction), std::size_t(key.fonts_generation)})
      hash ^= part + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash;
  }
};

// Enough for every text of the windows open at once; past it all go.
constexpr std::size_t k_wrapped_kept = 256;

} // namespace

// Hangul syllables are not in these ranges, so Korean text wraps at its spaces like Latin text.
bool is_cjk_char(char32_t c) {
  return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// A final line break gives a last empty line: "a\n" becomes "a" and "", and an empty text gives
// one empty line.
std::vector<std::string> wrap_words_by(const Measure& measure, std::string_view text, float width) {
  std::vector<std::string> out;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    wrap_line(measure, line, width, out);
    if (end == text.size())
      break;
    start = end + 1;
  }
  return out;
}

std::vector<std::string> wrap_words(std::string_view text, float width) {
  thread_local std::unordered_map<WrapKey, std::vector<std::string>, WrapKeyHash> kept;
  const Font font = dialog_font();
  WrapKey key{fonts().generation(), std::string(font.family), font.size, reading_direction(), width,
              std::string(text)};
  // The caller gets a copy, so clearing the map later does not touch its lines.
  if (auto found = kept.find(key); found != kept.end())
    return found->second;
  std::vector<std::string> lines =
      wrap_words_by([font](std::string_view s) { return layout_text(font, s); }, text, width);
  if (kept.size() >= k_wrapped_kept)
    kept.clear();
  kept.emplace(std::move(key), lines);
  return lines;
}

int paragraph(ImDrawList& painter, float x, float y, std::string_view text, theme::Color colour, float right,
              float step) {
  std::string source(text);
  // At least one point wide, also when the right edge lies left of the start.
  const float width = right - x > 1 ? right - x : 1;
  // An English line break is kept while every line fits: one that does not
  // would leave a short line after its wrap.
  bool join = i18n::current_language_code() != "en";
  // Stops at the first line found too wide; in other languages than English the loop is skipped
  // and lines are always joined.
  for (std::size_t start = 0; !join && start <= source.size();) {
    const std::size_t end = std::min(source.find('\n', start), source.size());
    join = layout_text(dialog_font(), std::string_view(source).substr(start, end - start)) > width;
    start = end + 1;
  }
  // Only the breaks within a paragraph are joined. The text is taken apart at each blank line, and
  // the blank line is put back before every paragraph but the first.
  if (join) {
    std::string joined;
    for (std::size_t start = 0;;) {
      const std::size_t end = std::min(source.find("\n\n", start), source.size());
      if (start > 0)
        joined += "\n\n";
      joined += model::join_paragraph_lines(std::string_view(source).substr(start, end - start));
      if (end == source.size())
        break;
      start = end + 2;
    }
    source = std::move(joined);
  }
  const std::vector<std::string> lines = wrap_words(source, width);
  for (std::size_t i = 0; i < lines.size(); ++i)
    caption(painter, x, y + float(i) * step, lines[i], colour);
  // The number of lines drawn, from which the caller can tell the height: lines times step.
  return int(lines.size());
}

// Tries each allowed break and keeps the one whose wider line is narrowest. Counting characters,
// "one two three" at 8 compares 9 for "one" and "two three" with 7 for "one two" and "three", and
// takes the second. The lines may still be wider than the width.
std::vector<std::string> two_line_split_by(const Measure& measure, std::string_view text, float width) {
  if (measure(text) <= width)
    return {std::string(text)};
  const std::vector<std::string> g = graphemes(text);
  std::vector<std::string> best;
  float best_cost = 0;
  for (std::size_t i = 1; i < g.size(); ++i) {
    const std::string& prev = g[i - 1];
    const std::string& next = g[i];
    std::size_t line2_from = i;
    std::size_t line1_to = i;
    // A break at a space is handled once, from the cluster after it, and the space is dropped. A
    // hyphen or slash stays on the first line.
    if (prev == " ") {
      line1_to = i - 1;
    } else if (next == " ") {
      continue;
    } else if (prev == "-" || prev == "/") {
    } else if (!((is_cjk_char(first_char(prev)) || is_cjk_char(first_char(next))) && !starts_no_line(next))) {
      continue;
    }
    const std::string line1(trim_end(join(g, 0, line1_to)));
    const std::string line2(trim_start(join(g, line2_from, g.size())));
    if (line1.empty() || line2.empty())
      continue;
    const float cost = std::max(measure(line1), measure(line2));
    // On equal cost the earlier break stays.
    if (best.empty() || cost < best_cost) {
      best = {line1, line2};
      best_cost = cost;
    }
  }
  // With no allowed break the text comes back as one line, though too wide.
  return best.empty() ? std::vector<std::string>{std::string(text)} : best;
}

std::vector<std::string> two_line_split(Font font, std::string_view text, float width) {
  return two_line_split_by([font](std::string_view s) { return layout_text(font, s); }, text, width);
}

std::vector<std::vector<TextPiece>> placeholder_lines(std::string_view text,
                                                      std::span<const std::string_view> names) {
  return model::placeholder_runs(text, names);
}

} // namespace tov::winui
