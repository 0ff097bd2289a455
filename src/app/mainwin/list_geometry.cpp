/*
 * Turns rectangles, offsets and pointer positions into the layout, rows and column places the list
 * works with, keeping no state between calls. list_geometry comes first: its page size and row
 * edges feed the scrolling and navigation functions. The type-ahead functions pick a key and test
 * names against it, and the filter functions size and place the popup that the header code draws.
 * Row heights are divisors here and must be above zero.
 */
#include "app/mainwin/list_geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/text_case.hpp"

namespace tov::list {

ListGeometry list_geometry(float x0, float y0, float x1, float y1, float content, std::size_t rows,
                           float row_height, float header_height) {
  ListGeometry g;
  g.left = x0 + 2;
  g.top = y0 + 2;
  g.width = x1 - x0 - 4;
  g.height = y1 - y0 - 4;
  const float rows_height = static_cast<float>(rows) * row_height;
  // Each bar takes 17 points from the other axis, so one can force the other. With a width of 500,
  // content of 490 and too many rows, pass one sets only the vertical bar; pass two compares 490
  // with 483 and adds the horizontal one.
  for (int pass = 0; pass < 2; ++pass) {
    const bool vertical = g.vertical_bar;
    const bool horizontal = g.horizontal_bar;
    g.horizontal_bar = content > g.width - (vertical ? k_bar : 0);
    g.vertical_bar = rows_height > g.height - header_height - (horizontal ? k_bar : 0);
  }
  g.columns_right = x0 + g.width + 1 - (g.vertical_bar ? k_bar : 0);
  g.columns_width = g.columns_right - g.left + 1;
  g.rows_top = g.top + header_height;
  g.rows_bottom = g.top + g.height - 1 - (g.horizontal_bar ? k_bar : 0);
  const float fit = std::floor((g.rows_bottom + 1 - g.rows_top) / row_height);
  // At least one row per page, even in a list too low to show a whole row, so that page steps
  // still move.
  g.page = fit >= 1 ? static_cast<std::size_t>(fit) : 1;
  return g;
}

float scroll_to_row(float offset, std::size_t row, std::size_t page, float row_height) {
  // With rows 20 high, a page of 10 and offset 40, row 1 gives 20 (its top), row 12 gives 60 (its
  // bottom on the page's end), and row 5 leaves 40.
  const float top = static_cast<float>(row) * row_height;
  const float span = static_cast<float>(page) * row_height;
  if (top < offset)
    return top;
  if (top + row_height > offset + span)
    return top + row_height - span;
  return offset;
}

std::size_t first_drawn_row(float offset, float row_height) {
  const float row = std::round(offset / row_height);
  return row > 0 ? static_cast<std::size_t>(row) : 0;
}

std::optional<std::size_t> navigate(NavKey key, std::optional<std::size_t> focus, std::size_t rows,
                                    std::size_t first, std::size_t page) {
  if (rows == 0)
    return std::nullopt;
  // Signed arithmetic lets a step above row 0 go negative and be clamped at the end instead of
  // wrapping.
  const auto last = static_cast<std::int64_t>(rows) - 1;
  const auto p = static_cast<std::int64_t>(page);
  const auto f = static_cast<std::int64_t>(first);
  std::int64_t target = 0;
  if (key == NavKey::home)
    target = 0;
  else if (key == NavKey::end)
    target = last;
  else if (!focus || *focus >= rows)
    target = 0;
  else {
    const auto at = static_cast<std::int64_t>(*focus);
    switch (key) {
    case NavKey::down:
      target = at + 1;
      break;
    case NavKey::up:
      target = at - 1;
      break;
    case NavKey::page_down:
      // The first press goes to the page's last row, the next a page further: with first 10 and
      // page 20, focus 15 goes to 29, then 49. Page up mirrors this from the first row.
      target = at < f + p - 1 ? f + p - 1 : at + p;
      break;
    case NavKey::page_up:
      target = at > f ? f : at - p;
      break;
    default:
      break;
    }
  }
  return static_cast<std::size_t>(std::clamp<std::int64_t>(target, 0, last));
}

std::string lower_text(std::string_view text) {
  return text::lower(text);
}

// The key must be lower case already, as only the name is lowered. A name with a non-ASCII byte in
// the stretch checked is lowered whole, because lower-casing can change byte lengths.
bool starts_with_lower(std::string_view name, std::string_view key) {
  // Most names are ASCII: compare without making a lower-cased copy.
  bool ascii = true;
  for (char c : name.substr(0, std::min(name.size(), key.size() * 4)))
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    if (name.size() < key.size())
      return false;
    for (std::size_t i = 0; i < key.size(); ++i)
      if (text::ascii_lower(name.substr(i, 1)) != key.substr(i, 1))
        return false;
    return true;
  }
  return text::lower(name).starts_with(key);
}

