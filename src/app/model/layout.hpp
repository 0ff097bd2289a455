#pragma once
// The column layout of the downloads list, kept twice in the list file (the
// classic list's and the workspace list's): the column order, each column's
// width and visibility by column number, and the sort. The list view turns a
// layout into its working state; this is only the record and its defaults.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_record.hpp"

namespace tov::model {

inline constexpr std::size_t k_column_count = 13;
// No column is narrower.
inline constexpr float k_min_column_width = 16;

struct ColumnDefault {
  std::string_view title;
  float width; // points
  bool shown;
};

// By column number. Each is wide enough for its title beside the header's
// filter button, and the date columns for a date in the widest regional
// format (English months, a 12-hour clock), in the largest list font of the
// themes at the default zoom.
inline constexpr std::array<ColumnDefault, k_column_count> k_column_defaults{{
    {"File Name", 150, true},
    {"Q", 21, true},
    {"Size", 75, true},
    {"Status", 65, true},
    {"Time left", 78, true},
    {"Transfer rate", 102, true},
    {"Last Try Date", 167, true},
    {"Description", 200, true},
    {"Added", 167, true},
    {"Source", 67, true},
    {"Peers", 64, true},
    {"Share ratio", 92, true},
    {"Progress", 104, false},
}};

// Source, File Name, Q, Size, Status, Time left, Transfer rate, Peers, Share
// ratio, Last Try Date, Added, Description, Progress.
inline constexpr std::array<std::uint64_t, k_column_count> k_default_order{9,  0,  1, 2, 3, 4, 5,
                                                                           10, 11, 6, 8, 7, 12};

// The sort column and its direction flag: true after the first click on its
// header, false after the second.
using ListSort = std::pair<std::uint64_t, bool>;

// Read as stored: neither the lengths nor that `order` names each column once
// are checked here; the list view completes and checks what it applies.
struct Layout {
  std::vector<std::uint64_t> order; // column numbers, left to right
  std::vector<float> widths;        // points, by column number
  std::vector<bool> visible;        // by column number
  std::optional<ListSort> sort;     // none: unsorted

  friend bool operator==(const Layout&, const Layout&) = default;
};

// The layout the list starts from: the default order, widths and visibility, unsorted.
Layout default_layout();

// Widths as 32-bit numbers, written in the shortest form that reads back the
// same (150 as 150.0). Integers are read as numbers too; null and a number
// beyond the 32-bit range are refused. A width that is not finite has no JSON
// form: it is written as the column's default width, so that the file stays
// readable.
struct WidthsCodec {
  static json::Result<std::vector<float>> read(json::Reader& reader);
  static void write(json::Writer& writer, const std::vector<float>& widths);
};

} // namespace tov::model

template <> struct tov::json::Describe<tov::model::Layout> {
  using Layout = model::Layout;
  static constexpr std::string_view name = "Layout";
  static constexpr auto fields = std::tuple{
      json::field("order", &Layout::order),
      json::field("widths", &Layout::widths).codec<model::WidthsCodec>(),
      json::field("visible", &Layout::visible),
      json::field("sort", &Layout::sort).or_default(),
  };
};
