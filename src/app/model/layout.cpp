/*
 * Builds the starting column layout and converts column widths to and from JSON. Reading refuses
 * numbers a float cannot hold, and writing replaces non-finite widths, so what is written can be
 * read back.
 */
#include "app/model/layout.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace tov::model {
namespace {

// The float's shortest digits, as the double they spell: written as a double,
// it shows exactly those digits.
double shortest_as_double(float value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // Stands as the result if the digits cannot be produced.
  double out = value;
  // 0.1f widened directly would show as 0.10000000149011612; going through its digits gives 0.1.
  if (ec == std::errc())
    std::from_chars(buffer, end, out);
  return out;
}

} // namespace

Layout default_layout() {
  Layout layout;
  layout.order.assign(k_default_order.begin(), k_default_order.end());
  // Widths and visibility are indexed by column number, not by place in `order`.
  for (const ColumnDefault& column : k_column_defaults) {
    layout.widths.push_back(column.width);
    layout.visible.push_back(column.shown);
  }
  return layout;
}

json::Result<std::vector<float>> WidthsCodec::read(json::Reader& reader) {
  TRY(reader.begin_array("a sequence"));
  std::vector<float> widths;
  while (TRY(reader.next_element())) {
    const double value = TRY(reader.read_double("f32"));
    // Tested before the cast, since converting a double beyond float's range is undefined.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
      return std::unexpected(reader.invalid_value("a number beyond the range of f32", "f32"));
    widths.push_back(static_cast<float>(value));
  }
  return widths;
}

void WidthsCodec::write(json::Writer& writer, const std::vector<float>& widths) {
  writer.begin_array();
  for (std::size_t i = 0; i < widths.size(); ++i) {
    float width = widths[i];
    // A NaN at index 2 is written as 75; past the known columns, 16 is used.
    if (!std::isfinite(width))
      width = i < k_column_defaults.size() ? k_column_defaults[i].width : k_min_column_width;
    writer.number(shortest_as_double(width));
  }
  writer.end_array();
}

} // namespace tov::model
