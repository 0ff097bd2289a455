#pragma once
// The country whose flag stands beside a language in the language window.
//
// Threads: pure; any thread.

#include <optional>
#include <string_view>

namespace tov::dialogs::info {

// The two-letter country code for a language code of the language table
// ("pt-br" -> "BR", "fa" -> "IR"); none for a language without one.
std::optional<std::string_view> language_flag(std::string_view language);

} // namespace tov::dialogs::info
