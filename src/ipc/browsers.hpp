#pragma once
// What the main program and the browser host know about browsers: which file
// types are taken from them, which program a browser is, and the
// "extension-seen" file in which the host notes the browsers whose extension
// has contacted it.
//
// Threads: pure functions and short file reads; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace tov::browsers {

// The current default of the captured file types (`auto_types`).
extern const std::string_view DEFAULT_TYPES;
// The defaults of earlier versions, oldest first; a stored list equal to one
// of them (as a set of words, case ignored) is replaced by DEFAULT_TYPES.
extern const std::string_view EARLIER_DEFAULTS[3];
// The default sites whose downloads stay with the browser (`excluded_sites`).
extern const std::string_view DEFAULT_EXCLUDED_SITES;

// A stored `auto_types` list, with an earlier version's default (the same
// words, case and order ignored) brought up to DEFAULT_TYPES.
std::string current_types(std::string_view stored);

// The name's type (after its last ".") is in the whitespace-separated list;
// a word ending in "*" matches every type that begins with the rest.
bool types_match(std::string_view list, std::string_view file_name);

// types_match without a lone "*", and never for a type that only the current
// default brought in (not in the third earlier list).
bool wanted_type(std::string_view list, std::string_view file_name);

// The display name of the browser whose executable this is ("Google
// Chrome", "Chromium", "Mozilla Firefox"), or none.
std::optional<std::string> browser_for_exe(std::string_view path);

// The browser that runs process `pid` or one of its ancestors (the browser
// starts the host through a helper or a shell), found through /proc.
std::optional<std::string> browser_of_process(pid_t pid);

// The (browser, text) pairs of data_dir/"extension-seen" in file order;
// empty without a data folder or a readable file.
std::vector<std::pair<std::string, std::string>>
read_extension_seen(const std::optional<std::filesystem::path>& data_dir);
bool extension_seen(const std::optional<std::filesystem::path>& data_dir);

} // namespace tov::browsers
