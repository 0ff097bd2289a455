#pragma once
// The texts the text-fit audit lets be shortened, each with its reason: a
// text whose room is set by the window, not by the text (a user's file name
// in a narrow column, a long address). Every other text is laid out to fit
// whole, so the audit reports it when it is painted cut.
//
// Threads: any.

#include <optional>
#include <string_view>

namespace tov::winui {

// The reason `whole` may be painted shortened, when the table has one.
std::optional<std::string_view> allowed_cut(std::string_view whole);

} // namespace tov::winui
