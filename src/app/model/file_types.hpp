#pragma once
// Lists of file types as the user types them ("*.ZIP, .rar;7z") and the rows
// of the downloaded-types table.
//
// Threads: any (file_type_rows reads the number format in effect).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tov::model {

// The pieces split at white space, commas and semicolons; leading "*."
// (repeated) and then leading dots removed, trailing dots kept; empty pieces
// skipped; ASCII letters lowered. "*.ZIP, .rar;7z" gives zip, rar, 7z.
std::vector<std::string> split_types(std::string_view types);
// The same pieces with their letters as typed.
std::vector<std::string> split_types_as_typed(std::string_view types);

// A type and how many downloads had it.
using TypeCount = std::pair<std::string, std::uint64_t>;
// A row of the table: the type and its count text.
using TypeRow = std::pair<std::string, std::string>;

// Every listed type with its count in decimal; then every type of `found`
// that `listed` lacks (ASCII letter case ignored) with "{n} (auto)", {n} the
// count formatted for the current language.
std::vector<TypeRow> file_type_rows(const std::vector<TypeCount>& listed,
                                    const std::vector<TypeCount>& found);

} // namespace tov::model
