/*
 * Cuts typed type lists into pieces and builds the rows of the types table. Both public splitters
 * run one scan, `pieces`, and differ only in the letter-case flag they pass to it. The row builder
 * works apart from the scan.
 */
#include "app/model/file_types.hpp"

#include <algorithm>

#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::model {
namespace {

enum class Lower : bool { no, yes };

std::vector<std::string> pieces(std::string_view types, Lower lower) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // `end` is exclusive, and the piece begins at the current `start`, so `start` may move past a
  // separator only after this call.
  auto take = [&](std::size_t end) {
    std::string_view piece = types.substr(start, end - start);
    // Stars go before dots: "*.*.zip" gives zip, but ".*.zip" keeps "*.zip".
    while (piece.starts_with("*."))
      piece.remove_prefix(2);
    while (piece.starts_with('.'))
      piece.remove_prefix(1);
    if (!piece.empty())
      out.push_back(lower == Lower::yes ? text::ascii_lower(piece) : std::string(piece));
  };
  for (std::size_t pos = 0; pos < types.size();) {
    const utf8::Decoded d = utf8::decode(types, pos);
    const char32_t c = d.code_point;
    // Malformed bytes never separate; they stay in their piece.
    if (d.well_formed && (text::is_white_space(c) || c == ',' || c == ';')) {
      take(pos);
      start = pos + d.length;
    }
    pos += d.length;
  }
  // The last piece has no separator behind it to trigger the call.
  take(types.size());
  return out;
}

} // namespace

std::vector<std::string> split_types(std::string_view types) {
  return pieces(types, Lower::yes);
}

std::vector<std::string> split_types_as_typed(std::string_view types) {
  return pieces(types, Lower::no);
}

std::vector<TypeRow> file_type_rows(const std::vector<TypeCount>& listed,
                                    const std::vector<TypeCount>& found) {
  std::vector<TypeRow> rows;
  for (const auto& [type, count] : listed)
    rows.emplace_back(type, std::to_string(count));
  for (const auto& [type, count] : found) {
    const std::string lowered = text::ascii_lower(type);
    // Checked against `listed` only, so types repeated within `found` each get a row.
    const bool held = std::ranges::any_of(
        listed, [&](const TypeCount& entry) { return text::ascii_lower(entry.first) == lowered; });
    if (!held)
      rows.emplace_back(type, i18n::format_named(i18n::tr("{n} (auto)"), {{"n", i18n::format_count(count)}}));
  }
  return rows;
}

} // namespace tov::model