std::pair<std::string_view, bool> type_ahead_key(std::string_view buffer) {
  if (buffer.empty())
    return {buffer, false};
  // The first character's bytes.
  const auto lead = static_cast<unsigned char>(buffer.front());
  // The lead byte gives the character's UTF-8 length, so a repeated two-byte letter is recognised
  // as well. "aaa" gives "a" and true, "ab" gives itself and false, and a single character counts
  // as repeated.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  length = std::min(length, buffer.size());
  const std::string_view first = buffer.substr(0, length);
  bool repeated = buffer.size() % length == 0;
  for (std::size_t at = 0; repeated && at < buffer.size(); at += length)
    repeated = buffer.substr(at, length) == first;
  return repeated ? std::pair{first, true} : std::pair{buffer, false};
}

std::optional<std::size_t> type_ahead_match(std::string_view buffer, std::optional<std::size_t> focus,
                                            std::span<const std::string> names) {
  return type_ahead_match_in(buffer, focus, names.size(),
                             [&](std::size_t row) -> std::string_view { return names[row]; });
}

std::size_t drop_position(std::span<const ColumnSpan> spans, std::uint64_t moved, float edge) {
  if (spans.empty())
    return 0;
  std::size_t left_of = 0;
  bool from_before = false;
  for (const auto& span : spans) {
    if (span.left < edge) {
      ++left_of;
      if (span.column == moved)
        from_before = true;
    }
  }
  std::size_t position = left_of;
  // Taking the column out shifts the later ones left by one. With lefts 0, 100, 200 and 300 and
  // the edge at 200, two columns lie left of it; moving the first one lands it at position 1.
  if (from_before && position > 0)
    --position;
  return std::min(position, spans.size() - 1);
}

namespace {
constexpr std::array<std::string_view, 2> k_queue_choices{"In a queue", "Not in a queue"};
constexpr std::array<std::string_view, 5> k_status_choices{"Downloading", "Stopped", "Waiting", "Complete",
                                                           "Error"};
constexpr std::array<std::string_view, 2> k_source_choices{"Web", "Torrent"};
} // namespace

std::span<const std::string_view> filter_choices(std::uint64_t column) {
  switch (column) {
  case 1:
    return k_queue_choices;
  case 3:
    return k_status_choices;
  case 9:
    return k_source_choices;
  default:
    return {};
  }
}

float filter_popup_height(std::uint64_t column) {
  const auto choices = filter_choices(column);
  // Must agree with the popup body's layout: check boxes start at 28, 18 points apart, with the
  // buttons at the bottom. Five choices give 148.
  return choices.empty() ? 92 : 58 + 18 * static_cast<float>(choices.size());
}

std::pair<float, float> filter_button_x(float left, float right, bool sorted) {
  const float mark = sorted ? 18 : 4;
  return {std::max(left + 2, right - mark - 12), right - mark};
}

float header_title_room(float width, bool sorted) {
  return width - 1 - 10 - (sorted ? 14 : 0) - (width >= 44 ? 14 : 0);
}

float filter_popup_x(float left, float right, bool sorted, float list_right) {
  return std::min(filter_button_x(left, right, sorted).first, list_right - k_popup_width);
}

bool press_closes_popup(float x, float y, float px, float py, float popup_height, float header_height) {
  const bool inside = x >= px && x < px + k_popup_width && y >= py && y < py + popup_height;
  if (inside)
    return false;
  // The opener is taken as the header band above the popup, up to 24 points either side of the
  // popup's left edge.
  const bool on_opener = y >= py - header_height && y < py && std::abs(x - px) <= 24;
  return !on_opener;
}

std::optional<std::vector<std::size_t>> marquee_rows(float ox, float oy, float cx, float cy,
                                                     float columns_left, float columns_right,
                                                     std::size_t rows, float row_height) {
  const float left = std::min(ox, cx), right = std::max(ox, cx);
  const float top = std::min(oy, cy), bottom = std::max(oy, cy);
  if (!(left <= columns_right && right >= columns_left) || rows == 0)
    return std::nullopt;
  const auto row_of = [&](float y) {
    const float r = std::floor(y / row_height);
    return r > 0 ? static_cast<std::size_t>(r) : std::size_t{0};
  };
  const std::size_t first = row_of(top);
  // A band wholly below the last row makes first greater than last and returns an empty list,
  // which differs from the nullopt of a band beside the columns. With rows 20 high, y from 15 to
  // 65 covers rows 0 to 3.
  const std::size_t last = std::min(rows - 1, row_of(bottom));
  std::vector<std::size_t> covered;
  for (std::size_t row = first; row <= last; ++row)
    covered.push_back(row);
  return covered;
}

} // namespace tov::list
